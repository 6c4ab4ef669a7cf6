# The set-up every window test shares; sourced by the test scripts.
#   need_window_tools TOOL...   skip (status 77) without a display or without one of TOOL
#   need_file PATH WHAT         skip when PATH (a song, the patches) is not installed
#   make_play_dir [LINE...]     a play directory in $work with freepats, its patch-set file
#                               and a vornu.preferences naming it (plus LINEs), entered
#   fail MESSAGE                print MESSAGE and the player's stderr, keep the screenshots
#                               in $shots when set, end with status 1
# $work is removed and a player left running ($pid) is killed when the test ends.

need_window_tools() {
    [ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: skipped (run under xvfb-run)"; exit 77; }
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: skipped"; exit 77; }
    done
}

need_file() {
    [ -e "$1" ] || { echo "$2 missing: skipped"; exit 77; }
}

# Leaks inside the toolkit's libraries are not ours to report at Exit.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
raw=/tmp/vornu_out.raw
work=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    [ -f "$work/err" ] && sed 's/^/  stderr: /' "$work/err" | head -20
    [ -n "${shots:-}" ] && cp "$work"/*.png "$shots"/ 2>/dev/null
    exit 1
}

make_play_dir() {
    cd "$work" || exit 1
    ln -s /usr/share/midi/freepats freepats
    cp "$src/data/freepats.ini" .
    { echo 'ini_file: freepats.ini'; local line; for line in "$@"; do echo "$line"; done; } > vornu.preferences
}
