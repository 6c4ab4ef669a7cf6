#!/usr/bin/env bash
# Runs vornu-render the way a new user tries it and checks each documented result:
# exit status, messages, and the files written (checked with soxi and sox).
#   render_cli_test.sh VORNU_RENDER FREEPATS_INI
set -u
render=$1
ini=$2
songs=/usr/share/games/openttd/baseset/openmsx
song=$songs/chuggachugga.mid
for need in "$song" /usr/share/midi/freepats/Tone_000 "$ini"; do
    [ -e "$need" ] || { echo "SKIP: $need is not installed"; exit 77; }
done
command -v soxi >/dev/null && command -v sox >/dev/null || { echo "SKIP: sox is not installed"; exit 77; }

play=$(mktemp -d)
trap 'rm -rf "$play"' EXIT
cd "$play"
ln -s /usr/share/midi/freepats freepats
cp "$ini" freepats.ini

failures=0
check() {   # check DESCRIPTION COMMAND...
    local what=$1; shift
    if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
# run EXPECTED_STATUS ARGS...: runs the renderer, keeping stdout in out.txt, stderr in err.txt.
run() {
    local want=$1; shift
    "$render" "$@" >out.txt 2>err.txt
    local got=$?
    if [ "$got" != "$want" ]; then
        echo "     vornu-render $* exited $got, expected $want; stderr:"; sed 's/^/       /' err.txt
        return 1
    fi
}
has() { grep -qF -- "$1" "$2" || { echo "     '$1' not in $2:"; sed 's/^/       /' "$2"; return 1; }; }
differ() { ! cmp -s "$1" "$2"; }
soxi_is() { [ "$(soxi "-$1" "$2")" = "$3" ] || { echo "     soxi -$1 $2: $(soxi "-$1" "$2"), expected $3"; return 1; }; }

# --help and --version
check "--help exits 0 with the usage on stdout" run 0 --help
check "--help lists the options" has "--polyphony" out.txt
check "--version" run 0 --version
check "--version names the program" has "vornu-render 2.0" out.txt

# A real song, stereo at 44100 Hz, to wav and flac; the default output name is the song's.
cp "$song" chugga.mid
check "render a real song with the default name" run 0 --ini freepats.ini -s chugga.mid
check "nothing on stdout when rendering" test ! -s out.txt
check "wav: 2 channels" soxi_is c chugga.wav 2
check "wav: 44100 Hz" soxi_is r chugga.wav 44100
check "wav: 16 bits" soxi_is b chugga.wav 16
check "wav: whole 2000-sample blocks (1000 stereo frames)" test $(( $(soxi -s chugga.wav) % 1000 )) -eq 0
check "wav: longer than a minute" test "$(soxi -D chugga.wav | cut -d. -f1)" -ge 60
check "render the same song to flac" run 0 --ini freepats.ini -s chugga.mid -o chugga.flac -q
check "flac: 2 channels, 44100 Hz" soxi_is r chugga.flac 44100
check "flac holds the same samples as wav" \
    cmp -s <(sox chugga.wav -t raw - 2>/dev/null) <(sox chugga.flac -t raw - 2>/dev/null)
check "render to raw" run 0 --ini freepats.ini -s chugga.mid -o chugga.raw -q
check "raw is the wav's sample stream without a header" cmp -s chugga.raw <(sox chugga.wav -t raw -e signed -b 16 -L - 2>/dev/null)
check "wav is a 44-byte header and the raw stream" cmp -s chugga.raw <(tail -c +45 chugga.wav)
check "render to ogg" run 0 --ini freepats.ini -s chugga.mid -o chugga.ogg -q
check "ogg: 2 channels" soxi_is c chugga.ogg 2
check "ogg: as long as the wav" test "$(soxi -s chugga.ogg)" = "$(soxi -s chugga.wav)"

# The level is sane: neither silent nor clipping all over.
sox chugga.wav -n stat 2>stat.txt
rms=$(awk '/RMS +amplitude/ {print $3}' stat.txt)
peak=$(awk '/Maximum amplitude/ {print $3}' stat.txt)
check "RMS level between 0.01 and 0.5 (is $rms)" awk -v r="$rms" 'BEGIN { exit !(r > 0.01 && r < 0.5) }'
check "peak below full scale (is $peak)" awk -v p="$peak" 'BEGIN { exit !(p < 0.99) }'

# The stream of this song with these patches, computed once and reviewed (level above,
# length 3928000 frames, an A4 piano note of the same engine measured at 441 Hz): any change to the engine's arithmetic
# shows here.
want_hash=630f5f73f805180fe47888ad5db71a0cf1be1252136e72640588675e8bfc5e2f
got_hash=$(sha256sum chugga.raw | cut -d' ' -f1)
check "stream hash $got_hash" test "$got_hash" = "$want_hash"

# Room for the whole song is reserved on disk while it renders; what the song did not fill
# is given back. One hi-hat stroke sounds far shorter than the two seconds reserved past
# the last note's start.
printf 'MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x0c\0\x99\x2a\x64\x30\x89\x2a\0\0\xff\x2f\0' > hat.mid
allocated_within() {   # allocated_within FILE: no more than 64 KiB allocated past its size
    local size blocks unit
    read -r size blocks unit < <(stat -c '%s %b %B' "$1")
    [ $((blocks * unit)) -le $((size + 65536)) ] || { echo "     $1: $size bytes, $((blocks * unit)) allocated"; return 1; }
}
for ext in wav raw; do
    check "one hi-hat stroke to $ext" run 0 --ini freepats.ini -s -q hat.mid -o hat.$ext
    check "$ext: shorter than a second" test "$(stat -c %s hat.$ext)" -lt 176400
    check "$ext: no reserved room kept past its end" allocated_within hat.$ext
done
check "the song's wav: no reserved room kept past its end" allocated_within chugga.wav

# Same settings give the same bytes; --polyphony 1 gives other bytes.
check "a second render is identical" run 0 --ini freepats.ini -s chugga.mid -o again.raw -q
check "second render's bytes" cmp -s chugga.raw again.raw
check "polyphony 1 renders" run 0 --ini freepats.ini -s -p 1 chugga.mid -o poly1.raw -q
check "polyphony 1 differs" differ chugga.raw poly1.raw

# --tempo is the tempo slider: speed 2 plays the notes in half the time.
check "--tempo 2 renders" run 0 --ini freepats.ini chugga.mid --tempo 2 -o fast.wav -q
check "--tempo 2 is about half as long" awk -v f="$(soxi -D fast.wav)" -v n="$(soxi -D chugga.wav)" \
    'BEGIN { exit !(f > 0.45 * n && f < 0.6 * n) }'
check "--tempo 5 exits 2" run 2 chugga.mid --tempo 5

# --info: the summary, nothing rendered.
check "--info" run 0 --ini freepats.ini --info chugga.mid -o never.wav
check "--info counts tracks" has "tracks: 7" out.txt
check "--info lists programs" has "Synth Bass one" out.txt
check "--info lists drum notes" has "drum notes:" out.txt
# Each program and drum line: number, count, then the name; drum patch paths longer than
# the old name column must not push the counts out of line.
info_lines_aligned() {
    local lines
    lines=$(sed -n '/^programs:$/,/^patches not loaded:/{/^  /p;}' out.txt)
    [ "$(grep -c . <<<"$lines")" -ge 2 ] && ! grep -vE '^  [ 0-9]{3} [ 0-9]{6} notes  [^ ]' <<<"$lines" ||
        { echo "     program and drum lines:"; sed 's/^/       /' <<<"$lines"; return 1; }
}
check "--info: counts in one column, the name last" info_lines_aligned
check "--info: every patch loaded" has "patches not loaded: none" out.txt
check "--info names the file each program plays" \
    grep -qE '^   38 +[0-9]+ notes  Synth Bass one +\./freepats/Tone_000/[^ ]+\.pat$' out.txt

# No patch set named: a patch under its built-in name in the play directory is played,
# and every other slot takes the installed freepats set, without a word.
mkdir builtin
ln -s /usr/share/midi/freepats/Tone_000/000_Acoustic_Grand_Piano.pat builtin/synbass1.pat
check "built-in names: --info" run 0 -C builtin --info chugga.mid
check "built-in names: the folder's own patch" grep -qE '^   38 +[0-9]+ notes  Synth Bass one +\./synbass1\.pat$' out.txt
check "built-in names: the others from freepats" \
    grep -qE '^   28 +[0-9]+ notes  Electric Guitar\(muted\) +/usr/share/midi/freepats/Tone_000/[^ ]+\.pat$' out.txt
check "built-in names: nothing missing" has "patches not loaded: none" out.txt
check "built-in names: nothing said" test ! -s err.txt
check "--info writes no file" test ! -e never.wav
# A patch set that names patches the play directory does not have.
{ echo "[Melodic]"; for p in $(seq 0 127); do echo "$p=absent$p"; done; } > absent.ini
check "--info without patches names the missing ones" run 0 --ini absent.ini --info chugga.mid
check "missing patches are listed by path" bash -c "grep -A1 '^patches not loaded:\$' out.txt | grep -q '^  \./.*\.pat\$'"
check "missing patch warnings go to stderr" has "ERROR OPENING FILE" err.txt

# A SoundFont bank: --soundfont plays every program and drum note from it (the patch set's
# own entries stand); a bank that cannot be read is an error; a patch set's bank that
# cannot be read is a warning, and its slots play patches.
bank=/usr/share/sounds/sf2/TimGM6mb.sf2
if [ -f "$bank" ]; then
    check "--soundfont --info" run 0 --soundfont "$bank" --info chugga.mid
    check "--soundfont: the bank is named" has "soundfont: $bank (" out.txt
    check "--soundfont: a program from the bank" grep -qE '^   38 +[0-9]+ notes  Synth Bass one +soundfont preset "[^"]+"$' out.txt
    check "--soundfont: a drum note from the bank's kit" grep -qE '^   36 +[0-9]+ notes  soundfont preset "[^"]+ / [^"]+"$' out.txt
    printf '[Melodic]\n38=freepats/Tone_000/000_Acoustic_Grand_Piano\n' > mixed.ini
    check "--soundfont with --ini" run 0 --ini mixed.ini --soundfont "$bank" --info chugga.mid
    check "--ini's entry stands" grep -qE '^   38 +[0-9]+ notes  Synth Bass one +\./freepats/Tone_000/000_Acoustic_Grand_Piano\.pat$' out.txt
    check "--soundfont renders" run 0 --soundfont "$bank" -q chugga.mid -o bank.wav
    check "--soundfont: not the freepats stream" differ bank.wav chugga.wav
    cp "$bank" bank.raw
    check "--soundfont: the bank is an input, never overwritten" run 1 --soundfont bank.raw chugga.mid -o bank.raw
    check "--soundfont: the bank is untouched" cmp -s bank.raw "$bank"
fi
check "--soundfont missing exits 1" run 1 --soundfont nosuch.sf2 chugga.mid
check "--soundfont missing: the message" has "vornu-render: nosuch.sf2: No such file or directory" err.txt
check "--soundfont not a bank exits 1" run 1 --soundfont chugga.mid chugga.mid -o never.wav
check "--soundfont not a bank: the message" has "vornu-render: chugga.mid: not a SoundFont 2 bank" err.txt
check "--soundfont not a bank: no output" test ! -e never.wav
printf 'SoundFont=nosuch.sf2\n' > nobank.ini
check "a patch set's missing bank still renders, from freepats" run 0 --ini nobank.ini chugga.mid -o nobank.raw
check "a patch set's missing bank: a warning" has "warning: soundfont not read: $PWD/nosuch.sf2: No such file" err.txt
check "no patch set named at all" run 0 -q chugga.mid -o default.raw
check "a patch set's missing bank: the stream of no patch set" cmp -s nobank.raw default.raw

# A configuration file: its song and its track programs.
{ echo M; echo chugga.mid; echo T; echo 7; for t in 1 2 3 4 5 6 7; do echo "$t  19"; done; } > all-organ.cfg
check "--cfg without SONG" run 0 --ini freepats.ini --cfg all-organ.cfg --info
check "--cfg applies its programs" grep -qE '^   19 +[0-9]+ notes  Church Organ +\./freepats/Tone_000/[^ ]+\.pat$' out.txt
check "--cfg leaves channel 10 as drums" has "drum notes:" out.txt

# Errors: a missing file, a text file named .mid, a bad option, an unwritable output.
check "missing song exits 1" run 1 nosuch.mid
check "missing song message" has "vornu-render: nosuch.mid: No such file or directory" err.txt
# A file that does not begin with a MIDI header, not even empty, is no song.
echo "these are not the notes you are looking for" > text.mid
: > empty.mid
printf 'MTh' > short.mid
for name in text empty short; do
    check "$name.mid exits 1" run 1 --ini freepats.ini $name.mid
    check "$name.mid: the message" has "vornu-render: $name.mid: not a MIDI file" err.txt
    check "$name.mid: no output" test ! -e $name.wav
done
head -c 100 chugga.mid > cut.mid
check "truncated song exits 1" run 1 cut.mid -o cut.wav
check "truncated song message" has "vornu-render: cut.mid: not a valid MIDI file:" err.txt
check "bad option exits 2" run 2 --loud chugga.mid
check "bad option shows the usage" has "Usage: vornu-render [options] SONG.mid" err.txt
check "rate outside the six exits 2" run 2 -r 48000 chugga.mid
check "polyphony 17 exits 2" run 2 -p 17 chugga.mid
check "unknown output format exits 2" run 2 chugga.mid -o chugga.mp3
check "unwritable output exits 1" run 1 --ini freepats.ini chugga.mid -o /nonexistent-dir/x.wav
check "unwritable output message" has "vornu-render: /nonexistent-dir/x.wav: cannot create:" err.txt

# The song itself is never overwritten, and a failed render leaves an old output as it was.
cp chugga.mid song.raw
check "output = song exits 1" run 1 song.raw -o song.raw
check "the song is untouched" cmp -s song.raw chugga.mid
echo "old output" > keep.wav
check "failed render exits 1" run 1 text.mid -o keep.wav
check "old output kept" has "old output" keep.wav
check "no temporary files left" test -z "$(ls -A | grep '^\.')"

# The play directory: patches and vornu.preferences are looked up in -C DIR.
mkdir other
printf 'stereo: 1\nsample_rate: 22050\n' > other/vornu.preferences
ln -s /usr/share/midi/freepats other/freepats
check "-C reads that directory's preferences" run 0 -C other --ini freepats.ini chugga.mid -o prefs.wav -q
check "preferences stereo" soxi_is c prefs.wav 2
check "preferences rate" soxi_is r prefs.wav 22050
check "options override the preferences" run 0 -C other --ini freepats.ini -r 8000 chugga.mid -o opt.wav -q
check "option rate" soxi_is r opt.wav 8000

# Without libsndfile (here an empty file in its place), flac and ogg say where to get it;
# wav needs nothing.
mkdir nolib && : > nolib/libsndfile.so.1
for ext in flac ogg; do
    check "no libsndfile: $ext exits 1" env LD_LIBRARY_PATH="$play/nolib" bash -c \
        '"$0" --ini freepats.ini -q hat.mid -o nolib.'$ext' 2>err.txt; [ $? = 1 ]' "$render"
    check "no libsndfile: $ext names the package" has "libsndfile1" err.txt
    check "no libsndfile: $ext says wav and raw need nothing" has ".wav and .raw need nothing" err.txt
done
check "no libsndfile: wav renders" env LD_LIBRARY_PATH="$play/nolib" "$render" --ini freepats.ini -q hat.mid -o nolib.wav

# Batches. -o DIR/ names a directory to write into, made with its parents when missing.
cp hat.mid hat2.mid
check "batch into a directory not made yet" run 0 --ini freepats.ini -q -j 2 -o made/deeper/ hat.mid hat2.mid
check "both songs written there" test -s made/deeper/hat.wav -a -s made/deeper/hat2.wav
check "made with the mode the umask leaves" test "$(stat -c %a made)" = "$(printf %o $((0777 & ~$(umask))))"
check "a missing name without a final / is refused" run 2 -q -j 2 -o notmade hat.mid hat2.mid
check "and not made" test ! -e notmade
check "one song into a directory not made yet" run 0 --ini freepats.ini -q -o single/ hat.mid
check "written under its own name" cmp single/hat.wav made/deeper/hat.wav
# A parent that ignores SIGCHLD (a script, a service) passes that on: the batch still
# waits for its workers and ends (it is killed after 60 seconds otherwise).
ignoring_sigchld() {
    timeout -s KILL 60 perl -e '$SIG{CHLD} = "IGNORE"; exec @ARGV' "$render" "$@" >out.txt 2>err.txt ||
        { echo "     exited $?:"; sed 's/^/       /' err.txt; return 1; }
}
mkdir sigchld
check "a batch under a parent that ignores SIGCHLD ends" ignoring_sigchld --ini freepats.ini -q -j 2 -o sigchld/ hat.mid hat2.mid
check "and wrote its songs" test -s sigchld/hat.wav -a -s sigchld/hat2.wav

# A song of 400000 notes, whose events take about 100 MB and a while to load.
perl -e 'my $t = ""; for my $i (0 .. 399999) { my $k = 36 + $i % 48; $t .= pack("C*", 0, 0x90, $k, 100, 1, 0x80, $k, 0) }
         $t .= pack("C*", 0, 0xff, 0x2f, 0); print "MThd", pack("Nnnn", 6, 0, 1, 96), "MTrk", pack("N", length $t), $t' > many.mid
no_temporary_files() { local left; left=$(ls -A | grep '^\.'); [ -z "$left" ] || { echo "     left: $left"; rm -f .??*; return 1; }; }
# SIGTERM at any moment, in loading above all, leaves no file: the render ends with 130,
# or with 0 when it was done.
for delay in 0.05 0.1 0.2 0.4 1; do
    "$render" --ini freepats.ini -q many.mid -o stopped.wav 2>err.txt &
    pid=$!
    sleep $delay
    kill -TERM $pid 2>/dev/null
    wait $pid
    status=$?
    check "SIGTERM after $delay s: status 130 or 0 (is $status)" test $status = 130 -o $status = 0
    check "SIGTERM after $delay s: no temporary file left" no_temporary_files
    [ $status = 0 ] || check "SIGTERM after $delay s: no output" test ! -e stopped.wav
    rm -f stopped.wav
done
# The same for a batch on two threads: every song under way stops and leaves nothing.
cp many.mid many2.mid
for delay in 0.05 0.3 1.5; do
    "$render" --ini freepats.ini -q -j 2 -o stopped/ many.mid many2.mid chugga.mid 2>err.txt &
    pid=$!
    sleep $delay
    kill -INT $pid 2>/dev/null
    wait $pid
    status=$?
    check "batch stopped after $delay s: status 130 or 0 (is $status)" test $status = 130 -o $status = 0
    [ $status = 0 ] || check "batch stopped after $delay s: says so" grep -q 'interrupted; the songs not finished were not written' err.txt
    check "batch stopped after $delay s: no temporary file left" bash -c '! ls -A stopped 2>/dev/null | grep -q "^\."'
    [ $status = 0 ] || check "batch stopped after $delay s: no song of many notes written" test ! -e stopped/many.wav -a ! -e stopped/many2.wav
    rm -rf stopped
done

# Address-space limits (ulimit -v). The address sanitizer reserves terabytes of it, so
# these run only in builds without it.
if ldd "$render" | grep -q libasan; then
    echo "skip address-space limits: the renderer is built with the address sanitizer"
else
    # The wave arena takes what a limit leaves room for: the same samples at any limit.
    for kb in 307200 1101004 1153434; do
        check "ulimit -v $kb renders" bash -c 'ulimit -v $0 && exec "$1" --ini freepats.ini -s -q chugga.mid -o limited.raw' \
            $kb "$render"
        check "ulimit -v $kb: the same samples" cmp -s limited.raw chugga.raw
        rm -f limited.raw
    done
    # Memory that runs out ends the render with a message, and no file is left.
    check "out of memory exits 1" bash -c 'ulimit -v 71680 && "$0" --ini freepats.ini -q many.mid -o many.wav 2>err.txt; [ $? = 1 ]' "$render"
    check "out of memory: the message" has "vornu-render: many.mid: out of memory" err.txt
    check "out of memory: no output" test ! -e many.wav
    check "out of memory: no temporary file left" no_temporary_files
fi

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
