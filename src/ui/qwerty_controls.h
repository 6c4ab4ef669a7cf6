// The window side of the computer-keyboard synthesizer: the "qwerty" button, the letter
// rows and their invisible buttons, and the key events of the main window.
#pragma once

namespace vornu {

// 1 while the mode runs: from the "qwerty" button's press, the event loop's timer takes
// the keys from the window and feeds the mode's port, until the mode ends.
extern int qwerty_mode_running_flag;

// Ends a running mode at once: its port closes, the keys are no longer queued, the letter
// rows hide and the button is released. Returns 1 when the mode was running.
int EndQwertyMode();

// One run of the mode's timer: the queued keys, then the passes of the sounding notes
// while the port has room for them (without a port, as the clock allows). Returns the
// seconds after which the next run is due, or a negative value when the mode does not run.
// The timer calls it; tests call it in its place.
double QwertyModeTick();

// While the mode runs, a key let go in another window is released, so that its note does
// not sound on for ever (the window never saw the release). The event loop calls it after
// the events of each wake-up have been handled: a release still on its way would
// otherwise be queued twice.
void ReleaseLostQwertyKeys();

// Shows the letter rows of one section (0..3) and hides the others; -1 hides them all.
void ShowQwertySection(int section);

// The mode's own port closed and its flag cleared at once (the process is ending).
void CloseQwertyModeForExit();

}  // namespace vornu
