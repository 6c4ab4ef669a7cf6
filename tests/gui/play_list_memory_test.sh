#!/usr/bin/env bash
# A continuous play list of ten real songs, muted so that it runs flat out, in the real
# player: its resident memory when the fourth pass starts (after three whole passes) is
# within a few percent of its memory when the second starts. Passes are told apart by the
# opens of the list's first song, which the player is traced for (strace, openat only).
#   play_list_memory_test.sh PATH/TO/vornu SOURCE_DIR
set -u
bin=$1
src=$2
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped (run under xvfb-run)"; exit 77; }
for tool in xdotool strace; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: skipped"; exit 77; }
done
songs=/usr/share/games/openttd/baseset/openmsx
[ -d "$songs" ] || { echo "openttd-openmsx missing: skipped"; exit 77; }
[ -d /usr/share/midi/freepats ] || { echo "freepats missing: skipped"; exit 77; }

# The allocator of a sanitizer build holds freed blocks back for a while: no quarantine, so
# that what is measured is what the player keeps.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}:quarantine_size_mb=0:thread_local_quarantine_size_kb=0
work=$(mktemp -d)
tracer=
pid=
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    [ -n "$tracer" ] && kill -9 "$tracer" 2>/dev/null && wait "$tracer" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

cd "$work" || exit 1
ln -s /usr/share/midi/freepats freepats
cp "$src/data/freepats.ini" .
printf 'ini_file: freepats.ini\nkeyboard_on: 1\n' > vornu.preferences
# The ten shortest songs of the package.
for s in 5432gone_redfarn ttsong_iii_imuh3 coconut_run2 train_filled_with_cash ultimate_run \
         slow_neasy_redfarn mosey_along_redfarn city_blues_redfarn tttheme2 chuggachugga; do
    cp "$songs/$s.mid" . || fail "no $s.mid"
done

SDL_AUDIODRIVER=dummy strace -f -qq --seccomp-bpf -e trace=openat -o trace "$bin" > out 2> err &
tracer=$!
for _ in $(seq 60); do
    pid=$(pgrep -P "$tracer" -x vornu | head -n 1)
    [ -n "$pid" ] && break
    sleep 0.5
done
[ -n "$pid" ] || fail "the player did not start"
. "$src/tests/gui/windows.sh"
main=$(wait_window Vornu)
[ -n "$main" ] || fail "no window titled Vornu"
click "$main" 635 36                   # Mute
click "$main" 218 23                   # File
file_win=$(wait_window File)
[ -n "$file_win" ] || fail "no file panel"
click "$file_win" 65 140               # Play List
list_win=$(wait_window "Play List")
[ -n "$list_win" ] || fail "no play list"
click "$list_win" 146 506              # Continuous
click "$list_win" 53 470               # Select All
first=$(ls -U | grep '\.mid$' | head -n 1)
click "$list_win" 239 506              # Play

rss() { awk '/^VmRSS/ { print $2 }' "/proc/$pid/status"; }
opens() { grep -c "\"$first\"" trace 2>/dev/null || echo 0; }
declare -a at_pass
for pass in 2 3 4; do
    for _ in $(seq 1200); do
        [ "$(opens)" -ge "$pass" ] && break
        kill -0 "$pid" 2>/dev/null || fail "the player ended"
        sleep 0.25
    done
    [ "$(opens)" -ge "$pass" ] || fail "pass $((pass - 1)) did not end"
    at_pass[$pass]=$(rss)
    echo "pass $pass starts: resident ${at_pass[$pass]} kB"
done
first_kb=${at_pass[2]}
third_kb=${at_pass[4]}
# Within 3 percent, either way.
[ $((third_kb * 100)) -le $((first_kb * 103)) ] || fail "memory grew from $first_kb kB to $third_kb kB over two passes"
echo "ok: after three passes of ten songs $third_kb kB, after one $first_kb kB"
echo "1 passed, 0 failed"
