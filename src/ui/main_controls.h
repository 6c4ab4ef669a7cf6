// Callbacks of the main window's own controls (those of the dialogs are in dialogs.h).
#pragma once
#include "player/transport.h"   // the song position these controls move, and the heard position
#include "ui/forms.h"

namespace vornu {

void keyboard_play_callback(FL_OBJECT* obj, long arg);
// The steps of Play before the mixer runs: the playing look, the notes back to their
// loaded state after an earlier play, every key idle. The play list plays through it too.
void PrepareToPlay();
void keyboard_stop_callback(FL_OBJECT* obj, long arg);
void keyboard_load_callback(FL_OBJECT* obj, long arg);
void keyboard_tempo_callback(FL_OBJECT* obj, long arg);
void keyboard_volume_callback(FL_OBJECT* obj, long arg);
void keyboard_max_polyphony_callback(FL_OBJECT* obj, long arg);
void keyboard_exit_callback(FL_OBJECT* obj, long arg);
void keyboard_channel_callback(FL_OBJECT* obj, long channel);   // channel 1..16
void keyboard_sync_callback(FL_OBJECT* obj, long arg);
void keyboard_mute_callback(FL_OBJECT* obj, long arg);
void keyboard_filter_callback(FL_OBJECT* obj, long arg);
void keyboard_trace_callback(FL_OBJECT* obj, long arg);
void keyboard_stereo_callback(FL_OBJECT* obj, long arg);
void keyboard_on_callback(FL_OBJECT* obj, long arg);
void keyboard_set_time_left_callback(FL_OBJECT* obj, long fast);    // 1: "@<<", 0: "@<"
void keyboard_set_time_right_callback(FL_OBJECT* obj, long fast);   // 1: "@>>", 0: "@>"

// The computer-keyboard synthesizer's button and the letter rows' invisible buttons.
void qwerty_callback(FL_OBJECT* obj, long arg);
void white_key_letters_button_callback(FL_OBJECT* obj, long section);
void black_key_letters_button_callback(FL_OBJECT* obj, long section);

}  // namespace vornu
