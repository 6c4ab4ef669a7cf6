#!/usr/bin/env bash
# The real player plays a real song as a user would: started with -raw and the song on the
# command line in a play directory with freepats, Play pressed with the pointer, keys lit
# and the playing time moving, Stop; the raw file then holds whole blocks that are the
# start of vornu-render's output for the same song and settings. Play again continues
# where it stopped; the window returns to its song-loaded look after each stop and after
# the song's end, which leaves the position at the start. A broken song, on the command
# line or chosen with Load mid, shows a message box naming the file and the reason; the
# player goes on with no song, an empty file loads as a song without notes, and the next
# good song plays.
#   play_song_test.sh PATH/TO/vornu PATH/TO/vornu-render SOURCE_DIR [SHOT_DIR]
# Screenshots are kept in SHOT_DIR when given.
set -u
bin=$1
render=$2
src=$3
shots=${4:-}
. "$src/tests/gui/common.sh"
need_window_tools xdotool import compare convert
song=/usr/share/games/openttd/baseset/openmsx/busy_schedule.mid
need_file "$song" openttd-openmsx
need_file /usr/share/midi/freepats freepats
make_play_dir 'keyboard_on: 1'

# Window coordinates (from the top-left corner) of the controls, from the form layout:
# the form is 220 high and places objects from its lower-left corner.
play_xy="103 46"; stop_xy="158 46"; mute_xy="635 36"; exit_xy="710 97"
click() { xdotool mousemove --window "$wid" $1 click 1; }
shot() { import -window "$wid" "$work/$1.png"; }
# Pixels that differ between the same region of two screenshots.
region_diff() {   # name1 name2 geometry
    convert "$work/$1.png" -crop "$3" +repage "$work/a.ppm"
    convert "$work/$2.png" -crop "$3" +repage "$work/b.ppm"
    compare -metric AE "$work/a.ppm" "$work/b.ppm" null: 2>&1 | cut -d' ' -f1
}
transport=288x52+20+10     # Play, On, Stop, Load mid, Tempo, File, Sound, Info
keyboard=735x99+16+120     # the 88 keys
playing_time=58x14+490+22  # the playing time box

SDL_AUDIODRIVER=dummy "$bin" -raw "$song" > out 2> err &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name '^Vornu' 2>/dev/null | head -n 1)
[ -n "$wid" ] || fail "no window titled Vornu"
# The title names the song, and the desktop knows the window by its class.
sleep 0.5
[ "$(xdotool getwindowname "$wid")" = "Vornu - $(basename "$song")" ] || fail "title: $(xdotool getwindowname "$wid")"
xprop -id "$wid" WM_CLASS | grep -q '"vornu"' || fail "window class: $(xprop -id "$wid" WM_CLASS)"
sleep 1.5
shot loaded

# Play: keys light and the playing time moves.
click "$play_xy"
sleep 4
shot playing1
sleep 3
shot playing2
lit=$(region_diff loaded playing1 "$keyboard")
[ "${lit:-0}" -gt 100 ] || fail "the keyboard did not change while playing ($lit pixels)"
moved=$(region_diff playing1 playing2 "$playing_time")
[ "${moved:-0}" -gt 0 ] || fail "the playing time did not move"
looks=$(region_diff loaded playing1 "$transport")
[ "${looks:-0}" -gt 0 ] || fail "the transport does not show the playing look"

click "$stop_xy"
sleep 1.5
shot stopped
kill -0 "$pid" 2>/dev/null || fail "the player ended at Stop"
[ "$(region_diff loaded stopped "$transport")" = 0 ] || fail "after Stop the transport is not in its song-loaded look"
size1=$(stat -c %s "$raw" 2>/dev/null || echo 0)
[ "$size1" -gt 0 ] || fail "no raw output"
[ $((size1 % 4000)) -eq 0 ] || fail "raw output of $size1 bytes is not whole 2000-sample blocks"
cp "$raw" first.raw

# The same song rendered headless in the same directory (same preferences and patches).
"$render" -q --output whole.raw "$song" || fail "vornu-render failed"
whole=$(stat -c %s whole.raw)
[ "$size1" -lt "$whole" ] || fail "the player wrote more than the whole song"
cmp -n "$size1" first.raw whole.raw > /dev/null || fail "the played blocks differ from vornu-render's output"
echo "ok: Play, keys, time, Stop; $((size1 / 4000)) blocks identical to vornu-render"

# Play again continues: the new raw file is not the song's start again. This time an
# interrupt typed at the terminal stops it, as Stop does, and the player goes on.
click "$play_xy"
sleep 3
kill -INT "$pid"
sleep 1.5
kill -0 "$pid" 2>/dev/null || fail "an interrupt during playback ended the player"
shot stopped2
size2=$(stat -c %s "$raw" 2>/dev/null || echo 0)
[ "$size2" -gt 8000 ] || fail "no raw output after the second Play ($size2 bytes)"
[ $((size2 % 4000)) -eq 0 ] || fail "second raw output is not whole blocks"
cmp -s -i 4000 -n $((size2 - 4000)) "$raw" whole.raw && fail "the second Play started the song again"
[ "$(region_diff loaded stopped2 "$transport")" = 0 ] || fail "after the interrupt the transport is not in its song-loaded look"
echo "ok: Play after Stop continues; an interrupt stops it as Stop does"

# Muted, the rest of the song renders flat out; its end returns the window to the
# song-loaded look by itself, with the position at the start.
click "$mute_xy"
click "$play_xy"
sleep 1
shot muted_playing
[ "$(region_diff loaded muted_playing "$transport")" != 0 ] || fail "muted play did not start"
ended=
for _ in $(seq 120); do
    sleep 1
    shot end
    if [ "$(region_diff loaded end "$transport")" = 0 ]; then ended=1; break; fi
done
[ -n "$ended" ] || fail "the song's end did not bring back the song-loaded look"
click "$mute_xy"
click "$play_xy"
sleep 3
click "$stop_xy"
sleep 1.5
size3=$(stat -c %s "$raw" 2>/dev/null || echo 0)
[ "$size3" -gt 4000 ] || fail "no raw output after the song's end"
# Only the first sample may differ: its midpoint starts from the last value played.
cmp -s -i 2 -n $((size3 - 2)) "$raw" whole.raw || fail "after the song's end Play did not start from the beginning"
echo "ok: the song's end returns to the start"

click "$exit_xy"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status after Exit"
[ "$(grep -c 'warning: could not open' out)" -eq 0 ] || fail "the dummy audio port did not open"

# No sound card: the warning once for the song, and the song still plays in real time.
SDL_AUDIODRIVER=no-such-device "$bin" -raw "$song" > out 2> err &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name '^Vornu' 2>/dev/null | head -n 1)
[ -n "$wid" ] || fail "no window without a sound card"
sleep 1.5
click "$play_xy"
sleep 4
click "$stop_xy"
sleep 1
warnings=$(grep -c '^warning: could not open 1st audio output port$' out)
[ "$warnings" -eq 1 ] || fail "$warnings port warnings for one song"
size=$(stat -c %s "$raw" 2>/dev/null || echo 0)
# Four seconds of mono 44100 Hz samples are 352800 bytes; the clock allows a little
# either way, never a flat-out render.
[ "$size" -ge 200000 ] && [ "$size" -le 520000 ] || fail "$size bytes in four seconds without a sound card"
cmp -n "$size" "$raw" whole.raw > /dev/null || fail "without a sound card the blocks differ from vornu-render's"
kill -0 "$pid" 2>/dev/null || fail "the player ended without a sound card"
kill -9 "$pid"; wait "$pid" 2>/dev/null; pid=
echo "ok: without a sound card one warning and real-time blocks ($size bytes in 4 s)"

# A broken song on the command line: the message box names the file and the reason; once
# it is confirmed the player goes on in its no-song look.
printf 'MThd\0\0\0\6\0\1\0\1\1\340MTrk\0\0\0\40\0\220' > broken.mid
echo "a text file, not a song" > text.mid
: > empty.mid
# The visible window of the player with exactly this title (a search by name may also
# return the main window); empty after the given seconds without one.
titled() {   # title seconds
    local w
    for _ in $(seq $(($2 * 5))); do
        for w in $(xdotool search --onlyvisible --pid "$pid" --name "$1" 2>/dev/null); do
            [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; return; }
        done
        sleep 0.2
    done
}
message_box() { titled Message 10; }
# Load mid, and a path typed over the name the selector proposes.
load_mid() {
    xdotool mousemove --window "$wid" 156 22 click 1
    local dlg
    dlg=$(titled "Open Midi File" 30)
    [ -n "$dlg" ] || fail "Load mid opened no file selector"
    # The selector has the focus, its name field all selected.
    xdotool key ctrl+a BackSpace 2>/dev/null
    xdotool type --delay 20 "$1"
    xdotool key Return
}
rm -f "$raw"
SDL_AUDIODRIVER=dummy "$bin" -raw "$work/broken.mid" > out 2> err &
pid=$!
box=$(message_box)
[ -n "$box" ] || fail "no message box for a broken song"
import -window "$box" "$work/message.png"
xdotool key Return   # the box has the focus
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the player ended after a broken song on the command line"
wid=$(xdotool search --onlyvisible --pid "$pid" --name '^Vornu' 2>/dev/null | head -n 1)
[ "$(xdotool getwindowname "$wid")" = "Vornu" ] || fail "title after a broken song: $(xdotool getwindowname "$wid")"
shot no_song
[ "$(region_diff loaded no_song "$transport")" != 0 ] || fail "after a broken song the transport still has the song-loaded look"
echo "ok: a broken song on the command line: message box, then the no-song look"

# Load mid with a text file named .mid: the box again, and the player goes on.
load_mid "$work/text.mid"
box=$(message_box)
[ -n "$box" ] || fail "no message box for a text file chosen with Load mid"
xdotool key Return   # the box has the focus
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the player ended after Load mid of a text file"
shot no_song2
[ "$(region_diff no_song no_song2 "$transport")" = 0 ] || fail "after Load mid of a text file the transport is not in its no-song look"
# An empty file is a song with nothing in it: no message.
load_mid "$work/empty.mid"
sleep 1.5
[ -z "$(titled Message 1)" ] || fail "a message box for an empty file"
[ "$(xdotool getwindowname "$wid")" = "Vornu - empty.mid" ] || fail "title after an empty file: $(xdotool getwindowname "$wid")"
# The next good song loads with its usual look and plays from its start.
load_mid "$song"
for _ in $(seq 50); do
    [ "$(xdotool getwindowname "$wid")" = "Vornu - $(basename "$song")" ] && break
    sleep 0.2
done
sleep 1
shot reloaded
[ "$(region_diff loaded reloaded "$transport")" = 0 ] || fail "the good song after the broken ones does not have the song-loaded look"
click "$play_xy"
sleep 3
click "$stop_xy"
sleep 1.5
size=$(stat -c %s "$raw" 2>/dev/null || echo 0)
[ "$size" -gt 4000 ] || fail "the good song after the broken ones did not play"
cmp -s -n "$size" "$raw" whole.raw || fail "the good song after the broken ones differs from vornu-render's"
kill -0 "$pid" 2>/dev/null || fail "the player ended"
kill -9 "$pid"; wait "$pid" 2>/dev/null; pid=
echo "ok: Load mid of a text file and an empty one leave the player running; the next song plays"

[ -n "$shots" ] && cp "$work"/*.png "$shots"/
echo "6 passed, 0 failed"
