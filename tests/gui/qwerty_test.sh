#!/usr/bin/env bash
# The computer keyboard played in the real window as a user would: "qwerty" pressed with
# the pointer shows the letter rows and leaves the player idle (no core spinning); q held
# for a while (long enough for the display's auto-repeat) plays one unbroken note, a click
# on the third section's letter row makes q play two octaves higher, and "qwerty" again
# hides the rows and closes the port, as an interrupt does; Exit in the mode ends the
# player. The port's output (SDL's disk driver) must hold exactly those two notes of the
# test patch, and standard output the key lines.
#   qwerty_test.sh PATH/TO/vornu PATH/TO/ramp_patch [SHOT_DIR]
# A screenshot of the window in the mode is kept in SHOT_DIR when given.
set -u
bin=$1
make_patch=$2
shots=${3:-}
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped (run under xvfb-run)"; exit 77; }
for tool in xdotool import compare convert perl; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: skipped"; exit 77; }
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
work=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    [ -f "$work/err" ] && grep -v CRITICAL "$work/err" | sed 's/^/  stderr: /' | head -20
    [ -n "$shots" ] && cp "$work"/*.png "$shots"/ 2>/dev/null
    exit 1
}

cd "$work" || exit 1
# Program 0's patch (acpiano by default) is the slowly rising ramp. A patch set names it,
# since with none named the player takes the installed freepats set.
"$make_patch" acpiano.pat || fail "cannot write the test patch"
printf '[Melodic]\n0=acpiano\n' > keys.ini
printf 'ini_file: keys.ini\n' > vornu.preferences
port=$work/port.raw

GUS_ENVIRONMENT=$work SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$port "$bin" > out 2> err &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name '^Vornu$' 2>/dev/null | head -n 1)
[ -n "$wid" ] || fail "no window titled Vornu"
sleep 0.5

# Window coordinates (from the top-left corner) from the form layout: the form is 220
# high and places objects from its lower-left corner.
qwerty_xy="55 80"; exit_xy="710 97"; section2_white_row_xy="500 215"
letters=735x112+16+106   # both letter rows and the keys between them
click() { xdotool mousemove --window "$wid" $1 click 1; }
shot() { import -window "$wid" "$work/$1.png"; }
region_diff() {   # name1 name2 geometry
    convert "$work/$1.png" -crop "$3" +repage "$work/a.ppm"
    convert "$work/$2.png" -crop "$3" +repage "$work/b.ppm"
    compare -metric AE "$work/a.ppm" "$work/b.ppm" null: 2>&1 | cut -d' ' -f1
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }

shot idle
click "$qwerty_xy"
sleep 1
shot qwerty-mode
[ "$(region_diff idle qwerty-mode $letters)" -gt 0 ] || fail "no letter rows after pressing qwerty"
[ -s "$port" ] || fail "the keyboard's port did not open"

# The mode with no key down sleeps on the toolkit.
t0=$(cpu_ticks); sleep 2; t1=$(cpu_ticks)
hz=$(getconf CLK_TCK)
idle_percent=$(( (t1 - t0) * 100 / (2 * hz) ))
echo "idle mode: ${idle_percent}% of a core"
[ "$idle_percent" -lt 20 ] || fail "the idle mode uses ${idle_percent}% of a core"

# Section 1 (the start): q is A2, the patch's root; held 1.5 s, its auto-repeat included.
xdotool keydown q; sleep 1.5; xdotool keyup q
sleep 0.5
# The third section's white row: q is now A4.
click "$section2_white_row_xy"
sleep 0.3
xdotool keydown q; sleep 0.5; xdotool keyup q
sleep 0.5

click "$qwerty_xy"
sleep 0.5
shot after
[ "$(region_diff idle after $letters)" -eq 0 ] || fail "letter rows still shown after the second qwerty"
size1=$(stat -c %s "$port"); sleep 1; size2=$(stat -c %s "$port")
[ "$size1" -eq "$size2" ] || fail "the port still plays after the second qwerty ($size1 -> $size2 bytes)"
# The driver starts its file again when the mode opens the port again.
cp "$port" "$work/played.raw"

# An interrupt typed at the terminal ends the mode as the second press does.
click "$qwerty_xy"
sleep 0.5
kill -INT "$pid"
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "an interrupt in the mode ended the player"
shot interrupted
[ "$(region_diff idle interrupted $letters)" -eq 0 ] || fail "letter rows still shown after an interrupt"
size1=$(stat -c %s "$port"); sleep 1; size2=$(stat -c %s "$port")
[ "$size1" -eq "$size2" ] || fail "the port still plays after an interrupt"

# Exit while the mode runs ends the player at once.
click "$qwerty_xy"
sleep 0.5
click "$exit_xy"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "still running after Exit"
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status after Exit"
[ -n "$shots" ] && cp "$work/qwerty-mode.png" "$shots"/

# The key lines: a held key's repeats may add presses, but q is released only twice.
keys=$(grep '^key=' out | uniq | tr '\n' ' ')
[ "$keys" = "key=10, data=1 key=10, data=0 key=10, data=1 key=10, data=0 " ] || fail "key lines: $keys"
grep -q 'ERROR: setenv GUS_ENVIRONMENT' out && fail "GUS_ENVIRONMENT was set"

# The port's output: silence, the first note rising by at most one a sample at an eighth
# of a step per sample (half a wave sample a pass, volume 0.5), silence, the second note
# rising four times as fast. A restart by auto-repeat would break the first note in two.
perl -e '
    local $/; open(my $f, "<", $ARGV[0]) or die; my @s = unpack("s<*", <$f>);
    my @notes = ([]);
    my $prev = 0;
    for my $v (@s) {
        next if $v == 0;   # silence between notes (and any gap while the queue ran dry)
        die "sample $v fell below zero\n" if $v < 0;
        push @notes, [] if $v < $prev && @{$notes[-1]};
        die "a rise of ", $v - $prev, " in one sample\n" if $v > $prev + 1 && @{$notes[-1]};
        push @{$notes[-1]}, $v;
        $prev = $v;
    }
    die scalar(@notes), " notes instead of 2\n" unless @notes == 2;
    my @want = ([0.125, 1.0, 2.2], [0.5, 0.3, 1.2]);   # rise a sample, seconds held
    for my $i (0, 1) {
        my $n = scalar @{$notes[$i]};
        my $rise = $notes[$i][-1] / $n;
        my $seconds = $n / 44100;
        printf("note %d: %d samples, %.3f a sample\n", $i + 1, $n, $rise);
        die "note ", $i + 1, " rises $rise a sample\n" if abs($rise - $want[$i][0]) > 0.1 * $want[$i][0];
        die "note ", $i + 1, " lasts $seconds s\n" if $seconds < $want[$i][1] || $seconds > $want[$i][2];
    }
' "$work/played.raw" || fail "port output"
echo "1 passed, 0 failed"
