// The main window vornu_keyboard_form: the 88-key keyboard along the bottom, the channel
// strip, the transport box, the name box and the time and options box; the key and time
// display helpers the mixer and the controls use.
#include "ui/main_window.h"

#include <initializer_list>

#include "core/keys.h"
#include "core/settings.h"
#include "core/time_text.h"
#include "ui/dialogs.h"
#include "ui/main_controls.h"

namespace vornu {

// Null until create_form_vornu_keyboard_form runs; keyboard_info_callback and
// keyboard_help_callback test it before freezing, while the load and control code freezes it
// unchecked, so the form must exist before those run.
FL_FORM* vornu_keyboard_form = nullptr;

// One note display per piano key, indexed 0 to 87 in black_white's order: for a white key a small
// button inside the lower end of its ik body, for a black key the black key itself. SetKeyColor
// recolours these.
FL_OBJECT* key[88];
// The 52 white key bodies, added before the note displays and black keys that lie over them.
FL_OBJECT* ik[52];
// Four sections, index 0 to 3; the hidden buttons over the letter rows call back with that index
// as their section.
FL_OBJECT* qwerty_synth_white_letters[4];
FL_OBJECT* qwerty_synth_black_letters[4];
FL_OBJECT* white_key_letters_button[4];
FL_OBJECT* black_key_letters_button[4];

// Two boxes over the same rectangle behind the channel buttons; ShowOnLook shows one and hides the
// other to match the On switch.
FL_OBJECT* channel_light_on;
FL_OBJECT* channel_light_off;
// Index ch holds channel ch+1; ShowSongLoadedLook sets them from keyboard_play_flags[ch].
FL_OBJECT* keyboard_channel_button[16];
// A live Map button and its grayed twin share one rectangle per channel; reset_channels hides the
// live ones and shows the grayed ones when a load starts.
FL_OBJECT* keyboard_map_button[16];
FL_OBJECT* keyboard_map_button_grayed[16];
FL_OBJECT* qwerty_button;
FL_OBJECT* register_button;
// The Help push button; its callback flips help_mode_flag, so its pressed state and help mode go
// together.
FL_OBJECT* keybaord_help_button;
FL_OBJECT* keyboard_exit_button;

// An _on object and its _off twin are built at the same place; ShowTwin shows one of the pair, and
// the _on dial is the one with a callback.
FL_OBJECT* keyboard_volume_dial_on;
FL_OBJECT* keyboard_volume_dial_off;
FL_OBJECT* keyboard_zero_on;
FL_OBJECT* keyboard_zero_off;
FL_OBJECT* keyboard_nine_on;
FL_OBJECT* keyboard_nine_off;
FL_OBJECT* keyboard_play_button;
FL_OBJECT* keyboard_play_button_grayed;
FL_OBJECT* keyboard_on_button;
FL_OBJECT* keyboard_stop_button;
FL_OBJECT* keyboard_stop_button_grayed;
FL_OBJECT* keyboard_load_button;
FL_OBJECT* keyboard_load_button_grayed;
FL_OBJECT* keyboard_tempo_button;
FL_OBJECT* keyboard_tempo_button_grayed;
FL_OBJECT* keyboard_file_button;
FL_OBJECT* keyboard_file_button_grayed;
FL_OBJECT* sound_button;
FL_OBJECT* keyboard_info_button;
FL_OBJECT* keyboard_info_button_grayed;

FL_OBJECT* keyboard_vornu_name_on;
FL_OBJECT* keyboard_vornu_name_off;
FL_OBJECT* keyboard_vornu_line1_on;
FL_OBJECT* keyboard_vornu_line2_on;
FL_OBJECT* keyboard_vornu_line1_off;
FL_OBJECT* keyboard_vornu_line2_off;

FL_OBJECT* keyboard_playing_time_text_on;
FL_OBJECT* keyboard_playing_time_text_off;
FL_OBJECT* keyboard_total_time_text_on;
FL_OBJECT* keyboard_total_time_text_off;
// ShowTotalTime and ShowPlayingTime relabel the _on time boxes; the _off boxes are built with the
// placeholder label.
FL_OBJECT* keyboard_playing_time_on;
FL_OBJECT* keyboard_playing_time_off;
FL_OBJECT* keyboard_total_time_on;
FL_OBJECT* keyboard_total_time_off;
FL_OBJECT* keyboard_min_sec1_on;
FL_OBJECT* keyboard_min_sec1_off;
FL_OBJECT* keyboard_min_sec2_on;
FL_OBJECT* keyboard_min_sec2_off;
FL_OBJECT* keyboard_set_time_left;
FL_OBJECT* keyboard_set_time_right;
FL_OBJECT* keyboard_set_time_left_fast;
FL_OBJECT* keyboard_set_time_right_fast;
FL_OBJECT* keyboard_mute_button;
FL_OBJECT* keyboard_sync_button;
FL_OBJECT* keyboard_trace_button;
FL_OBJECT* keyboard_filter_button;
FL_OBJECT* keyboard_stereo_button;
// The voice counter pair; keyboard_max_polyphony_callback reads the _on counter and truncates its
// value to an int.
FL_OBJECT* keyboard_max_polyphony_counter_on;
FL_OBJECT* keyboard_max_polyphony_counter_off;

namespace {

// Left edges of the 52 white keys; neighbours overlap by about a pixel.
constexpr float white_key_x[52] = {
    20.0f,  33.9f,  47.8f,  61.7f,  75.6f,  89.5f,  103.5f, 117.4f, 131.3f, 145.2f, 159.1f,
    173.0f, 186.9f, 200.8f, 214.7f, 228.6f, 242.6f, 256.5f, 270.4f, 284.3f, 298.2f, 312.1f,
    326.0f, 339.9f, 353.8f, 367.7f, 381.7f, 395.6f, 409.5f, 423.4f, 437.3f, 451.2f, 465.1f,
    479.0f, 492.9f, 506.8f, 520.8f, 534.7f, 548.6f, 562.5f, 576.4f, 590.3f, 604.2f, 618.1f,
    632.0f, 645.9f, 659.9f, 673.8f, 687.7f, 701.6f, 715.5f, 729.4f,
};
// A white key is 15.1 wide but the left edges step by about 13.9 (20.0 to 33.9), so neighbours
// overlap by about 1.2; the keys run from y 10 to 98.
constexpr float WHITE_KEY_W = 15.1f, WHITE_KEY_H = 88.0f, WHITE_KEY_Y = 10.0f;
// A white key's note display starts 4.4 in from the key's left edge and is 6.4 wide, so it spans
// 4.4 to 10.8 of the key's 15.1, centred to within a tenth.
constexpr float WHITE_NOTE_W = 6.4f, WHITE_NOTE_H = 22.4f, WHITE_NOTE_Y = 12.0f, WHITE_NOTE_INSET = 4.4f;
constexpr float BLACK_KEY_W = 10.4f, BLACK_KEY_H = 54.6f, BLACK_KEY_Y = 43.4f;

// Three rows of 14 letters and one of 10 make 52, one for each white key.
const char* const white_letters[4] = {
    "q    w    e     r      t     y      u     i     z     x     c     v    b    n",
    "q    w    e     r      t     y      u     i     z     x     c     v    b    n",
    "q    w    e     r      t     y      u     i     z     x     c     v    b    n",
    "q    w    e     r      t     y      u     i     z     x",
};
// Three rows of 10 letters and one of 6 make 36, one for each black key (88 less 52).
const char* const black_letters[4] = {
    "2            4     5            7     8    9           d     f            h     j",
    "2           4     5            7     8    9          d     f            h     j",
    "2           4     5            7     8    9           d     f            h     j",
    "2           4     5            7     8    9",
};
// The four sections' starts step by 193 to 195, about the 195 width of each row's text.
constexpr float white_letters_x[4] = {21, 216, 409, 603};
constexpr float black_letters_x[4] = {24, 221, 415, 611};

const char* const channel_numbers[16] = {"1", "2", "3", "4", "5", "6", "7", "8",
                                         "9", "10", "11", "12", "13", "14", "15", "16"};

// A control with a callback: colours 47 and 58, label size 8.
FL_OBJECT* control(FL_OBJECT* obj, FL_CALLBACKPTR callback, long argument = 0) {
    fl_set_object_color(obj, 47, 58);
    fl_set_object_lsize(obj, 8);
    if (callback) fl_set_call_back(obj, callback, argument);
    return obj;
}

// The inactive look of a control: same place and label, label colour 39, no callback.
FL_OBJECT* grayed(FL_OBJECT* obj) {
    fl_set_object_color(obj, 47, 58);
    fl_set_object_lsize(obj, 8);
    fl_set_object_lcol(obj, 39);
    return obj;
}

// A text object with the given label colour and size, centred unless align says otherwise.
FL_OBJECT* text(float x, float y, float w, float h, const char* label, int lcol, float lsize,
                int align = FORM_ALIGN_CENTER) {
    FL_OBJECT* obj = fl_add_text(FORM_NORMAL_TEXT, x, y, w, h, label);
    fl_set_object_lcol(obj, lcol);
    fl_set_object_lsize(obj, lsize);
    fl_set_object_align(obj, align);
    return obj;
}

void add_keyboard() {
    // Frame of the keys, with a felt strip along the top and dark cheeks at the sides.
    FL_OBJECT* obj = fl_add_box(FORM_FLAT_BOX, 16, 1, 735, 99, "");
    fl_set_object_color(obj, 33, 33);
    obj = fl_add_box(FORM_FLAT_BOX, 16, 98, 735, 3, "");
    fl_set_object_color(obj, 1, 1);
    obj = fl_add_box(FORM_FLAT_BOX, 16, 8, 4, 90, "");
    fl_set_object_color(obj, 38, 38);
    obj = fl_add_box(FORM_FLAT_BOX, 745, 8, 6, 90, "");
    fl_set_object_color(obj, 38, 38);

    // The white key bodies go in first, at white_key_x with the shared size and border box.
    for (int i = 0; i < 52; i++) {
        ik[i] = fl_add_button(FORM_TOUCH_BUTTON, white_key_x[i], WHITE_KEY_Y, WHITE_KEY_W, WHITE_KEY_H, "");
        fl_set_object_boxtype(ik[i], FORM_BORDER_BOX);
        fl_set_object_color(ik[i], 51, 47);
    }
    // Note displays: inside the lower end of each white key, and the black keys on top.
    int white = 0;
    // white counts the white keys placed so far; white_key_x has 52 entries, so black_white may
    // mark at most 52 of the 88 keys 'w'. For a black key, white_key_x[white] is the next white
    // key's left edge: after one white key, white is 1 and the black key spans 28.7 to 39.1 around
    // 33.9.
    for (int i = 0; i < 88; i++) {
        if (black_white[i] == 'w') {
            key[i] = fl_add_button(FORM_TOUCH_BUTTON, white_key_x[white] + WHITE_NOTE_INSET, WHITE_NOTE_Y,
                                   WHITE_NOTE_W, WHITE_NOTE_H, "");
            fl_set_object_color(key[i], 51, 47);
            white++;
        } else {
            // Straddles the boundary between the white keys on either side.
            float boundary = white_key_x[white];
            key[i] = fl_add_button(FORM_TOUCH_BUTTON, boundary - BLACK_KEY_W / 2, BLACK_KEY_Y,
                                   BLACK_KEY_W, BLACK_KEY_H, "");
            fl_set_object_color(key[i], 0, 0);
        }
        // Note displays and black keys are flat boxes; the white key bodies keep their border
        // boxes.
        fl_set_object_boxtype(key[i], FORM_FLAT_BOX);
    }

    for (int s = 0; s < 4; s++) {
        // Size 5.6 draws 7-pixel letters, whose blanks put each letter over its key.
        qwerty_synth_white_letters[s] = text(white_letters_x[s], 2, 195, 8, white_letters[s], 3, 5.6f, FORM_ALIGN_LEFT);
        qwerty_synth_black_letters[s] = text(black_letters_x[s], 99, 195, 10, black_letters[s], 3, 5.6f, FORM_ALIGN_LEFT);
        // Invisible buttons over the letter rows: the white one 190 by 10 at y 0, the black one
        // 190 by 20 at y 90; both pass s, 0 to 3.
        white_key_letters_button[s] = fl_add_button(FORM_HIDDEN_BUTTON, white_letters_x[s], 0, 190, 10, "");
        fl_set_call_back(white_key_letters_button[s], white_key_letters_button_callback, s);
        black_key_letters_button[s] = fl_add_button(FORM_HIDDEN_BUTTON, black_letters_x[s], 90, 190, 20, "");
        fl_set_call_back(black_key_letters_button[s], black_key_letters_button_callback, s);
    }
}

void add_channel_strip() {
    channel_light_on = fl_add_box(FORM_FLAT_BOX, 94, 111, 574, 39, "");
    fl_set_object_color(channel_light_on, 100, 100);
    channel_light_off = fl_add_box(FORM_FLAT_BOX, 94, 111, 574, 39, "");
    fl_set_object_color(channel_light_off, 97, 97);

    for (int i = 0; i < 16; i++) {
        // Columns 35.5 apart from 98: channel 16 (i 15) starts at 630.5 and ends at 666, inside
        // the strip boxes that run from 94 to 668.
        float x = 98.0f + 35.5f * static_cast<float>(i);
        FL_OBJECT* b = fl_add_lightbutton(FORM_PUSH_BUTTON, x, 131.5f, 35.5f, 16, channel_numbers[i]);
        // The argument is i+1, the 1 to 16 channel number keyboard_channel_callback checks for;
        // the Map buttons pass the same.
        control(b, keyboard_channel_callback, i + 1);
        fl_set_object_lcol(b, DEFAULT_CHANNEL_COLORS[i]);
        // The shadow keeps the light colours (yellow, orange, white) readable on grey.
        fl_set_object_lstyle(b, FORM_BOLD_STYLE | FORM_SHADOW_STYLE);
        keyboard_channel_button[i] = b;

        keyboard_map_button[i] = control(fl_add_button(FORM_NORMAL_BUTTON, x, 114, 34.6f, 16.8f, "Map"),
                                         keyboard_map_callback, i + 1);
        // Both twins are added here with the same rectangle and label; which one is hidden is left
        // to the load code.
        keyboard_map_button_grayed[i] = grayed(fl_add_button(FORM_NORMAL_BUTTON, x, 114, 34.6f, 16.8f, "Map"));
    }

    qwerty_button = control(fl_add_button(FORM_PUSH_BUTTON, 20, 131.5f, 70, 16, "qwerty"), qwerty_callback);
    register_button = control(fl_add_button(FORM_NORMAL_BUTTON, 20, 114, 70, 16.8f, "About..."), register_callback);
    // Help is a push button, so it stays pressed in for as long as help mode lasts.
    keybaord_help_button = control(fl_add_button(FORM_PUSH_BUTTON, 675, 131.5f, 70, 16, "Help"), keyboard_help_callback);
    keyboard_exit_button = control(fl_add_button(FORM_NORMAL_BUTTON, 675, 114, 70, 16.8f, "Exit"), keyboard_exit_callback);
}

// A button and its grayed twin at the same place.
void button_pair(FL_OBJECT** button, FL_OBJECT** twin, int type, float x, float y, float w, float h,
                 const char* label, FL_CALLBACKPTR callback, bool light = false) {
    // fl_add_lightbutton and fl_add_button share one signature, so the twin is made by the same
    // adder as its button and matches it.
    auto add = light ? fl_add_lightbutton : fl_add_button;
    *button = control(add(type, x, y, w, h, label), callback);
    *twin = grayed(add(type, x, y, w, h, label));
}

void add_transport_box() {
    FL_OBJECT* frame = fl_add_box(FORM_FRAME_BOX, 20, 158, 288, 52, "");
    fl_set_object_color(frame, 36, 36);

    keyboard_volume_dial_on = fl_add_dial(FORM_NORMAL_DIAL, 34, 177, 30, 30, "s/n");
    fl_set_object_color(keyboard_volume_dial_on, 47, 1);
    fl_set_object_lcol(keyboard_volume_dial_on, 3);
    fl_set_object_lsize(keyboard_volume_dial_on, 8);
    // The _on dial alone gets keyboard_volume_callback, which copies its value into the volume of
    // all sixteen channels.
    fl_set_call_back(keyboard_volume_dial_on, keyboard_volume_callback, 0);
    keyboard_volume_dial_off = fl_add_dial(FORM_NORMAL_DIAL, 34, 177, 30, 30, "s/n");
    fl_set_object_color(keyboard_volume_dial_off, 39, 36);
    fl_set_object_lcol(keyboard_volume_dial_off, 59);
    fl_set_object_lsize(keyboard_volume_dial_off, 8);
    // The scale labels 0 and 9 at the dial's sides, each with an _off twin of label colour 59.
    keyboard_zero_on = text(23, 169, 10, 10, "0", 3, 8);
    keyboard_zero_off = text(23, 169, 10, 10, "0", 59, 8);
    keyboard_nine_on = text(65, 169, 10, 10, "9", 3, 8);
    keyboard_nine_off = text(65, 169, 10, 10, "9", 59, 8);

    // Four columns, the lower button of each first.
    const float lower = 163, upper = 186, h = 21;
    // Play is a light push button: PrepareToPlay sets it pressed and deactivates it, and
    // keyboard_play_callback sets it back up when it refuses.
    button_pair(&keyboard_play_button, &keyboard_play_button_grayed, FORM_PUSH_BUTTON, 80, lower, 46, h, "Play",
                keyboard_play_callback, true);
    // On has no grayed twin; keyboard_on_callback flips keyboard_on_flag and calls ShowOnLook.
    keyboard_on_button = control(fl_add_lightbutton(FORM_PUSH_BUTTON, 80, upper, 46, h, "On"), keyboard_on_callback);
    button_pair(&keyboard_stop_button, &keyboard_stop_button_grayed, FORM_NORMAL_BUTTON, 130, lower, 56, h, "Stop",
                keyboard_stop_callback);
    button_pair(&keyboard_load_button, &keyboard_load_button_grayed, FORM_NORMAL_BUTTON, 130, upper, 56, h,
                "Load mid", keyboard_load_callback);
    button_pair(&keyboard_tempo_button, &keyboard_tempo_button_grayed, FORM_NORMAL_BUTTON, 190, lower, 56, h,
                "Tempo", keyboard_tempo_callback);
    button_pair(&keyboard_file_button, &keyboard_file_button_grayed, FORM_NORMAL_BUTTON, 190, upper, 56, h, "File",
                keyboard_file_callback);
    // Sound is built without a grayed twin.
    sound_button = control(fl_add_button(FORM_NORMAL_BUTTON, 250, lower, 54, h, "Sound"), sound_callback);
    button_pair(&keyboard_info_button, &keyboard_info_button_grayed, FORM_NORMAL_BUTTON, 250, upper, 54, h, "Info",
                keyboard_info_callback);
}

void add_name_box() {
    FL_OBJECT* box = fl_add_box(FORM_FLAT_BOX, 322, 161, 136, 52, "");
    fl_set_object_color(box, 33, 33);
    // on runs 1 then 0, so the colour-100 set is added first and the colour-97 set second at the
    // same places; the pointers go to the _on or _off fields to match.
    for (int on = 1; on >= 0; on--) {
        int col = on ? 100 : 97;
        FL_OBJECT* name = text(322, 175, 136, 36, "Vornu", col, 32);
        fl_set_object_lstyle(name, FORM_ITALIC_STYLE);
        // Two thin rules under the name.
        FL_OBJECT* line1 = fl_add_box(FORM_FLAT_BOX, 335, 172, 110, 2, "");
        fl_set_object_color(line1, col, col);
        FL_OBJECT* line2 = fl_add_box(FORM_FLAT_BOX, 335, 167, 110, 2, "");
        fl_set_object_color(line2, col, col);
        if (on) {
            keyboard_vornu_name_on = name;
            keyboard_vornu_line1_on = line1;
            keyboard_vornu_line2_on = line2;
        } else {
            keyboard_vornu_name_off = name;
            keyboard_vornu_line1_off = line1;
            keyboard_vornu_line2_off = line2;
        }
    }
}

// One time display 58 by 14 at y 184; lcol is 6 for an _on box and 36 for an _off one, and the
// label stays a placeholder until relabelled.
FL_OBJECT* time_box(float x, int lcol) {
    FL_OBJECT* obj = fl_add_box(FORM_FLAT_BOX, x, 184, 58, 14, "00: 00 ");
    fl_set_object_color(obj, 0, 0);
    fl_set_object_lcol(obj, lcol);
    fl_set_object_lsize(obj, 10);
    fl_set_object_lstyle(obj, FORM_BOLD_STYLE);
    return obj;
}

void add_time_box() {
    FL_OBJECT* frame = fl_add_box(FORM_FRAME_BOX, 487.4f, 153, 262.6f, 60, "");
    fl_set_object_color(frame, 36, 36);

    const float play_x = 490, total_x = 551;
    keyboard_playing_time_text_on = text(play_x, 198, 58, 12, "Playing Time", 3, 7);
    keyboard_playing_time_text_off = text(play_x, 198, 58, 12, "Playing Time", 59, 7);
    keyboard_total_time_text_on = text(total_x, 198, 58, 12, "Total Time", 3, 7);
    keyboard_total_time_text_off = text(total_x, 198, 58, 12, "Total Time", 59, 7);
    keyboard_playing_time_on = time_box(play_x, 6);
    keyboard_playing_time_off = time_box(play_x, 36);
    keyboard_total_time_on = time_box(total_x, 6);
    keyboard_total_time_off = time_box(total_x, 36);
    keyboard_min_sec1_on = text(play_x, 177, 58, 7, "  min    sec", 3, 6);
    keyboard_min_sec1_off = text(play_x, 177, 58, 7, "  min    sec", 36, 6);
    keyboard_min_sec2_on = text(total_x, 177, 58, 7, "  min    sec", 3, 6);
    keyboard_min_sec2_off = text(total_x, 177, 58, 7, "  min    sec", 36, 6);

    // Song position: back fast, back, forward, forward fast.
    const float arrows_x = 510, arrow_y = 156;
    // The arrows sit 21 apart from x 510; the argument is 1 for the fast pair and 0 for the single
    // steps, and the callbacks read it as fast != 0.
    keyboard_set_time_left_fast = control(fl_add_button(FORM_TOUCH_BUTTON, arrows_x, arrow_y, 20, 20, "@<<"),
                                          keyboard_set_time_left_callback, 1);
    keyboard_set_time_left = control(fl_add_button(FORM_TOUCH_BUTTON, arrows_x + 21, arrow_y, 20, 20, "@<"),
                                     keyboard_set_time_left_callback, 0);
    keyboard_set_time_right = control(fl_add_button(FORM_TOUCH_BUTTON, arrows_x + 42, arrow_y, 20, 20, "@>"),
                                      keyboard_set_time_right_callback, 0);
    keyboard_set_time_right_fast = control(fl_add_button(FORM_TOUCH_BUTTON, arrows_x + 63, arrow_y, 20, 20, "@>>"),
                                           keyboard_set_time_right_callback, 1);
    for (FL_OBJECT* arrow : {keyboard_set_time_left_fast, keyboard_set_time_left, keyboard_set_time_right,
                             keyboard_set_time_right_fast})
        fl_set_object_lcol(arrow, 4);

    // Options: Mute and Sync, then Trace, Filter and Stereo.
    auto option = [](float x, float y, float w, const char* label, FL_CALLBACKPTR cb) {
        // Each option is an 18-high light push button with the control look; the lambda only
        // places and sizes it.
        return control(fl_add_lightbutton(FORM_PUSH_BUTTON, x, y, w, 18, label), cb);
    };
    // Mute and Sync share x 613, and Trace, Filter and Stereo x 659; their callbacks flip flags in
    // cur_settings.
    keyboard_mute_button = option(613, 175, 44, "Mute", keyboard_mute_callback);
    keyboard_sync_button = option(613, 156, 44, "Sync", keyboard_sync_callback);
    keyboard_trace_button = option(659, 193, 52, "Trace", keyboard_trace_callback);
    keyboard_filter_button = option(659, 175, 52, "Filter", keyboard_filter_callback);
    keyboard_stereo_button = option(659, 156, 52, "Stereo", keyboard_stereo_callback);

    // Polyphony: voices sounding at once.
    keyboard_max_polyphony_counter_on = fl_add_counter(FORM_SIMPLE_COUNTER, 713, 176, 34, 20, "Voices");
    fl_set_object_boxtype(keyboard_max_polyphony_counter_on, FORM_DOWN_BOX);
    fl_set_object_color(keyboard_max_polyphony_counter_on, 32, 3);
    fl_set_object_lcol(keyboard_max_polyphony_counter_on, 3);
    fl_set_object_lsize(keyboard_max_polyphony_counter_on, 6);
    // The _on counter alone calls back.
    fl_set_call_back(keyboard_max_polyphony_counter_on, keyboard_max_polyphony_callback, 0);
    keyboard_max_polyphony_counter_off = fl_add_counter(FORM_SIMPLE_COUNTER, 713, 176, 34, 20, "Voices");
    fl_set_object_boxtype(keyboard_max_polyphony_counter_off, FORM_DOWN_BOX);
    fl_set_object_color(keyboard_max_polyphony_counter_off, 32, 59);
    fl_set_object_lcol(keyboard_max_polyphony_counter_off, 59);
    fl_set_object_lsize(keyboard_max_polyphony_counter_off, 6);
}

// The window manager's close button does what Exit does.
void close_main_window(FL_FORM*) { keyboard_exit_callback(keyboard_exit_button, 0); }

}  // namespace

void create_form_vornu_keyboard_form() {
    // The form has no box of its own: the full-size background added first lies under everything
    // the sections add after it, until fl_end_form closes the form.
    vornu_keyboard_form = fl_bgn_form(FORM_NO_BOX, 770, 220);
    FL_OBJECT* background = fl_add_box(FORM_BORDER_BOX, 0, 0, 770, 220, "");
    fl_set_object_color(background, 36, 36);
    add_keyboard();
    add_channel_strip();
    add_transport_box();
    add_name_box();
    add_time_box();
    fl_end_form();
    // Closing from the window manager goes through Exit's callback, which ends the process.
    fl_set_form_atclose(vornu_keyboard_form, close_main_window);
}

// Indexes outside 0 to 87 are ignored, and so is any key before the form is built, since key has
// static storage and starts out null.
void SetKeyColor(int key_index, int color) {
    if (key_index < 0 || key_index >= 88 || !key[key_index]) return;
    // Both colours are set alike, so a note display looks the same pressed or not.
    fl_set_object_color(key[key_index], color, color);
}

void SetAllKeysIdle() {
    // KeyIdleColor gives the resting colour of key i.
    for (int i = 0; i < 88; i++) SetKeyColor(i, KeyIdleColor(i));
}

// steps become seconds with the current sample rate and tempo, are formatted into a 32-byte
// buffer, and label the _on total time box.
void ShowTotalTime(unsigned steps) {
    char text[32];
    FormatTimeText(text, sizeof text, TotalSeconds(steps, cur_settings().sample_rate, cur_settings().tempo));
    fl_set_object_label(keyboard_total_time_on, text);
}

void ShowPlayingTime(unsigned steps) {
    char text[32];
    // Unlike ShowTotalTime, the playing time is worked out without the tempo.
    FormatTimeText(text, sizeof text, PlayingSeconds(steps, cur_settings().sample_rate));
    fl_set_object_label(keyboard_playing_time_on, text);
}

// The hidden object goes first; any nonzero show_first shows first, so ShowTwin(play, play_grayed,
// 1) hides the grayed twin and shows Play.
void ShowTwin(FL_OBJECT* first, FL_OBJECT* second, int show_first) {
    if (show_first) {
        fl_hide_object(second);
        fl_show_object(first);
    } else {
        fl_hide_object(first);
        fl_show_object(second);
    }
}

// on picks the _on set of the name, its two rules and the channel strip background, and zero picks
// the _off set.
void ShowOnLook(int on) {
    ShowTwin(keyboard_vornu_name_on, keyboard_vornu_name_off, on);
    ShowTwin(keyboard_vornu_line1_on, keyboard_vornu_line1_off, on);
    ShowTwin(keyboard_vornu_line2_on, keyboard_vornu_line2_off, on);
    ShowTwin(channel_light_on, channel_light_off, on);
}

}  // namespace vornu
