// The engine: everything a song needs, in one object that its user creates and destroys.
// Its parts keep the system's own names as field names (settings.sample_rate,
// song.division, bank.instrument_defs, mixer.cur_event_ptr, ...). The engine's functions
// work on the engine bound to the calling thread: bind one with engine_binding for the
// length of the calls made into it. Several engines may live in one process and render on
// different threads at once.
#pragma once
#include <memory>

#include "core/engine_parts.h"
#include "core/hooks.h"
#include "core/settings.h"
#include "player/song_view.h"
#include "instruments/instruments.h"
#include "song/event_list.h"
#include "song/midifile.h"
#include "song/tables.h"
#include "synth/audio_out.h"
#include "synth/effects.h"
#include "synth/mixer.h"
#include "synth/qwerty.h"

namespace vornu {

struct engine {
    settings_state settings;
    midi_reader_state reader;
    song_state song;
    event_list_state events;
    bank_state bank;
    mixer_state mixer;
    effects_state effects;
    output_state output;
    qwerty_state qwerty;
    engine_hooks hooks;
    view_state views;

    engine();
    engine(const engine&) = delete;
    engine& operator=(const engine&) = delete;
    ~engine();

    engine_parts parts();
};

// Binds an engine to the calling thread while it lives, and puts back what was bound
// before (bindings nest). An engine is used by one thread at a time.
class engine_binding {
public:
    explicit engine_binding(engine& e);
    ~engine_binding();
    engine_binding(const engine_binding&) = delete;
    engine_binding& operator=(const engine_binding&) = delete;

private:
    engine_parts saved_;
};

// Puts a part of an engine (engine::mixer, cur_settings(), ...) back to how a fresh
// engine has it.
template <class Part>
void renew(Part& part) {
    std::destroy_at(&part);
    std::construct_at(&part);
}

// A fresh engine, made and bound to the calling thread while this lives.
class scoped_engine {
public:
    scoped_engine() : engine_(std::make_unique<engine>()), binding_(*engine_) {}
    engine& get() { return *engine_; }

private:
    std::unique_ptr<engine> engine_;
    engine_binding binding_;
};

}  // namespace vornu
