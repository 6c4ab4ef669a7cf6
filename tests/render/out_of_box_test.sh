#!/usr/bin/env bash
# vornu-render as a new user first tries it: from an empty directory with no options,
# with a patch set whose patches are all missing, and rendering a batch of songs.
#   out_of_box_test.sh VORNU_RENDER
set -u
render=$(realpath "$1")
songs=/usr/share/games/openttd/baseset/openmsx
[ -d /usr/share/midi/freepats/Tone_000 ] || { echo "SKIP: freepats is not installed"; exit 77; }
[ -d "$songs" ] || { echo "SKIP: openttd-openmsx is not installed"; exit 77; }
command -v sox >/dev/null || { echo "SKIP: sox is not installed"; exit 77; }
mapfile -t five < <(ls "$songs"/*.mid | head -5)
[ "${#five[@]}" -eq 5 ] || { echo "SKIP: fewer than five songs"; exit 77; }
song=${five[0]}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {   # check DESCRIPTION COMMAND...
    local what=$1; shift
    if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
peak() { sox "$1" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }'; }
above() { awk -v p="$1" -v min="$2" 'BEGIN { exit !(p + 0 > min + 0) }'; }

# An empty directory, no options: the default patch set is found, and the song sounds.
mkdir "$work/empty" && cd "$work/empty"
"$render" "$song" 2>err.txt
check "no options: exit 0" test $? -eq 0
out=$(basename "${song%.mid}").wav
check "no options: the song's name with .wav" test -f "$out"
check "no options: peak well above zero ($(peak "$out"))" above "$(peak "$out")" 0.1
check "no options: fewer than five lines on stderr ($(wc -l <err.txt))" test "$(wc -l <err.txt)" -lt 5

# A patch set whose every patch is missing: exit 1, no file, each patch named once and a
# hint about patch sets.
mkdir "$work/missing" && cd "$work/missing"
{
    echo "[Melodic]"; echo "PatchDir=/nonexistent/"
    for p in $(seq 0 127); do echo "$p=m$p"; done
    echo "[Drum]"; echo "PatchDir=/nonexistent/"
    for n in $(seq 27 87); do echo "$n=d$n"; done
} > none.ini
"$render" --ini none.ini "$song" -o none.wav 2>err.txt
check "all patches missing: exit 1" test $? -eq 1
check "all patches missing: no output file" test ! -e none.wav
check "all patches missing: no temporary file left" test -z "$(ls -A | grep -v -e none.ini -e err.txt)"
check "each missing patch is reported once" test -z "$(grep '^ERROR OPENING FILE' err.txt | sort | uniq -d)"
check "the missing patches are reported" grep -q '^ERROR OPENING FILE: /nonexistent/' err.txt
check "says how to name a patch set" grep -q -- '--ini' err.txt

# Some patches missing: the render goes on and ends with one summary line.
printf '[Melodic]\n' > some.ini
for p in $(seq 0 127); do echo "$p=/usr/share/midi/freepats/Tone_000/000_Acoustic_Grand_Piano"; done >> some.ini
printf '[Drum]\nPatchDir=/nonexistent/\n' >> some.ini
for n in $(seq 27 87); do echo "$n=d$n"; done >> some.ini
"$render" --ini some.ini "$song" -o some.wav 2>err.txt
check "some patches missing: exit 0" test $? -eq 0
check "some patches missing: one summary line" test "$(grep -c 'notes had no patch' err.txt)" -eq 1
"$render" --ini some.ini --info "$song" >info.txt 2>/dev/null
check "--info lists each missing patch once" \
    test "$(grep -c '^  /nonexistent/' info.txt)" -eq "$(grep '^  /nonexistent/' info.txt | sort -u | wc -l)"
check "--info lists the missing drum patches" grep -q '^  /nonexistent/d' info.txt

# A batch of five songs in two workers: each output the same as a single render; a song
# that fails is named while the others still render.
mkdir "$work/single" "$work/batch" && cd "$work/single"
for s in "${five[@]}"; do "$render" -q "$s"; done
cd "$work"
"$render" -j 2 -o batch/ "${five[@]}" 2>err.txt
check "batch: exit 0" test $? -eq 0
same=0
for s in "${five[@]}"; do
    n=$(basename "${s%.mid}").wav
    cmp -s "single/$n" "batch/$n" && same=$((same + 1))
done
check "batch: five outputs identical to single renders ($same)" test "$same" -eq 5
rm -f batch/*
"$render" -j 2 -o batch/ "${five[0]}" /nonexistent/broken.mid "${five[1]}" 2>err.txt
check "batch with a failing song: exit 1" test $? -eq 1
check "batch: the failing song is named on the last line" bash -c "tail -1 err.txt | grep -q 'broken.mid'"
check "batch: the others still render" test "$(ls batch | wc -l)" -eq 2
"$render" -j 2 -o out.wav "${five[0]}" "${five[1]}" 2>err.txt
check "batch: -o naming a file is refused with status 2" test $? -eq 2

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
