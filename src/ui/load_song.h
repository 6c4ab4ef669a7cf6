// Loading a song into the player: the sequence that runs once a song file is open (channel
// reset, "WAIT..." form, read, rewind, tempo and transpose back to normal, channel 10
// drums, instruments, the window's song-loaded look, total time), shared by Load mid, the
// song named on the command line, Load cfg and the play list; and the one rule for a load
// asked for while a song plays.
#pragma once
#include <cstdio>

#include "ui/forms.h"

namespace vornu {

// 1 while a load sequence runs (its file selector included). Play and a second load are
// refused meanwhile: the selector waits in the toolkit's loop, where any callback can run.
extern int song_load_running_flag;

// Loads the song of a file opened for reading; the read closes the file. path, when not
// null, becomes current_midi_file_name (callers that set the name earlier pass null).
// reload_drums clears every loaded_percussion flag before the instruments are loaded, so
// that each drum patch is read again (the configuration-file loader does this).
// Returns 1, or 0 when the file was broken and the fatal hook returned (only where a
// test installs such a hook); the position then stands at the start of what was read.
int LoadSongFromOpenFile(FILE* file, const char* path, int reload_drums = 0);

// Keeps path as current_midi_file_name, opens it and loads it. A file that cannot be
// opened leaves the song loaded before in place; returns 0 then.
int LoadSongFromPath(const char* path);

// Replaces current_midi_file_name with a heap copy of path (null: no name).
void SetCurrentMidiFileName(const char* path);

// The loaders' rule while a song plays: callbacks run nested inside the mixer, and a load
// frees the list the mixer walks. So a loader's callback calls this first: while the mixer
// runs it stops the song (the same stop as the Stop button), keeps the callback and
// returns 1, and the callback returns at once; the event loop calls the kept callback
// again after the stop recovery, with nothing playing. A stop raised and not yet
// recovered from is treated the same way, and so is the computer-keyboard mode, whose
// loop also runs callbacks nested: it is ended, and the kept callback runs once its loop
// has returned. Otherwise it returns 0.
int DeferLoadWhilePlaying(FL_CALLBACKPTR callback, FL_OBJECT* obj, long arg);

// Runs a kept loader callback, if any, once no song plays, no stop waits for recovery and
// the computer-keyboard mode's loop has returned.
void RunDeferredLoad();
// 1 while a loader callback waits for the stop recovery.
int DeferredLoadPending();
// Forgets a kept loader callback (tests).
void ForgetDeferredLoad();

// The window's look with a song loaded (the last step of every load), and its total time.
void ShowSongLoadedLook();
void ShowSongTotalTime();

}  // namespace vornu
