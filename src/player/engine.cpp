// The engine object: its parts, and binding them to a thread.
#include "player/engine.h"

namespace vornu {

engine::engine() {
    // The loader leaves a note that sounds in the mixer where it is in its wave.
    bank.note_is_sounding = MixerHoldsNote;
}

engine::~engine() {
    // A port or raw file left open goes with the engine.
    engine_binding bound(*this);
    if (output.audio_port) CloseAudio();
    if (output.qwerty_audio_port) CloseQWERTYAudio();
    if (output.fp_out_raw) CloseRawOutput();
}

engine_parts engine::parts() {
    return engine_parts{&settings, &reader, &song, &events, &bank, &mixer, &effects, &output, &qwerty, &hooks, &views};
}

engine_binding::engine_binding(engine& e) : saved_(bound_parts) { bound_parts = e.parts(); }

engine_binding::~engine_binding() { bound_parts = saved_; }

}  // namespace vornu
