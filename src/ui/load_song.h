// The window's side of loading a song: what the player's load sequence shows (the Map
// buttons, the "WAIT..." form, the song-loaded look, the channel map and the total time),
// and the one rule for a load asked for while a song plays.
#pragma once
#include <cstdio>

#include "player/player.h"
#include "ui/forms.h"

namespace vornu {

// Nonzero while a load sequence runs (its file selector included). Play and a second load are
// refused meanwhile: the selector waits in the toolkit's loop, where any callback can run.
extern int song_load_running_flag;

// Installs the window's part of the load sequence (the Map buttons, the "WAIT..." form,
// the song-loaded look, the channel map) as the player's hooks.
void InstallLoadSongHooks();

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
