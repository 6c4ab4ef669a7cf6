// The window side of the computer-keyboard synthesizer: the "qwerty" button, the letter
// rows and their invisible buttons, and the key events of the main window.
#pragma once

namespace vornu {

// 1 while the mode's loop runs inside the "qwerty" button's callback.
extern int qwerty_mode_running_flag;

// Asks a running mode to end: its loop returns at its next pass, closing its port.
// Returns 1 when the mode was running.
int EndQwertyMode();

// Shows the letter rows of one section (0..3) and hides the others; -1 hides them all.
void ShowQwertySection(int section);

// The mode's own port closed and its flag cleared at once (the process is ending).
void CloseQwertyModeForExit();

}  // namespace vornu
