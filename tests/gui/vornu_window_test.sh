#!/usr/bin/env bash
# The real player on a display: for each preferences file (none, random bytes, a huge
# line, a 10000-character key) it must print its banner, open its window titled "Vornu",
# survive an interrupt while idle, and end with status 0 through Exit. Without a display it
# says so in one line and ends with status 1.
#   vornu_window_test.sh PATH/TO/vornu
set -u
bin=$1
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped (run under xvfb-run)"; exit 77; }
command -v xdotool >/dev/null 2>&1 || { echo "xdotool missing: skipped"; exit 77; }

work=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL ($case): $*"; [ -f "$work/$case/err" ] && sed 's/^/  stderr: /' "$work/$case/err" | head -20; exit 1; }

cat > "$work/banner" <<'TXT'
Options are:
             -raw : Plays and sends output to /tmp/vornu_out.raw
                    (warning, untested and slow)
Vornu 2.0 (Beta)
Please report problems and send comments through the project's issue tracker.
TXT

make_prefs() {
    case $1 in
        none) ;;
        random) perl -e 'srand(7); print map { chr(int(rand(256))) } 1..200000' > vornu.preferences ;;
        huge-line) { printf 'mute: 1 '; head -c 2000000 /dev/zero | tr '\0' 'a'; } > vornu.preferences ;;
        long-key) { head -c 10000 /dev/zero | tr '\0' 'k'; printf ': 1\nstereo: 1\n'; } > vornu.preferences ;;
    esac
}

for case in none random huge-line long-key; do
    mkdir "$work/$case" && cd "$work/$case" || fail "no work directory"
    make_prefs "$case"
    touch a.mid b.cfg
    "$bin" -v > out 2> err &
    pid=$!

    wid=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name '^Vornu$' 2>/dev/null | head -n 1)
    [ -n "$wid" ] || fail "no window titled Vornu"
    sleep 0.5
    diff -u "$work/banner" out || fail "banner differs"

    # An interrupt while idle restores the idle look and does not end the player.
    kill -INT "$pid"
    sleep 1
    kill -0 "$pid" 2>/dev/null || fail "ended by SIGINT while idle"
    kill -INT "$pid"
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || fail "ended by a second SIGINT"

    # Exit (the button at the right end of the channel strip) ends it with status 0.
    xdotool mousemove --window "$wid" 710 97 click 1
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$pid" 2>/dev/null && fail "still running after Exit"
    wait "$pid"
    status=$?
    pid=
    [ "$status" -eq 0 ] || fail "exit status $status after Exit"
    echo "ok: $case"
done

case=no-display
mkdir "$work/$case" && cd "$work/$case" || fail "no work directory"
env -u DISPLAY -u WAYLAND_DISPLAY "$bin" > out 2> err
status=$?
[ "$status" -eq 1 ] || fail "exit status $status without a display"
[ "$(wc -l < err)" -eq 1 ] || fail "expected one line on stderr"
grep -q 'display' err || fail "stderr does not mention the display"
echo "ok: $case"
echo "5 passed, 0 failed"
