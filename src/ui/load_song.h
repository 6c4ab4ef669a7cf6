// The window's side of loading a song: what the player's load sequence shows (the Map
// buttons, the "WAIT..." form, the song-loaded look, the channel map and the total time),
// and the messages about songs that could not be read.
#pragma once
#include <cstdio>
#include <string>

#include "player/player.h"
#include "ui/forms.h"

namespace vornu {

// Nonzero while a load sequence runs (its file selector included). Play and a second load are
// refused meanwhile: the selector waits in the toolkit's loop, where any callback can run.
extern int song_load_running_flag;

// Installs the window's part of the load sequence (the Map buttons, the "WAIT..." form,
// the song-loaded look or the no-song look, the channel map) as the player's hooks, and
// the window's fatal hook, which keeps the lines of what the engine gave up on for the
// message the window shows once the load has returned.
void InstallLoadSongHooks();

// The window's look with a song loaded (the last step of every load), and its total time.
void ShowSongLoadedLook();
void ShowSongTotalTime();

// A song file the reader refused. The read freed the song before it, so the window has
// taken its no-song look already (the settings stay as they were); these say which file
// and why. The message box: the read error's lines ("Error", "Error while reading midi
// file", " ") and a fourth with the file's name and the reader's reason. Shown once the
// main window is no longer frozen, so that the no-song look is what the box stands over.
void ShowBrokenSong(const std::string& path, const std::string& reason);
// Loads a song named outside the file selector (the command line, a dropped file) as
// Load mid loads a chosen one. A file that does not open leaves the song loaded before and
// says so on standard error ("vornu: cannot open PATH"); a broken one is shown with
// ShowBrokenSong. Returns 1 when the song loaded.
int LoadNamedSong(const std::string& path);
// The same as one line on standard output, for the play list: it goes on by itself with
// its next line, as it does after a line whose file cannot be opened.
void PrintBrokenSong(const std::string& path, const std::string& reason);

}  // namespace vornu
