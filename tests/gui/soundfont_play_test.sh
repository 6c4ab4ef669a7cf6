#!/usr/bin/env bash
# The real player plays a real song from a SoundFont bank named by vornu.preferences
# (soundfont_file:): Play lights keys, Stop, and the raw file holds the start of
# vornu-render's output for the same song in the same play directory; Info names no
# missing patch. The bank is TimGM6mb unless another is given.
#   soundfont_play_test.sh PATH/TO/vornu PATH/TO/vornu-render SOURCE_DIR [BANK [SHOT_DIR]]
# Screenshots are kept in SHOT_DIR when given: playing.png is the whole window while the
# song plays.
set -u
bin=$1
render=$2
src=$3
bank=${4:-/usr/share/sounds/sf2/TimGM6mb.sf2}
shots=${5:-}
. "$src/tests/gui/common.sh"
need_window_tools xdotool import compare convert
song=/usr/share/games/openttd/baseset/openmsx/tttheme2.mid
need_file "$song" openttd-openmsx
need_file "$bank" "the SoundFont bank $bank"

# A play directory without patches or a patch set: every note comes from the bank.
cd "$work" || exit 1
printf 'keyboard_on: 1\nsoundfont_file: %s\n' "$bank" > vornu.preferences

play_xy="103 46"; stop_xy="158 46"; exit_xy="710 97"
click() { xdotool mousemove --window "$wid" $1 click 1; }
# The whole screen, cut to the window (so that the window manager's frame, if any, and
# the window's own drawing are what a user sees).
shot() {
    import -window root "$work/screen.png"
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/$1.png"
}
region_diff() {   # name1 name2 geometry
    convert "$work/$1.png" -crop "$3" +repage "$work/a.ppm"
    convert "$work/$2.png" -crop "$3" +repage "$work/b.ppm"
    compare -metric AE "$work/a.ppm" "$work/b.ppm" null: 2>&1 | cut -d' ' -f1
}
keyboard=735x99+16+120

rm -f "$raw"
SDL_AUDIODRIVER=dummy "$bin" -raw "$song" > out 2> err &
pid=$!
# The main window by its whole title, once it can be measured: under load the first
# window a search by the title's start finds may be gone by the time it is looked at.
title="Vornu - $(basename "$song")"
wid=""
for _ in $(seq 120); do
    for w in $(xdotool search --onlyvisible --pid "$pid" --name '^Vornu' 2>/dev/null); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$title" ] &&
            xdotool getwindowgeometry "$w" >/dev/null 2>&1 && { wid=$w; break 2; }
    done
    sleep 0.5
done
[ -n "$wid" ] || fail "no window titled $title"
sleep 2
shot loaded
click "$play_xy"
sleep 5
shot playing
lit=$(region_diff loaded playing "$keyboard")
[ "${lit:-0}" -gt 100 ] || fail "the keyboard did not change while playing ($lit pixels)"
click "$stop_xy"
sleep 1.5
size=$(stat -c %s "$raw" 2>/dev/null || echo 0)
[ "$size" -gt 100000 ] || fail "no raw output ($size bytes)"
[ $((size % 4000)) -eq 0 ] || fail "raw output of $size bytes is not whole 2000-sample blocks"
cp "$raw" played.raw
grep -q "ERROR OPENING FILE\|NOT A VALID" out && fail "the player reported a missing patch: $(head -3 out)"

# vornu-render in the same directory reads the same preferences, so the same bank.
"$render" --info "$song" > info.txt || fail "vornu-render --info failed"
grep -q "^soundfont: $bank " info.txt || fail "vornu-render --info names no bank: $(head -8 info.txt)"
grep -q "patches not loaded: none" info.txt || fail "patches not loaded: $(grep -A3 'patches not loaded' info.txt)"
"$render" -q --output whole.raw "$song" || fail "vornu-render failed"
cmp -n "$size" played.raw whole.raw > /dev/null || fail "the played blocks differ from vornu-render's output"
echo "ok: $((size / 4000)) blocks played from $(basename "$bank"), identical to vornu-render"

click "$exit_xy"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status after Exit"
[ -n "$shots" ] && cp "$work/playing.png" "$shots/"
exit 0
