#!/usr/bin/env bash
# The window answers at once while a dense song plays: tttheme2 (about fifty notes a
# second) from openttd-openmsx with freepats, every key shown. Thirty clicks on Trace,
# spread over ten seconds of the song, each show on the screen within 50 ms (the click
# sent to the window, its pixels read until they change). The player's CPU time over
# twenty seconds of the song is printed, and must stay below a fifth of a core.
#   play_latency_test.sh PATH/TO/vornu PATH/TO/toggle_latency SOURCE_DIR
set -u
bin=$1
probe=$2
src=$3
. "$src/tests/gui/common.sh"
need_window_tools xdotool
song=/usr/share/games/openttd/baseset/openmsx/tttheme2.mid
need_file "$song" openttd-openmsx
need_file /usr/share/midi/freepats freepats
make_play_dir 'keyboard_on: 1'

# Window coordinates (from the top-left corner) from the form layout.
play_xy="103 46"; trace_xy="685 18"
trace_region="52 18 659 9"   # width height x y of the Trace button

SDL_AUDIODRIVER=dummy "$bin" "$song" > out 2> err &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name '^Vornu' 2>/dev/null | head -n 1)
[ -n "$wid" ] || fail "no window titled Vornu"
sleep 1.5
xdotool mousemove --window "$wid" $play_xy click 1
sleep 3
kill -0 "$pid" 2>/dev/null || fail "the player ended"

# CPU time of the player over twenty seconds of playing.
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s%N)
sleep 20
t1=$(ticks); s1=$(date +%s%N)
per_mille=$(( (t1 - t0) * 1000 * 1000000000 / (hz * (s1 - s0)) ))
echo "playing: $((per_mille / 10)).$((per_mille % 10))% of a core"
[ "$per_mille" -lt 200 ] || fail "the player uses $((per_mille / 10))% of a core while it plays"

"$probe" "$wid" $trace_xy $trace_region 30 300 > latency || fail "cannot read the window"
worst=$(awk '/^max/ { print $2 }' latency)
echo "toggle shown within ${worst} ms at most (30 clicks)"
awk '/^max/ { exit !($2 < 50) }' latency || { cat latency; fail "a click took ${worst} ms to show"; }
kill -0 "$pid" 2>/dev/null || fail "the player ended while playing"
kill -9 "$pid"; wait "$pid" 2>/dev/null; pid=
echo "1 passed, 0 failed"
