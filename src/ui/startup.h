// Start-up of the player: banner, options, forms, preferences, the window's look for no
// loaded song, the play list, the stop signal; then the event loop and the recovery that
// runs when a stop has been raised.
#pragma once
#include <string>
#include <vector>

namespace vornu {

constexpr const char* PREFERENCES_FILE = "vornu.preferences";

enum StartUpResult {
    STARTUP_READY = 0,          // the window is up; run the event loop
    STARTUP_NO_DISPLAY = 1,     // no display could be opened (message printed); exit 1
    STARTUP_NO_DIRECTORY = 2,   // the working directory could not be read; exit 0
};

// Everything before the event loop.
StartUpResult StartUp(int argc, char** argv);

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

// The song named on the command line (empty: none); StartUp loads it.
extern std::string command_line_song;

// Start-up pieces, callable on their own (tests).
void PrintBanner();
void ParseArguments(int argc, char** argv);
void SetUpNoSongLook();
// Names in the directory that the start-up play list shows, in directory order: at least
// three characters, ending in "mid", "MID" or "cfg". False if the directory cannot be read.
bool ScanStartUpPlaylist(const char* directory, std::vector<std::string>* names);
bool IsStartUpPlaylistName(const char* name);

}  // namespace vornu
