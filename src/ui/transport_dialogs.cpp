// The three small dialogs of the transport: tempo, transpose and output sample rate.
#include <array>

#include "app/settings.h"
#include "instruments/instruments.h"
#include "song/event_list.h"
#include "song/retime.h"
#include "synth/audio.h"
#include "synth/mixer.h"
#include "ui/dialogs.h"
#include "ui/load_song.h"
#include "ui/main_controls.h"
#include "ui/main_window.h"
#include "ui/selector_rule.h"

namespace vornu {

FL_FORM* tempo_adjust_form = nullptr;
FL_OBJECT* tempo_text = nullptr;
FL_OBJECT* tempo_text_grayed = nullptr;
FL_OBJECT* tempo_slider = nullptr;
FL_OBJECT* tempo_slider_grayed = nullptr;
FL_FORM* transpose_form = nullptr;
FL_OBJECT* transpose_text = nullptr;
FL_OBJECT* transpose_text_grayed = nullptr;
FL_OBJECT* transpose_slider = nullptr;
FL_OBJECT* transpose_slider_grayed = nullptr;
FL_FORM* sample_rate_form = nullptr;
FL_OBJECT* sample_rate_button[6] = {};

const int sample_rate_values[6] = {44100, 32000, 22050, 16000, 11025, 8000};

namespace {

FL_OBJECT* add_background(float w, float h) {
    FL_OBJECT* obj = fl_add_box(FORM_UP_BOX, 0, 0, w, h, "");
    fl_set_object_color(obj, 36, 47);
    return obj;
}

FL_OBJECT* add_frame(float x, float y, float w, float h, const char* label) {
    FL_OBJECT* obj = fl_add_box(FORM_FRAME_BOX, x, y, w, h, label);
    fl_set_object_color(obj, 36, 47);
    fl_set_object_lcol(obj, FORM_YELLOW);
    fl_set_object_lsize(obj, 10);
    fl_set_object_lstyle(obj, FORM_BOLD_STYLE);
    fl_set_object_align(obj, FORM_ALIGN_TOP);
    return obj;
}

FL_OBJECT* add_done(float x, float w, FL_CALLBACKPTR callback) {
    FL_OBJECT* obj = fl_add_button(FORM_NORMAL_BUTTON, x, 10, w, 28, "Done");
    fl_set_object_color(obj, 47, 58);
    fl_set_object_lsize(obj, 10);
    fl_set_call_back(obj, callback, 0);
    return obj;
}

// A caption and a vertical value slider with their inactive twins at the same places.
void add_slider_pair(const char* caption, FL_OBJECT** text, FL_OBJECT** text_grayed,
                     FL_OBJECT** slider, FL_OBJECT** slider_grayed, FL_CALLBACKPTR callback,
                     float form_w) {
    const float slider_x = (form_w - 36) / 2;
    *text = fl_add_text(FORM_NORMAL_TEXT, 8, 218, form_w - 16, 20, caption);
    fl_set_object_lcol(*text, FORM_YELLOW);
    fl_set_object_lsize(*text, 10);
    fl_set_object_lstyle(*text, FORM_BOLD_STYLE);
    fl_set_object_align(*text, FORM_ALIGN_CENTER);
    *text_grayed = fl_add_text(FORM_NORMAL_TEXT, 8, 218, form_w - 16, 20, caption);
    fl_set_object_lcol(*text_grayed, 49);
    fl_set_object_lsize(*text_grayed, 10);
    fl_set_object_lstyle(*text_grayed, FORM_BOLD_STYLE);
    fl_set_object_align(*text_grayed, FORM_ALIGN_CENTER);

    *slider = fl_add_valslider(FORM_VERT_SLIDER, slider_x, 50, 36, 168, "");
    fl_set_object_color(*slider, 42, 4);
    fl_set_call_back(*slider, callback, 0);
    *slider_grayed = fl_add_valslider(FORM_VERT_SLIDER, slider_x, 50, 36, 168, "");
    fl_set_object_color(*slider_grayed, 46, 50);
    fl_set_object_lcol(*slider_grayed, 44);
    fl_deactivate_object(*slider_grayed);
    // The dialogs open only with a song loaded and no song playing, so the active twins
    // are the ones shown; Play swaps them for the inactive ones until playback ends.
    fl_hide_object(*text_grayed);
    fl_hide_object(*slider_grayed);
}

// Brings a dialog forward at the mouse: a shown form is hidden first, because showing a
// shown form does nothing.
void reshow(FL_FORM* form, const char* title) {
    fl_hide_form(form);
    fl_show_form(form, FORM_PLACE_MOUSE, FORM_FULLBORDER, title);
}

// The song goes back to its start; instruments are then loaded again for the new tempo
// or transposition, which recomputes every note's start, key and pitch.
void rewind_and_reload() {
    cur_sample_index = 0;
    cur_event_ptr = FirstMEvent();
    if (m_event* first = FirstMEvent())
        LoadInstruments(first);
}

}  // namespace

void create_form_tempo_adjust_form() {
    tempo_adjust_form = fl_bgn_form(FORM_NO_BOX, 114, 272);
    add_background(114, 272);
    add_frame(7, 45, 100, 200, "Tempo Adjust");
    add_slider_pair("Tempo", &tempo_text, &tempo_text_grayed, &tempo_slider,
                    &tempo_slider_grayed, tempo_slider_callback, 114);
    for (FL_OBJECT* s : {tempo_slider, tempo_slider_grayed}) {
        fl_set_slider_bounds(s, 0.25f, 4.0f);
        fl_set_slider_step(s, 0.05f);
        fl_set_slider_precision(s, 2);
        fl_set_slider_value(s, 1.0f);
    }
    add_done(17, 80, done_keyboard_tempo_adjust_callback);
    fl_end_form();
}

void create_form_transpose_form() {
    transpose_form = fl_bgn_form(FORM_NO_BOX, 115, 272);
    add_background(115, 272);
    add_frame(7, 45, 101, 200, "Transpose");
    add_slider_pair("Transpose", &transpose_text, &transpose_text_grayed, &transpose_slider,
                    &transpose_slider_grayed, transpose_slider_callback, 115);
    for (FL_OBJECT* s : {transpose_slider, transpose_slider_grayed}) {
        fl_set_slider_bounds(s, -60.0f, 60.0f);
        fl_set_slider_step(s, 1.0f);
        fl_set_slider_precision(s, 0);
        fl_set_slider_value(s, 0.0f);
    }
    add_done(17, 81, done_keyboard_transpose_callback);
    fl_end_form();
}

void create_form_sample_rate_form() {
    static const char* const labels[6] = {"44.1K", "32K", "22.05K", "16K", "11.025K", "8K"};
    sample_rate_form = fl_bgn_form(FORM_NO_BOX, 130, 245);
    add_background(130, 245);
    FL_OBJECT* obj = fl_add_text(FORM_NORMAL_TEXT, 5, 220, 120, 20, "Sampling Rate");
    fl_set_object_lcol(obj, FORM_YELLOW);
    fl_set_object_lsize(obj, 10);
    fl_set_object_lstyle(obj, FORM_BOLD_STYLE);
    fl_set_object_align(obj, FORM_ALIGN_CENTER);
    add_frame(10, 45, 110, 172, "");

    fl_bgn_group();
    for (int i = 0; i < 6; ++i) {
        sample_rate_button[i] =
            fl_add_lightbutton(FORM_RADIO_BUTTON, 20, 186 - 27.0f * i, 90, 25, labels[i]);
        fl_set_object_lsize(sample_rate_button[i], 10);
        fl_set_call_back(sample_rate_button[i], sample_rate_set_callback, i);
    }
    fl_end_group();
    add_done(25, 80, done_sample_rate_callback);
    fl_end_form();
}

int SampleRateButtonIndex(int rate) {
    for (int i = 0; i < 6; ++i)
        if (sample_rate_values[i] == rate)
            return i;
    return -1;
}

void PressSampleRateButton(int index) {
    for (int i = 0; i < 6; ++i)
        if (sample_rate_button[i])
            fl_set_button(sample_rate_button[i], i == index);
}

void tempo_slider_callback(FL_OBJECT*, long) {
    // The slider shows the speed; tempo scales song times, so it is the inverse.
    const float value = fl_get_slider_value(tempo_slider);
    if (value <= 0)
        return;
    tempo = 1.0f / value;
    fl_set_slider_value(tempo_slider_grayed, value);
    rewind_and_reload();
    ShowTotalTime(orig_max_sample_index);
}

void transpose_slider_callback(FL_OBJECT*, long) {
    const float value = fl_get_slider_value(transpose_slider);
    transpose = static_cast<int>(value);
    fl_set_slider_value(transpose_slider_grayed, value);
    rewind_and_reload();
}

namespace {

// A loaded song moves to the new rate as a load at that rate would time it: every step
// count rescaled, the instruments' steps recomputed, the position at the same time in the
// song.
void RetimeSong(int old_rate) {
    const unsigned target = RetimeSteps(cur_sample_index, old_rate, sample_rate);
    RetimeMEventList(old_rate, sample_rate);
    LoadInstruments(FirstMEvent());
    cur_sample_index = target;   // where no note follows, the position stays here
    MovePositionTo(target);
    ShowTotalTime(orig_max_sample_index);
}

}  // namespace

void sample_rate_set_callback(FL_OBJECT* obj, long arg) {
    // In help mode the radio button stays pressed on the screen; the rate does not change.
    if (ShowHelpInHelpMode(help_sample_rate_form, nullptr))
        return;
    if (arg < 0 || arg > 5)
        return;
    // The song's steps are about to change under a playing mixer: stop first (the loaders'
    // rule), change the rate after the recovery and play on from the same place.
    if (DeferSelectorWhilePlaying(sample_rate_set_callback, obj, arg))
        return;
    const int old_rate = sample_rate;
    sample_rate = sample_rate_values[arg];
    SetAudioSampleRate();
    if (sample_rate != old_rate && FirstMEvent()) RetimeSong(old_rate);
    PlayOnAfterSelector(true);
}

void keyboard_sample_rate_callback(FL_OBJECT*, long) {
    if (ShowHelpInHelpMode(help_sample_rate_form, nullptr))
        return;
    reshow(sample_rate_form, "Sample Rate");
}

void keyboard_transpose_callback(FL_OBJECT*, long) {
    if (ShowHelpInHelpMode(help_transpose_form, nullptr))
        return;
    reshow(transpose_form, "Transpose");
}

void done_keyboard_tempo_adjust_callback(FL_OBJECT*, long) { fl_hide_form(tempo_adjust_form); }
void done_keyboard_transpose_callback(FL_OBJECT*, long) { fl_hide_form(transpose_form); }
void done_sample_rate_callback(FL_OBJECT*, long) { fl_hide_form(sample_rate_form); }

}  // namespace vornu
