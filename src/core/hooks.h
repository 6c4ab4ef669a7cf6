// What the engine tells the user interface. Each hook is a plain function pointer with
// a no-op default; the window installs its own at start-up. vornu-render and the engine
// tests run with the defaults (or install their own to observe the engine).
#pragma once

namespace vornu::hooks {

// Song input.
extern void (*show_map_button)(int channel);       // a note-on was read on this channel (0..15)
extern void (*clear_info_lines)();                 // a new song read starts: empty the information list
extern void (*add_info_line)(const char* line);    // one "@C%d %d____%s" line of the information list
extern void (*freeze_song_forms)();                // bracket the read: freeze/unfreeze the main and info forms
extern void (*unfreeze_song_forms)();

// A fatal condition: the player shows a message box with the three lines and ends the
// process with status 1. With the default (no-op) hook the engine gives up the work at
// hand and returns a failure instead, so callers must handle the return.
extern void (*fatal)(const char* title, const char* text, const char* third);

// Instrument bank: one line of the General MIDI instrument browser, in program order.
extern void (*add_program_name)(const char* name);

// Mixer.
extern void (*set_key_color)(int key_index, int color);   // both colours of key[key_index]
extern void (*show_playing_time)(const char* text);       // label of keyboard_playing_time_on
extern void (*check_forms)();                             // let the toolkit run pending callbacks
extern void (*restore_idle_controls)();                   // the window's look after playback ends

}  // namespace vornu::hooks
