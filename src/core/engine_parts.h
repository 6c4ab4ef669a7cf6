// The state a call into the engine works on. Every engine keeps its state in plain
// structs, one per module (settings, song, event list, bank, mixer, effects, output);
// the engine's own functions reach them through the engine bound to the calling thread.
// An engine binds itself for the length of each call made into it (engine_binding), so
// engines on different threads never see each other's state.
#pragma once

namespace vornu {

struct settings_state;
struct midi_reader_state;
struct song_state;
struct event_list_state;
struct bank_state;
struct mixer_state;
struct effects_state;
struct output_state;
struct qwerty_state;
struct engine_hooks;
struct view_state;

struct engine_parts {
    settings_state* settings;
    midi_reader_state* reader;
    song_state* song;
    event_list_state* events;
    bank_state* bank;
    mixer_state* mixer;
    effects_state* effects;
    output_state* output;
    qwerty_state* qwerty;
    engine_hooks* hooks;
    view_state* views;
};

// The parts of the engine bound to this thread (all null when none is). A plain
// thread-local, initialised with zeros, so that reaching it is one load from the thread's
// own block. The initial-exec model keeps that one load in the shared library too (the
// library is loaded with the program, not opened later).
extern __thread engine_parts bound_parts __attribute__((tls_model("initial-exec")));

}  // namespace vornu
