// The event loop, which plays songs through its timer (ui/playback.h) and acts on the
// stop and end signals; the window's idle look and its look with no song.
#pragma once

namespace vornu {

// Waits for events, timers and signals and runs their callbacks for ever; after each
// wake-up, outside every callback, AfterEachWait.
[[noreturn]] void RunEventLoop();

// What the loop does once the events of a wake-up have been handled: acts on the signals
// (ActOnSignals) and releases the computer-keyboard keys let go in another window.
void AfterEachWait();

// What the signal handlers asked for, done by the loop: SIGTERM or SIGHUP end the program
// (EndAfterSignal); an interrupt (SIGINT) stops a playing song as Stop does (while idle
// it closes the port and the raw file and shows the idle controls all the same) and ends
// the computer-keyboard mode. Clears the stop flag.
void ActOnSignals();
// After SIGTERM or SIGHUP: closes every port and the raw file and ends the process with
// status 0.
[[noreturn]] void EndAfterSignal();

// The tempo, transpose and channel transpose sliders and their captions: the active twins
// (usable, no song playing) or the inactive ones (a song plays).
void ShowSongSliders(int usable);

// The window's idle look after playback (Play released and usable, Stop grayed, the
// tempo, transpose and load controls back); the hook cur_hooks().restore_idle_controls.
void RestoreIdleControls();

// The window with no song loaded: everything that needs a song grayed, the times zero.
void SetUpNoSongLook();

// The same look after a load that left no song, without touching what the user has set
// (the switches, the dial, the polyphony counter, the sliders): the controls and displays
// that need a song grayed, the Map buttons grayed, the times zero, every key idle.
void ShowNoSongLook();

}  // namespace vornu
