// Every test runs on an engine of its own, made fresh before it starts and bound to the
// test's thread (engine_test_main.cpp). A test that needs one part of the engine as a
// fresh engine has it in the middle of its run renews that part.
#pragma once
#include <memory>

#include "player/engine.h"

namespace vornu::test {

using vornu::renew;

// The song and its playback list, as a fresh engine has them.
inline void renew_song() {
    renew(cur_song());
    renew(cur_events());
}

// The instrument bank as a fresh engine has it (the loader asking the mixer which notes
// sound).
inline void renew_bank() {
    renew(cur_bank());
    cur_bank().note_is_sounding = MixerHoldsNote;
}

using vornu::scoped_engine;

}  // namespace vornu::test
