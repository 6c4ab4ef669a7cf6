# Finding and clicking the player's own forms, for window tests that open more than the
# main window. Sourced after the test has set $pid to the player's process.

# The visible window of the player with exactly this title (a search by name may also
# return the main window); empty after 30 s without one.
wait_window() {   # title
    local w
    for _ in $(seq 60); do
        for w in $(xdotool search --onlyvisible --pid "$pid" --name "$1" 2>/dev/null); do
            [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; return; }
        done
        sleep 0.5
    done
}
# The visible window of the player with exactly this title right now, or nothing.
window_now() {   # title
    local w
    for w in $(xdotool search --onlyvisible --pid "$pid" --name "$1" 2>/dev/null); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; return; }
    done
}
# Without a window manager a new form may open under the main window: raise it first.
click() { xdotool windowraise "$1"; xdotool mousemove --window "$1" $2 $3 click 1; sleep 0.4; }
