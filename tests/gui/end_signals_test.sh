#!/usr/bin/env bash
# SIGTERM and SIGHUP end the real player cleanly at any time: idle, and while a song plays
# through the audio port (where the audio library would otherwise have taken SIGTERM for
# itself). It ends with status 0 and leaves a closed raw file of whole blocks. SIGINT
# while playing still only stops the song.
#   end_signals_test.sh PATH/TO/vornu SOURCE_DIR
set -u
bin=$1
src=$2
. "$src/tests/gui/common.sh"
need_window_tools xdotool
song=/usr/share/games/openttd/baseset/openmsx/busy_schedule.mid
need_file "$song" openttd-openmsx
need_file /usr/share/midi/freepats freepats
passed=0
fail() { echo "FAIL ($case): $*"; [ -f "$work/err" ] && sed 's/^/  stderr: /' "$work/err" | head -20; exit 1; }
make_play_dir
play_xy="103 46"

start() {
    SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$bin" -raw "$song" > out 2> err &
    pid=$!
    wid=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name '^Vornu$' 2>/dev/null | head -n 1)
    [ -n "$wid" ] || fail "no window titled Vornu"
    sleep 1.5
}
ends_with_zero() {
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$pid" 2>/dev/null && fail "still running 10 s after the signal"
    wait "$pid"
    local status=$?
    pid=
    [ "$status" -eq 0 ] || fail "exit status $status"
}

for sig in TERM HUP; do
    case="SIG$sig while idle"
    start
    kill -"$sig" "$pid"
    ends_with_zero
    echo "ok: $case"; passed=$((passed + 1))

    case="SIG$sig while playing"
    rm -f "$raw"
    start
    xdotool mousemove --window "$wid" $play_xy click 1
    sleep 2
    # An interrupt only stops the song; Play again, then the end signal.
    kill -INT "$pid"
    sleep 1
    kill -0 "$pid" 2>/dev/null || fail "SIGINT ended the player"
    xdotool mousemove --window "$wid" $play_xy click 1
    sleep 2
    kill -"$sig" "$pid"
    ends_with_zero
    size=$(stat -c %s "$raw" 2>/dev/null || echo 0)
    [ "$size" -gt 0 ] && [ $((size % 4000)) -eq 0 ] || fail "raw file of $size bytes is not whole blocks"
    echo "ok: $case"; passed=$((passed + 1))
done
echo "$passed passed, 0 failed"
