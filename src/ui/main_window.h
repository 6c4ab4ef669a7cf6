// The main window vornu_keyboard_form: its objects, the on-screen keyboard and the key and
// time display helpers.
#pragma once
#include "ui/forms.h"

namespace vornu {

extern FL_FORM* vornu_keyboard_form;

// On-screen keyboard: key[i] is the note display of piano key i (0 = A0 .. 87 = C8),
// ik[i] the body of the i-th white key from the left.
extern FL_OBJECT* key[88];
extern FL_OBJECT* ik[52];
extern FL_OBJECT* qwerty_synth_white_letters[4];
extern FL_OBJECT* qwerty_synth_black_letters[4];
extern FL_OBJECT* white_key_letters_button[4];
extern FL_OBJECT* black_key_letters_button[4];

// Channel strip.
extern FL_OBJECT* channel_light_on;
extern FL_OBJECT* channel_light_off;
extern FL_OBJECT* keyboard_channel_button[16];
extern FL_OBJECT* keyboard_map_button[16];
extern FL_OBJECT* keyboard_map_button_grayed[16];
extern FL_OBJECT* qwerty_button;
extern FL_OBJECT* register_button;
extern FL_OBJECT* keybaord_help_button;
extern FL_OBJECT* keyboard_exit_button;

// Transport box.
extern FL_OBJECT* keyboard_volume_dial_on;
extern FL_OBJECT* keyboard_volume_dial_off;
extern FL_OBJECT* keyboard_zero_on;
extern FL_OBJECT* keyboard_zero_off;
extern FL_OBJECT* keyboard_nine_on;
extern FL_OBJECT* keyboard_nine_off;
extern FL_OBJECT* keyboard_play_button;
extern FL_OBJECT* keyboard_play_button_grayed;
extern FL_OBJECT* keyboard_on_button;
extern FL_OBJECT* keyboard_stop_button;
extern FL_OBJECT* keyboard_stop_button_grayed;
extern FL_OBJECT* keyboard_load_button;
extern FL_OBJECT* keyboard_load_button_grayed;
extern FL_OBJECT* keyboard_tempo_button;
extern FL_OBJECT* keyboard_tempo_button_grayed;
extern FL_OBJECT* keyboard_file_button;
extern FL_OBJECT* keyboard_file_button_grayed;
extern FL_OBJECT* sound_button;
extern FL_OBJECT* keyboard_info_button;
extern FL_OBJECT* keyboard_info_button_grayed;

// Name box.
extern FL_OBJECT* keyboard_vornu_name_on;
extern FL_OBJECT* keyboard_vornu_name_off;
extern FL_OBJECT* keyboard_vornu_line1_on;
extern FL_OBJECT* keyboard_vornu_line2_on;
extern FL_OBJECT* keyboard_vornu_line1_off;
extern FL_OBJECT* keyboard_vornu_line2_off;

// Time and options box.
extern FL_OBJECT* keyboard_playing_time_text_on;
extern FL_OBJECT* keyboard_playing_time_text_off;
extern FL_OBJECT* keyboard_total_time_text_on;
extern FL_OBJECT* keyboard_total_time_text_off;
extern FL_OBJECT* keyboard_playing_time_on;
extern FL_OBJECT* keyboard_playing_time_off;
extern FL_OBJECT* keyboard_total_time_on;
extern FL_OBJECT* keyboard_total_time_off;
extern FL_OBJECT* keyboard_min_sec1_on;
extern FL_OBJECT* keyboard_min_sec1_off;
extern FL_OBJECT* keyboard_min_sec2_on;
extern FL_OBJECT* keyboard_min_sec2_off;
extern FL_OBJECT* keyboard_set_time_left;    // "@<"
extern FL_OBJECT* keyboard_set_time_right;   // "@>"
extern FL_OBJECT* keyboard_set_time_left_fast;    // "@<<"
extern FL_OBJECT* keyboard_set_time_right_fast;   // "@>>"
extern FL_OBJECT* keyboard_mute_button;
extern FL_OBJECT* keyboard_sync_button;
extern FL_OBJECT* keyboard_trace_button;
extern FL_OBJECT* keyboard_filter_button;
extern FL_OBJECT* keyboard_stereo_button;
extern FL_OBJECT* keyboard_max_polyphony_counter_on;
extern FL_OBJECT* keyboard_max_polyphony_counter_off;

// Builds the main window (hidden) and stores every object in its global.
void create_form_vornu_keyboard_form();

// Key display.
void SetKeyColor(int key_index, int color);   // both colours of key[key_index]
void SetAllKeysIdle();                        // every key to its idle colour (a trace ends)

// Time display: the label of keyboard_total_time_on / keyboard_playing_time_on.
void ShowTotalTime(unsigned steps);     // total time of a song of this many steps (uses tempo)
void ShowPlayingTime(unsigned steps);   // the playing position

// The display twins of the On switch: name, lines and channel strip, _on or _off looks.
void ShowOnLook(int on);

// Shows one of a pair of twins and hides the other (show_first: first shown).
void ShowTwin(FL_OBJECT* first, FL_OBJECT* second, int show_first);

}  // namespace vornu
