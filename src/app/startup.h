// Start-up of the player: banner, options, forms, the audio port, preferences, the
// window's look for no loaded song, the play list, the stop signal.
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

// The song named on the command line (empty: none); StartUp loads it.
extern std::string command_line_song;

// Start-up pieces, callable on their own (tests).
void PrintBanner();
void ParseArguments(int argc, char** argv);
// Names in the directory that the start-up play list shows, in directory order: at least
// three characters, ending in "mid", "MID" or "cfg". False if the directory cannot be read.
bool ScanStartUpPlaylist(const char* directory, std::vector<std::string>* names);
bool IsStartUpPlaylistName(const char* name);

}  // namespace vornu
