#!/usr/bin/env bash
# The real sound server: a PulseAudio daemon of our own with a null sink, the real player
# playing a real song through SDL's pulseaudio driver, the sink's monitor recorded with
# parec; the recording holds vornu-render's exact stream for the same song (at least three
# seconds, byte for byte). Skips where PulseAudio cannot start.
#   pulseaudio_test.sh PATH/TO/vornu PATH/TO/vornu-render SOURCE_DIR
set -u
bin=$1
render=$2
src=$3
here=$(cd "$(dirname "$0")" && pwd)
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped (run under xvfb-run)"; exit 77; }
for tool in pulseaudio parec pactl xdotool perl; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: skipped"; exit 77; }
done
song=/usr/share/games/openttd/baseset/openmsx/busy_schedule.mid
[ -f "$song" ] || { echo "openttd-openmsx missing: skipped"; exit 77; }
[ -d /usr/share/midi/freepats ] || { echo "freepats missing: skipped"; exit 77; }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
work=$(mktemp -d)
pid= rec_pid= pa_pid=
cleanup() {
    for p in $pid $rec_pid $pa_pid; do kill "$p" 2>/dev/null; done
    sleep 0.3
    for p in $pid $rec_pid $pa_pid; do kill -9 "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    for f in err pa.log; do [ -f "$work/$f" ] && sed "s/^/  $f: /" "$work/$f" | tail -15; done
    exit 1
}

# A daemon of our own: its own runtime directory and home, no configuration script, a
# mono 44100 Hz null sink so that nothing is resampled or remixed on the way.
export XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr \
    -L module-native-protocol-unix \
    -L "module-null-sink sink_name=vornu_null format=s16le rate=44100 channels=1" > "$work/pa.log" 2>&1 &
pa_pid=$!
up=
for _ in $(seq 50); do
    pactl info > /dev/null 2>&1 && { up=1; break; }
    kill -0 "$pa_pid" 2>/dev/null || break
    sleep 0.2
done
if [ -z "$up" ]; then
    echo "PulseAudio could not start here: skipped"
    sed 's/^/  pa.log: /' "$work/pa.log" | tail -5
    exit 77
fi
pactl set-default-sink vornu_null || fail "no null sink"

cd "$work" || exit 1
ln -s /usr/share/midi/freepats freepats
cp "$src/data/freepats.ini" .
printf 'ini_file: freepats.ini\n' > vornu.preferences

"$render" -q --output whole.raw "$song" || fail "vornu-render failed"

parec --device=vornu_null.monitor --format=s16le --rate=44100 --channels=1 --raw > rec.raw 2> parec.err &
rec_pid=$!
sleep 0.5
kill -0 "$rec_pid" 2>/dev/null || fail "parec did not start: $(cat parec.err)"

SDL_AUDIODRIVER=pulseaudio "$bin" "$song" > out 2> err &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name '^Vornu$' 2>/dev/null | head -n 1)
[ -n "$wid" ] || fail "no window titled Vornu"
sleep 1.5
xdotool mousemove --window "$wid" 103 46 click 1
sleep 7
grep -q 'could not open' out && fail "the player could not open its port on the sound server"
kill -TERM "$pid"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
sleep 0.5
kill "$rec_pid"; wait "$rec_pid" 2>/dev/null; rec_pid=

perl "$here/find_stream.pl" whole.raw rec.raw 3 44100 || fail "vornu-render's stream is not in the recording"
echo "1 passed, 0 failed"
