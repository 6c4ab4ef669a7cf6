#!/usr/bin/env bash
# The layers as the code's own includes draw them: the window reaches the engine through
# the player, the settings table, the events interface and the stop flag, directly and
# through the headers it includes; vornu-render through the public header only. A file
# that includes past its layer fails this test, named with the line or the header that
# brings it in.
set -u
src=${1:?usage: layers_test.sh SOURCE_DIR}/src
status=0

# Lines of files under dir whose quoted includes match the pattern.
offenders() {
    local dir=$1 pattern=$2
    grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]+\"($pattern)" -r "$src/$dir" --include='*.h' --include='*.cpp' --include='*.inc' |
        sed "s|^$src/||"
}

found=$(offenders ui 'song/|instruments/|synth/')
if [ -n "$found" ]; then
    echo "the window includes engine modules past the player:"
    echo "$found"
    status=1
fi

# The same through the headers the window includes: each quoted include "dir/name.h" of a
# file in the closure is src/dir/name.h.
closure=$(find "$src/ui" -name '*.h' -o -name '*.cpp' | sort)
seen=" "
while [ -n "$closure" ]; do
    next=""
    for file in $closure; do
        for header in $(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1/p' "$file"); do
            case "$seen" in *" $header "*) continue ;; esac
            seen="$seen$header "
            case "$header" in
            song/* | instruments/* | synth/*)
                echo "the window reaches $header through $(echo "$file" | sed "s|^$src/||")"
                status=1
                ;;
            esac
            [ -f "$src/$header" ] && next="$next $src/$header"
        done
    done
    closure=$next
done

found=$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' -r "$src/render" --include='*.h' --include='*.cpp' |
    grep -vE '#[[:space:]]*include[[:space:]]+"(vornu/vornu\.h|render/[^"]+)"' | sed "s|^$src/||")
if [ -n "$found" ]; then
    echo "vornu-render includes more than the public header and its own:"
    echo "$found"
    status=1
fi

[ $status -eq 0 ] && echo "layers hold: src/ui and src/render include no song, instrument or synthesizer header"
exit $status
