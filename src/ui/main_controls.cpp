// Callbacks of the main window's controls. Only Stop and Exit act so far; the others are
// wired to their objects and take their behaviour with the window controls' work.
#include "ui/main_controls.h"

#include <cstdlib>

#include "app/stop.h"
#include "ui/main_window.h"

namespace vornu {

// Stop raises the stop signal; the event loop's recovery restores the window.
void keyboard_stop_callback(FL_OBJECT*, long) { RequestStop(); }

// Exit ends the process at once, without stopping a playing song first.
void keyboard_exit_callback(FL_OBJECT*, long) {
    fl_hide_form(vornu_keyboard_form);
    std::exit(0);
}

// Not yet implemented: these controls do nothing until the window controls land.
void keyboard_play_callback(FL_OBJECT*, long) {}
void keyboard_load_callback(FL_OBJECT*, long) {}
void keyboard_tempo_callback(FL_OBJECT*, long) {}
void keyboard_volume_callback(FL_OBJECT*, long) {}
void keyboard_max_polyphony_callback(FL_OBJECT*, long) {}
void keyboard_channel_callback(FL_OBJECT*, long) {}
void keyboard_sync_callback(FL_OBJECT*, long) {}
void keyboard_mute_callback(FL_OBJECT*, long) {}
void keyboard_filter_callback(FL_OBJECT*, long) {}
void keyboard_trace_callback(FL_OBJECT*, long) {}
void keyboard_stereo_callback(FL_OBJECT*, long) {}
void keyboard_on_callback(FL_OBJECT*, long) {}
void keyboard_set_time_left_callback(FL_OBJECT*, long) {}
void keyboard_set_time_right_callback(FL_OBJECT*, long) {}
void qwerty_callback(FL_OBJECT*, long) {}
void white_key_letters_button_callback(FL_OBJECT*, long) {}
void black_key_letters_button_callback(FL_OBJECT*, long) {}

}  // namespace vornu
