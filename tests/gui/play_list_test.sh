#!/usr/bin/env bash
# The play list in the real player, driven as a user would: File, Play List, Select All,
# Play with two small songs and -raw. While the first song plays the raw file is the start
# of vornu-render's stream for it; at the end it holds the second song's. Then, with only a
# configuration file listed (Show mid off), its song plays with the file's program,
# identical to vornu-render --cfg of that file. Last, a text file and a cut song named .mid
# among the lines are skipped with a line each on standard output, and the player goes on.
#   play_list_test.sh PATH/TO/vornu PATH/TO/vornu-render SOURCE_DIR [SHOT_DIR]
# Screenshots are kept in SHOT_DIR when given.
set -u
bin=$1
render=$2
src=$3
shots=${4:-}
. "$src/tests/gui/common.sh"
need_window_tools xdotool import
need_file /usr/share/midi/freepats freepats
make_play_dir 'keyboard_on: 1'

# A one-track song: tempo 120, a program, then the given notes of half a second each.
song() {   # file program note...
    local file=$1 program=$2 body="" n
    shift 2
    body+='\x00\xff\x51\x03\x07\xa1\x20'
    body+=$(printf '\\x00\\xc0\\x%02x' "$program")
    for n in "$@"; do body+=$(printf '\\x00\\x90\\x%02x\\x64\\x83\\x60\\x80\\x%02x\\x00' "$n" "$n"); done
    body+='\x00\xff\x2f\x00'
    local len
    len=$(printf "$body" | wc -c)
    {
        printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0MTrk'
        printf "\\x$(printf %02x $((len >> 24 & 255)))\\x$(printf %02x $((len >> 16 & 255)))"
        printf "\\x$(printf %02x $((len >> 8 & 255)))\\x$(printf %02x $((len & 255)))"
        printf "$body"
    } > "$file"
}
song one.mid 0 60 62 64 65 67 69 71 72
song two.mid 24 72 71 69 67 65

. "$src/tests/gui/windows.sh"
raw_size() { stat -c %s "$raw" 2>/dev/null || echo 0; }

"$render" -q -o one.raw one.mid || fail "vornu-render one.mid"
"$render" -q -o two.raw two.mid || fail "vornu-render two.mid"

rm -f "$raw"
SDL_AUDIODRIVER=dummy "$bin" -raw > out 2> err &
pid=$!
main=$(wait_window Vornu)
[ -n "$main" ] || fail "no window titled Vornu"
sleep 1
# Window coordinates from the top-left corner, from the forms' layouts.
click "$main" 218 23                   # File
file_win=$(wait_window File)
[ -n "$file_win" ] || fail "File did not open the file panel"
import -window "$file_win" "$work/file_panel.png"
click "$file_win" 65 140               # Play List
list_win=$(wait_window "Play List")
[ -n "$list_win" ] || fail "Play List did not open the play list"
click "$list_win" 53 470               # Select All
click "$list_win" 239 506              # Play

# The first song of the list is the first line: the directory's order.
first=$(ls -U | grep '\.mid$' | head -n 1)
second=$(ls -U | grep '\.mid$' | sed -n 2p)
sleep 2
size=$(raw_size)
import -window root "$work/play_list_playing.png"
[ "$size" -gt 0 ] || fail "no raw output while the first song plays"
cmp -n "$size" "$raw" "${first%.mid}.raw" > /dev/null || fail "the raw file is not the start of $first's stream"
echo "ok: File, Play List, Select All, Play: $first plays ($((size / 4000)) blocks as vornu-render's)"

# The list ends after its second song; the raw file then holds that song whole. Only its
# first sample may differ: the mixer's smoothing starts from the last value played.
same_after_first() { cmp -s -i 2 -n $(($(raw_size) - 2)) "$raw" "$1"; }
expected=$(stat -c %s "${second%.mid}.raw")
for _ in $(seq 40); do
    sleep 0.5
    [ "$(raw_size)" -ge $((expected - 4000)) ] && [ "$(raw_size)" -le "$expected" ] &&
        same_after_first "${second%.mid}.raw" && break
done
size=$(raw_size)
[ "$size" -ge $((expected - 4000)) ] || fail "the raw file holds $size bytes, not $second's $expected"
same_after_first "${second%.mid}.raw" || fail "the raw file at the end is not $second's stream"
kill -0 "$pid" 2>/dev/null || fail "the player ended with the list"
echo "ok: at the end the raw file holds $second's stream"

# Only a configuration file listed: its song with the file's program for its track.
printf 'M\none.mid\nT\n1\n1  40\n' > violin.cfg
"$render" -q --cfg violin.cfg -o violin.raw || fail "vornu-render --cfg"
cmp -s violin.raw one.raw && fail "the configuration file's program changes nothing in vornu-render"
sleep 1
click "$list_win" 239 470              # Show mid: off, the list is read again
click "$list_win" 53 470               # Select All
click "$list_win" 239 506              # Play
expected=$(stat -c %s violin.raw)
for _ in $(seq 40); do
    sleep 0.5
    [ "$(raw_size)" -ge $((expected - 4000)) ] && same_after_first violin.raw && break
done
size=$(raw_size)
[ "$size" -ge $((expected - 4000)) ] && [ "$size" -le "$expected" ] ||
    fail "the configuration file's song wrote $size bytes, vornu-render $expected"
same_after_first violin.raw || fail "the configuration file's song differs from vornu-render --cfg"
echo "ok: a listed configuration file plays as vornu-render --cfg renders it"

# Broken songs in the list, a text file and a cut one named .mid, with the others: each is
# skipped with a line on standard output naming it, no box holds the list, and the player
# is still there when the list has played.
echo "a text file, not a song" > text.mid
head -c 40 one.mid > cut.mid
click "$list_win" 239 470              # Show mid: on again, the list is read again
click "$list_win" 53 470               # Select All
click "$list_win" 239 506              # Play
for _ in $(seq 120); do
    sleep 0.5
    [ "$(grep -c '^Error while reading midi file' out)" -ge 2 ] && break
done
grep -q '^Error while reading midi file text.mid: missing MThd chunk$' out || fail "no line for text.mid: $(grep Error out)"
grep -q '^Error while reading midi file cut.mid: premature end of file in track$' out || fail "no line for cut.mid: $(grep Error out)"
sleep 1
import -window root "$work/play_list_broken.png"
kill -0 "$pid" 2>/dev/null || fail "the player ended at a broken song in the list"
[ -z "$(window_now Message)" ] || fail "a message box holds the play list"
echo "ok: broken songs in the list are skipped with a line each; the list goes on"

kill -9 "$pid"; wait "$pid" 2>/dev/null; pid=
[ -n "$shots" ] && cp "$work"/*.png "$shots"/
echo "4 passed, 0 failed"
