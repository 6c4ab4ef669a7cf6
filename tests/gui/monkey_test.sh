#!/usr/bin/env bash
# A monkey in the real player: a fixed-seed run of random clicks, drags and typing in every
# visible window while songs play, for about a minute (tools/test runs it on the build with
# AddressSanitizer). File selectors get typing and are then cancelled (a chosen .pat file
# loaded as a song would rightly end the player with its message box); the Exit button is
# left alone until the end. Passes when the player is still running, its main window still
# answers (Mute changes its look), and Exit ends it with status 0.
#   monkey_test.sh PATH/TO/vornu SOURCE_DIR [SECONDS] [SEED]
set -u
bin=$1
src=$2
seconds=${3:-60}
RANDOM=${4:-1111}
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped (run under xvfb-run)"; exit 77; }
for tool in xdotool import compare convert; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: skipped"; exit 77; }
done
songs=/usr/share/games/openttd/baseset/openmsx
[ -f "$songs/busy_schedule.mid" ] || { echo "openttd-openmsx missing: skipped"; exit 77; }
[ -d /usr/share/midi/freepats ] || { echo "freepats missing: skipped"; exit 77; }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
work=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() {
    echo "FAIL after $actions actions: $*"
    [ -f "$work/err" ] && sed 's/^/  stderr: /' "$work/err" | tail -30
    [ -f "$work/actions" ] && tail -8 "$work/actions" | sed 's/^/  action: /'
    exit 1
}
actions=0

cd "$work" || exit 1
ln -s /usr/share/midi/freepats freepats
cp "$src/data/freepats.ini" .
printf 'ini_file: freepats.ini\nkeyboard_on: 1\n' > vornu.preferences
for s in busy_schedule aliens_in_mainframe; do [ -f "$songs/$s.mid" ] && cp "$songs/$s.mid" .; done

SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$bin" -raw busy_schedule.mid > out 2> err &
pid=$!
main=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name '^Vornu$' 2>/dev/null | head -n 1)
[ -n "$main" ] || fail "no window titled Vornu"
sleep 1.5
play() { xdotool mousemove --window "$main" 103 46 click 1 2>/dev/null; }
play

# The Exit button on the screen (window x 676..746, y 89..104), with a margin: no press or
# release of the monkey's lands there, whichever window lies on top.
eval "$(xdotool getwindowgeometry --shell "$main")"
exit_x=$X exit_y=$Y
on_exit() { [ "$1" -ge $((exit_x + 668)) ] && [ "$1" -le $((exit_x + 754)) ] &&
            [ "$2" -ge $((exit_y + 82)) ] && [ "$2" -le $((exit_y + 112)) ]; }

keys=(a s d f g h j k l q w e r t y u i o p z x c v b n m 1 2 3 4 5 space BackSpace Tab Up Down Left Right minus period slash)
alive() { kill -0 "$pid" 2>/dev/null; }
end=$((SECONDS + seconds))
while [ "$SECONDS" -lt "$end" ]; do
    alive || fail "the player ended (status: $(wait "$pid"; echo $?))"
    # Every visible window of the player, in a stable order.
    mapfile -t wins < <(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | sort -n)
    [ "${#wins[@]}" -gt 0 ] || { sleep 0.2; continue; }
    w=${wins[RANDOM % ${#wins[@]}]}
    name=$(xdotool getwindowname "$w" 2>/dev/null) || continue
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    [ "${WIDTH:-0}" -gt 1 ] && [ "${HEIGHT:-0}" -gt 1 ] || continue
    x=$((RANDOM % WIDTH)); y=$((RANDOM % HEIGHT))
    if [[ "$name" == *File ]]; then
        # A file selector: type into it, then cancel it.
        xdotool type --window "$w" --delay 5 "${keys[RANDOM % 26]}${keys[RANDOM % 26]}" 2>/dev/null
        xdotool key --window "$w" Escape 2>/dev/null
    elif [ "$name" = Message ]; then
        xdotool key --window "$w" Return 2>/dev/null
    elif on_exit $((X + x)) $((Y + y)); then
        continue   # Exit waits for the end (also where another window lies over it)
    else
        case $((RANDOM % 10)) in
            0|1|2|3|4) xdotool mousemove --window "$w" "$x" "$y" click 1 2>/dev/null ;;
            5|6) x2=$((RANDOM % WIDTH)); y2=$((RANDOM % HEIGHT))
                 on_exit $((X + x2)) $((Y + y2)) && continue
                 xdotool mousemove --window "$w" "$x" "$y" mousedown 1 mousemove --window "$w" "$x2" "$y2" \
                     mouseup 1 2>/dev/null ;;
            7|8) xdotool mousemove --window "$w" "$x" "$y" key --window "$w" "${keys[RANDOM % ${#keys[@]}]}" 2>/dev/null ;;
            9) play ;;   # songs keep playing
        esac
    fi
    actions=$((actions + 1))
    echo "$actions $name $x $y" >> "$work/actions"
done
alive || fail "the player ended"

# Close what the monkey left open that would take the pointer (selectors, messages).
for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    name=$(xdotool getwindowname "$w" 2>/dev/null)
    [[ "$name" == *File ]] && xdotool key --window "$w" Escape 2>/dev/null
    [ "$name" = Message ] && xdotool key --window "$w" Return 2>/dev/null
done
sleep 1
alive || fail "the player ended"

# The main window still answers: Mute changes its look, twice.
xdotool windowraise "$main" 2>/dev/null
sleep 0.5
answers=
for _ in 1 2; do
    import -window "$main" before.png
    xdotool mousemove --window "$main" 635 36 click 1
    sleep 1
    import -window "$main" after.png
    d=$(compare -metric AE -crop 40x20+615+26 before.png after.png null: 2>&1 | cut -d' ' -f1)
    [ "${d:-0}" != 0 ] && answers=1
done
[ -n "$answers" ] || fail "the main window no longer answers (Mute did not change its look)"

xdotool mousemove --window "$main" 710 97 click 1
for _ in $(seq 75); do alive || break; sleep 0.2; done
alive && fail "still running after Exit"
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status after Exit"
echo "ok: $actions monkey actions in $seconds s (seed given: ${4:-1111})"
echo "1 passed, 0 failed"
