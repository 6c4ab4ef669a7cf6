// What the engine tells its user: one table of plain function pointers per engine, each
// with a default, that the user fills in for its engine (the window at start-up; the
// library's vornu::Engine with its own). vornu-render and the engine tests run with the
// defaults, or install their own to observe the engine. A hook that needs to find its
// caller's own state reads `user`, which the engine never touches.
#pragma once
#include "core/engine_parts.h"

namespace vornu {

namespace hook_defaults {
void no_channel(int);
void nothing();
void no_text(const char*);
void no_fatal(const char*, const char*, const char*);
void no_key(int, int);
void no_index(int);
void print_line(const char* line);
}  // namespace hook_defaults

struct engine_hooks {
    void* user = nullptr;

    // Song input.
    void (*show_map_button)(int channel) = hook_defaults::no_channel;   // a note-on was read on this channel (0..15)
    void (*clear_info_lines)() = hook_defaults::nothing;   // a new song read starts: empty the information list
    void (*add_info_line)(const char* line) = hook_defaults::no_text;   // one "@C%d %d____%s" line of the information list
    // Bracket the read: freeze/unfreeze the main and info forms.
    void (*freeze_song_forms)() = hook_defaults::nothing;
    void (*unfreeze_song_forms)() = hook_defaults::nothing;

    // A condition that makes the engine give up the work at hand (a broken song, no
    // memory): the hook is told the three lines of its message and returns; the engine
    // then returns a failure, and its caller decides what follows. The window shows the
    // message once the load has returned and goes on; vornu-render reports it and fails.
    void (*fatal)(const char* title, const char* text, const char* third) = hook_defaults::no_fatal;

    // A line the engine tells its user: a patch that is not a patch, a port that did not
    // open, a key of the computer keyboard. The default writes it to standard output.
    void (*message)(const char* line) = hook_defaults::print_line;

    // Instrument bank: one line of the General MIDI instrument browser, in program order.
    void (*add_program_name)(const char* name) = hook_defaults::no_text;

    // Mixer.
    void (*set_key_color)(int key_index, int color) = hook_defaults::no_key;   // both colours of key[key_index]
    void (*show_playing_time)(const char* text) = hook_defaults::no_text;      // label of keyboard_playing_time_on
    void (*check_forms)() = hook_defaults::nothing;             // let the toolkit run pending callbacks
    void (*restore_idle_controls)() = hook_defaults::nothing;   // the window's look after playback ends

    // The load sequence.
    void (*song_load_starts)() = hook_defaults::nothing;       // channels reset: Map buttons back, "WAIT..." shown
    void (*song_load_ends)(int loaded) = hook_defaults::no_index;   // "WAIT..." hidden; with 1 the song-loaded look
    void (*tracks_configured)() = hook_defaults::nothing;      // a track section changed programs or percussion

    // The preferences file: the window brings its controls in line with what it set.
    void (*prefs_sample_rate_button)(int index) = hook_defaults::no_index;   // press rate button index (0..5), release 0
    void (*prefs_reverb_button)(int value) = hook_defaults::no_index;
    void (*prefs_spatialize_button)(int value) = hook_defaults::no_index;
};

inline engine_hooks& cur_hooks() { return *bound_parts.hooks; }

}  // namespace vornu
