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

// A condition that makes the engine give up the work at hand (a broken song, no memory):
// the hook is told the three lines of its message and returns; the engine then returns a
// failure, and its caller decides what follows. The window shows the message once the
// load has returned and goes on; vornu-render reports it and fails.
extern void (*fatal)(const char* title, const char* text, const char* third);

// Instrument bank: one line of the General MIDI instrument browser, in program order.
extern void (*add_program_name)(const char* name);

// Mixer.
extern void (*set_key_color)(int key_index, int color);   // both colours of key[key_index]
extern void (*show_playing_time)(const char* text);       // label of keyboard_playing_time_on
extern void (*check_forms)();                             // let the toolkit run pending callbacks
extern void (*restore_idle_controls)();                   // the window's look after playback ends

}  // namespace vornu::hooks
