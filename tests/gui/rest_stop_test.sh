#!/usr/bin/env bash
# The window answers while the song rests: a song whose first note is followed by ten
# seconds without any note. In the middle of the rest a click on Trace changes the
# button at once (the window redraws), and Stop stops the song within half a second:
# the raw file stops growing, holds only the song's start (whole blocks, the same
# samples as vornu-render's) and the window is back in its song-loaded look.
#   rest_stop_test.sh PATH/TO/vornu PATH/TO/vornu-render SOURCE_DIR [SHOT_DIR]
set -u
bin=$1
render=$2
src=$3
shots=${4:-}
. "$src/tests/gui/common.sh"
need_window_tools xdotool import compare convert
need_file /usr/share/midi/freepats freepats
make_play_dir 'keyboard_on: 1'

# 96 ticks a beat at 120 beats a minute: a beat is half a second. A pizzicato note at
# the start, a quarter of a second long; the next notes 11 seconds in.
{
    printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\40'
    printf '\0\300\55'               # program 45 (pizzicato strings) on channel 1
    printf '\0\220\74\144'           # note 60 on
    printf '\60\200\74\100'          # 48 ticks later: off
    printf '\220\20\220\100\144'     # 2064 ticks later (11 s into the song): note 64 on
    printf '\60\200\100\100'
    printf '\60\220\103\144'         # note 67
    printf '\60\200\103\100'
    printf '\0\377\57\0'
} > rest.mid

play_xy="103 46"; stop_xy="158 46"; trace_xy="685 18"
click() { xdotool mousemove --window "$wid" $1 click 1; }
shot() { import -window "$wid" "$work/$1.png"; }
region_diff() {   # name1 name2 geometry
    convert "$work/$1.png" -crop "$3" +repage "$work/a.ppm"
    convert "$work/$2.png" -crop "$3" +repage "$work/b.ppm"
    compare -metric AE "$work/a.ppm" "$work/b.ppm" null: 2>&1 | cut -d' ' -f1
}
transport=288x52+20+10
trace=52x18+659+9
raw_size() { stat -c %s "$raw" 2>/dev/null || echo 0; }

SDL_AUDIODRIVER=dummy "$bin" -raw rest.mid > out 2> err &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name '^Vornu$' 2>/dev/null | head -n 1)
[ -n "$wid" ] || fail "no window titled Vornu"
sleep 1.5
shot loaded

click "$play_xy"
sleep 4   # the first note has ended; the rest lasts until 11 s
shot resting
[ "$(region_diff loaded resting "$transport")" != 0 ] || fail "the song is not playing"
grown=$(raw_size)
[ "$grown" -gt 0 ] || fail "no raw output while playing"

# A click during the rest acts and shows at once.
click "$trace_xy"
sleep 0.5
shot trace_on
[ "$(region_diff resting trace_on "$trace")" != 0 ] || fail "Trace did not change during the rest: the window does not answer"
click "$trace_xy"
sleep 0.5
shot trace_off
[ "$(region_diff trace_on trace_off "$trace")" != 0 ] || fail "Trace did not change back during the rest"
echo "ok: the window answers and redraws during the rest"

# Stop in the middle of the rest.
before_stop=$(raw_size)
[ "$before_stop" -gt "$grown" ] || fail "the raw file did not grow during the rest"
click "$stop_xy"
sleep 0.5
at_half=$(raw_size)
sleep 1.5
later=$(raw_size)
[ "$at_half" -eq "$later" ] || fail "the raw file still grew more than half a second after Stop ($at_half then $later bytes)"
kill -0 "$pid" 2>/dev/null || fail "the player ended at Stop"
shot stopped
[ "$(region_diff loaded stopped "$transport")" = 0 ] || fail "after Stop the transport is not in its song-loaded look"
[ $((later % 4000)) -eq 0 ] || fail "raw output of $later bytes is not whole 2000-sample blocks"
# Less than the first 11 seconds of the song: the stop came inside the rest.
[ "$later" -lt $((11 * 44100 * 2)) ] || fail "the raw file reached the end of the rest ($later bytes)"
"$render" -q --output whole.raw rest.mid || fail "vornu-render failed"
cmp -n "$later" "$raw" whole.raw > /dev/null || fail "the played blocks differ from vornu-render's output"
echo "ok: Stop in the rest acts within half a second; $((later / 4000)) blocks identical to vornu-render"

click "$trace_xy" 2>/dev/null
kill -9 "$pid"; wait "$pid" 2>/dev/null; pid=
[ -n "$shots" ] && cp "$work"/resting.png "$work"/trace_on.png "$shots"/
echo "2 passed, 0 failed"
