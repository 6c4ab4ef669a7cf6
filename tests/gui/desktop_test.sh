#!/usr/bin/env bash
# The player as a newcomer starts it: in a directory with no preferences and no patches
# (the installed freepats set is found by itself), a song chosen by typing a path over the
# proposed name in the file selector; the window's title, class and a dialog that is
# transient for it.
#   desktop_test.sh PATH/TO/vornu [SHOT_DIR]
set -u
bin=$(realpath "$1")
shots=${2:-}
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped (run under xvfb-run)"; exit 77; }
for tool in xdotool xprop import; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: skipped"; exit 77; }
done
song=/usr/share/games/openttd/baseset/openmsx/chuggachugga.mid
[ -f "$song" ] && [ -d /usr/share/midi/freepats ] || { echo "songs or freepats missing: skipped"; exit 77; }
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

work=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    [ -n "$shots" ] && import -window root "$shots/desktop-failed.png"
    exit 1
}
cd "$work" && mkdir songs && cp "$song" proposed.mid && cp "$song" "songs/typed song.mid"

"$bin" > out 2> err &
pid=$!
wid=$(timeout 30 xdotool search --all --sync --onlyvisible --pid "$pid" --name '^Vornu$' 2>/dev/null | head -n 1)
[ -n "$wid" ] || fail "no window titled Vornu"
xprop -id "$wid" WM_CLASS | grep -q '"vornu"' || fail "window class: $(xprop -id "$wid" WM_CLASS)"
sleep 0.5

# Load mid, then type a relative path over everything the name field proposes.
xdotool mousemove --window "$wid" 156 22 click 1
dlg=$(timeout 30 xdotool search --all --sync --onlyvisible --pid "$pid" --name '^Open Midi File$' 2>/dev/null | head -n 1)
[ -n "$dlg" ] || fail "no file selector"
xprop -id "$dlg" WM_TRANSIENT_FOR | grep -q "window id" || fail "the selector is not transient for the window: $(xprop -id "$dlg" WM_TRANSIENT_FOR)"
xdotool type --delay 40 "proposed"   # replaced by what follows: all of it is selected again
xdotool key ctrl+a BackSpace 2>/dev/null
xdotool type --delay 40 "songs/typed song.mid"
sleep 0.3
[ -n "$shots" ] && import -window root "$shots/desktop-typed.png"
xdotool key Return
for _ in $(seq 50); do
    [ "$(xdotool getwindowname "$wid")" = "Vornu - typed song.mid" ] && break
    sleep 0.2
done
[ "$(xdotool getwindowname "$wid")" = "Vornu - typed song.mid" ] || fail "title: $(xdotool getwindowname "$wid")"
grep -q "ERROR OPENING FILE" out && fail "patches missing with the default set: $(grep -m3 ERROR out)"
[ -n "$shots" ] && import -window root "$shots/desktop-loaded.png"
kill "$pid"
echo "ok: default patch set, typed path, title, class, transient selector"
