#!/usr/bin/env bash
# The engine's library as another program uses it: `cmake --install` of a build into a
# staging prefix (the header, libvornu.a and libvornu.so.2, vornu.pc and the CMake
# package), examples/render_wav built against that prefix with pkg-config and with
# find_package(vornu), and the WAV of each build compared with what the installed
# vornu-render writes for the same song: the same bytes, with a patch set and with the
# default one.
#   example_test.sh BUILD_DIR
set -u
build=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
song=/usr/share/games/openttd/baseset/openmsx/chuggachugga.mid
for tool in cmake pkg-config c++ nm c++filt objdump; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -e "$song" ] && [ -d /usr/share/midi/freepats ] || { echo "SKIP: songs or freepats missing"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {   # check DESCRIPTION COMMAND...
    local what=$1; shift
    if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

stage=$work/stage
cmake --install "$build" --prefix "$stage" >"$work/install.log" 2>&1
check "cmake --install succeeds" test $? -eq 0
pc=$(find "$stage" -name vornu.pc | head -1)
check "vornu.pc is installed" test -n "$pc"
libdir=$(dirname "$(dirname "$pc")")
for f in "$stage/include/vornu/vornu.h" "$libdir/libvornu.a" "$libdir/libvornu.so.2" "$libdir/libvornu.so" \
         "$libdir/cmake/vornu/vornuConfig.cmake" "$libdir/cmake/vornu/vornuConfigVersion.cmake"; do
    check "installed: ${f#"$stage"/}" test -e "$f"
done
check "the shared library's name is libvornu.so.2" \
    bash -c 'objdump -p "$0" | grep -qE "SONAME +libvornu\.so\.2$"' "$libdir/libvornu.so.2"
exported() { nm -D --defined-only "$libdir/libvornu.so.2" | c++filt | awk '$2 != "A" { $1 = $2 = ""; print }'; }
check "it exports vornu::Engine" bash -c 'grep -q "vornu::Engine::render(short\*, long)"' < <(exported)
check "and nothing outside namespace vornu" bash -c '! grep -v "^ *vornu::"' < <(exported)

# The example, both ways. The pkg-config build is told where the library is; the CMake
# build finds it from the imported target.
export PKG_CONFIG_PATH=$(dirname "$pc")
check "pkg-config knows vornu $(pkg-config --modversion vornu 2>/dev/null)" pkg-config --exists vornu
check "pkg-config's prefix is the staging one" test "$(realpath "$(pkg-config --variable=libdir vornu)")" = "$(realpath "$libdir")"
# shellcheck disable=SC2046   # the flags are words
c++ -std=c++17 -Wall -Wextra -Werror "$root/examples/render_wav.cpp" $(pkg-config --cflags --libs vornu) \
    -Wl,-rpath,"$(pkg-config --variable=libdir vornu)" -o "$work/render_wav_pc" 2>"$work/pc.log"
check "the example builds with pkg-config" test $? -eq 0
cmake -S "$root/examples" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$stage" >"$work/cmake.log" 2>&1 &&
    cmake --build "$work/cmake-build" >>"$work/cmake.log" 2>&1
check "the example builds with find_package(vornu)" test $? -eq 0
[ "$failures" -eq 0 ] || { cat "$work/install.log" "$work/pc.log" "$work/cmake.log"; echo "$failures check(s) failed"; exit 1; }
declare -A examples=([pkg-config]=$work/render_wav_pc [find_package]=$work/cmake-build/render_wav)
for way in pkg-config find_package; do
    check "$way: the example runs on the installed libvornu.so.2" \
        bash -c 'ldd "$0" | grep -q "libvornu\.so\.2 => $1/"' "${examples[$way]}" "$(realpath "$libdir")"
done

# The same song, the same bytes: with the freepats patch set from a play directory, and
# with no patch set (the installed default one).
play=$work/play
mkdir "$play" && cd "$play" || exit 1
ln -s /usr/share/midi/freepats freepats
cp "$root/data/freepats.ini" .
"$stage/bin/vornu-render" -q --ini freepats.ini "$song" -o render.wav
check "vornu-render renders with freepats.ini" test $? -eq 0
"$stage/bin/vornu-render" -q "$song" -o render-default.wav
check "vornu-render renders with the default patch set" test $? -eq 0
for name in pkg-config find_package; do
    example=${examples[$name]}
    "$example" "$song" example.wav freepats.ini 2>"$work/example.log"
    check "$name example renders with freepats.ini" test $? -eq 0
    check "$name example: the same bytes as vornu-render" cmp -s example.wav render.wav
    check "$name example: no warning" test ! -s "$work/example.log"
    "$example" "$song" example-default.wav
    check "$name example renders with the default patch set" test $? -eq 0
    check "$name example, default set: the same bytes as vornu-render" cmp -s example-default.wav render-default.wav
    rm -f example.wav example-default.wav
done
peak=$(od -An -v -td2 -j44 render.wav | tr -s ' ' '\n' | awk '{ v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m + 0 }')
check "with sound (peak $peak)" test "$peak" -gt 3000
"$work/cmake-build/render_wav" nosuch.mid never.wav 2>"$work/err.txt"
check "a missing song: status 1" test $? -eq 1
check "a missing song: the engine's reason" grep -qx "render_wav: nosuch.mid: No such file or directory" "$work/err.txt"

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
