// Controls that open a file selector while a song plays. The selector waits in the
// toolkit's loop; run from inside the mixer's poll it would starve the audio and leave
// Stop without effect. Such a control stops the song first (the loaders' rule) and runs
// again after the stop recovery; where the selector changed nothing the song depends on
// (cancelled, or Write cfg), the song then plays on from where it was heard.
#pragma once
#include "ui/forms.h"

namespace vornu {

// Called first by such a callback. While a song plays it stops it, keeps the callback for
// the event loop to call again after the recovery, remembers whether Play's own playback
// was stopped, and returns 1: the callback returns at once. Otherwise 0.
int DeferSelectorWhilePlaying(FL_CALLBACKPTR callback, FL_OBJECT* obj, long arg);

// Called by such a callback when its work is done: when its earlier run stopped Play's
// playback and `song_unchanged`, Play is pressed again (the song goes on from where the
// stop left it). Forgets the stopped playback either way.
void PlayOnAfterSelector(bool song_unchanged);

}  // namespace vornu
