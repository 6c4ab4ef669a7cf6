// Dialogs that stop the song first. Their file selector (or the rate buttons' retiming)
// must not run under a playing mixer: run from inside the mixer's poll it would starve
// the audio and leave Stop without effect. So such a control stops the song (the loaders'
// rule) and runs again after the stop recovery. One rule for all of them: where the
// choice changed nothing the song depends on (cancelled, a file that does not open, a
// configuration file written, a new output rate), what was playing goes on from where it
// was heard: Play's song, or the play list at the line it was playing, then its next
// lines. A choice that changed the song or its instruments leaves it stopped for the
// user's Play.
#pragma once
#include "ui/forms.h"

namespace vornu {

// Called first by such a callback. While a song plays it stops it, keeps the callback for
// the event loop to call again after the recovery, remembers what was playing (Play's
// song or the play list's line), and returns 1: the callback returns at once. Otherwise
// 0; what was remembered then counts only for the run the event loop makes of the kept
// callback.
int DeferSelectorWhilePlaying(FL_CALLBACKPTR callback, FL_OBJECT* obj, long arg);

// Called by such a callback when its work is done: when its earlier run stopped a song
// and `song_unchanged`, that song plays on (Play pressed again, or the play list resumed at
// its line). Forgets the stopped playback either way.
void PlayOnAfterSelector(bool song_unchanged);

}  // namespace vornu
