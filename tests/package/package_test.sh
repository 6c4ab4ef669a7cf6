#!/usr/bin/env bash
# The install rules and the Debian package: what `cmake --install` puts where, a valid
# desktop entry, compressed manual pages that man can read, the copyright file and a
# changelog of the package's version, the package's dependencies, and the packaged
# vornu-render, unpacked into a temporary root and run from another directory, rendering a
# real song with sound.
#   package_test.sh BUILD_DIR
set -u
build=$(realpath "$1")
song=/usr/share/games/openttd/baseset/openmsx/chuggachugga.mid
for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-parsechangelog desktop-file-validate man sox; do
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

# cmake --install into a staging root.
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1
check "cmake --install succeeds" test $? -eq 0
for f in bin/vornu bin/vornu-render share/man/man1/vornu.1.gz share/man/man1/vornu-render.1.gz \
         share/vornu/freepats-default.ini share/vornu/fluidr3-gm.ini share/vornu/timgm6mb.ini \
         share/applications/vornu.desktop \
         share/icons/hicolor/scalable/apps/vornu.svg share/doc/vornu/copyright \
         share/doc/vornu/changelog.gz; do
    check "installed: $f" test -s "$work/stage/usr/$f"
done
for page in vornu vornu-render; do
    gz=$work/stage/usr/share/man/man1/$page.1.gz
    check "$page.1.gz is gzip without a stored name or time" \
        test "$(od -An -tx1 -N8 "$gz" | tr -d ' ')" = 1f8b080000000000
    check "man reads $page.1.gz" grep -q "^NAME" <(MANWIDTH=80 man -l "$gz" 2>/dev/null | col -b)
done
copyright=$work/stage/usr/share/doc/vornu/copyright
check "the copyright file is machine-readable" \
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright"
check "every licence it names is written out" bash -c '
    named=$(grep "^License: " "$1" | sort -u | wc -l)
    texts=$(grep -A1 "^License: " "$1" | grep -c "^ ")
    [ "$named" -gt 0 ] && [ "$named" -eq "$texts" ]' _ "$copyright"
desktop=$work/stage/usr/share/applications/vornu.desktop
check "desktop-file-validate passes" desktop-file-validate "$desktop"
check "the entry opens MIDI files" grep -qx 'MimeType=audio/midi;audio/x-midi;' "$desktop"
check "the entry passes the file" grep -qx 'Exec=vornu %f' "$desktop"
check "the entry's window class" grep -qx 'StartupWMClass=vornu' "$desktop"

# The package.
(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1)
check "cpack -G DEB succeeds" test $? -eq 0
deb=$(ls "$work"/pkg/*.deb 2>/dev/null | head -1)
check "a .deb is built" test -n "$deb"
if [ -n "$deb" ]; then
    depends=$(dpkg-deb -f "$deb" Depends)
    for dep in libfltk1.3 libsdl2 libsndfile1 freepats; do
        check "depends on $dep" grep -q "$dep" <<<"$depends"
    done
    suggests=$(dpkg-deb -f "$deb" Suggests)
    for sf in fluid-soundfont-gm timgm6mb-soundfont; do
        check "suggests $sf" grep -qw "$sf" <<<"$suggests"
    done
    check "the description has more than its summary" test "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 2
    dpkg-deb -x "$deb" "$work/root"
    check "the package holds the desktop entry" desktop-file-validate "$work/root/usr/share/applications/vornu.desktop"
    version=$(dpkg-deb -f "$deb" Version)
    zcat "$work/root/usr/share/doc/vornu/changelog.gz" >"$work/changelog"
    check "the changelog's last entry is version $version" \
        test "$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>/dev/null)" = "$version"

    # Run from another directory, with no options: the installed default patch set.
    mkdir "$work/elsewhere" && cd "$work/elsewhere"
    "$work/root/usr/bin/vornu-render" "$song" -o song.wav 2>err.txt
    check "the packaged vornu-render renders from another directory" test $? -eq 0
    peak=$(sox song.wav -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')
    check "with sound (peak $peak)" awk -v p="$peak" 'BEGIN { exit !(p + 0 > 0.1) }'
    check "and no missing patch" test -z "$(grep 'ERROR OPENING FILE' err.txt)"
    # The set it used is the packaged one, beside the executable: a mark put into that
    # copy shows up in what the render reports.
    printf '[Drum]\n35=/nonexistent/packaged-mark\n' >>"$work/root/usr/share/vornu/freepats-default.ini"
    "$work/root/usr/bin/vornu-render" --info "$song" >info.txt 2>/dev/null
    check "the default patch set is the one beside the executable" grep -q 'packaged-mark' info.txt
fi

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
