#!/usr/bin/env bash
# vornu-render -j 2 over real songs: every output the same as a render of the song alone.
# tools/test runs this with a ThreadSanitizer build, which stops at the first race
# between the two engines. Status 77 (skipped) without the songs or freepats.
set -uo pipefail
render=$(realpath "${1:?usage: batch_threads_test.sh VORNU_RENDER}")
songs=/usr/share/games/openttd/baseset/openmsx
[ -d "$songs" ] && [ -d /usr/share/midi/freepats ] || { echo "songs or freepats missing: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
picked=("$songs/chuggachugga.mid" "$songs/5432gone_redfarn.mid" "$songs/ultimate_run.mid" "$songs/coconut_run2.mid")
export TSAN_OPTIONS=halt_on_error=1
mkdir "$work/alone" "$work/together"
for s in "${picked[@]}"; do
    (cd "$work/alone" && "$render" -q -s -p 16 --reverb --humanize "$s") || { echo "FAIL: $s alone"; exit 1; }
done
"$render" -q -s -p 16 --reverb --humanize -j 2 -o "$work/together/" "${picked[@]}" || { echo "FAIL: the batch"; exit 1; }
failures=0
for s in "${picked[@]}"; do
    n=$(basename "${s%.mid}").wav
    if cmp -s "$work/alone/$n" "$work/together/$n"; then echo "ok   $n the same on two threads"
    else echo "FAIL $n differs"; failures=$((failures + 1)); fi
done
[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
