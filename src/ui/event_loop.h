// The event loop and the recovery that runs when a stop has been raised, outside every
// callback; the window's idle look that playback took away and the recovery gives back.
#pragma once

namespace vornu {

// Waits for events and runs callbacks for ever; after each wake-up a raised stop is
// recovered from here, outside every callback.
[[noreturn]] void RunEventLoop();

// The recovery after a stop: moves the position back to what was heard, closes the audio
// port and the raw output file, gives the controls back that playing took away, returns
// every key to idle, shows the playing time of the position the song stands at, and
// clears the stop.
void RecoverFromStop();
// After SIGTERM or SIGHUP and the recovery: closes every port and the raw file and ends
// the process with status 0.
[[noreturn]] void EndAfterSignal();

// The tempo, transpose and channel transpose sliders and their captions: the active twins
// (usable, no song playing) or the inactive ones (a song plays).
void ShowSongSliders(int usable);

// The window's idle look after playback (Play released and usable, Stop grayed, the
// tempo, transpose and load controls back).
void RestoreIdleControls();

// The window with no song loaded: everything that needs a song grayed, the times zero.
void SetUpNoSongLook();

// The same look after a load that left no song, without touching what the user has set
// (the switches, the dial, the polyphony counter, the sliders): the controls and displays
// that need a song grayed, the Map buttons grayed, the times zero, every key idle.
void ShowNoSongLook();

}  // namespace vornu
