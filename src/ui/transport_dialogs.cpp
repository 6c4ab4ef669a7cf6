// The three small dialogs of the transport: tempo, transpose and output sample rate.
#include <array>

#include "core/settings.h"
#include "player/player.h"
#include "player/transport.h"
#include "ui/dialog_kit.h"
#include "ui/dialogs.h"
#include "ui/load_song.h"
#include "ui/main_controls.h"
#include "ui/main_window.h"
#include "ui/playback.h"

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

namespace {

// The range and resolution of a slider pair.
struct SliderRange {
    float min, max, step;
    int precision;
    float value;   // at start, and after each song load
};

// A caption and a vertical value slider with their inactive twins at the same places,
// both sliders with the same range.
void add_slider_pair(const char* caption, FL_OBJECT** text, FL_OBJECT** text_grayed,
                     FL_OBJECT** slider, FL_OBJECT** slider_grayed, FL_CALLBACKPTR callback,
                     float form_w, const SliderRange& range) {
    const float slider_x = (form_w - 36) / 2;
    *text = kit::add_title(8, 218, form_w - 16, 20, caption, 10);
    *text_grayed = kit::add_title(8, 218, form_w - 16, 20, caption, 10);
    fl_set_object_lcol(*text_grayed, 49);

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
    for (FL_OBJECT* s : {*slider, *slider_grayed}) {
        fl_set_slider_bounds(s, range.min, range.max);
        fl_set_slider_step(s, range.step);
        fl_set_slider_precision(s, range.precision);
        fl_set_slider_value(s, range.value);
    }
}

}  // namespace

void create_form_tempo_adjust_form() {
    tempo_adjust_form = kit::begin_dialog(114, 272);
    kit::add_frame(7, 45, 100, 200, "Tempo Adjust", kit::DIALOG_COLOR, 10);
    add_slider_pair("Tempo", &tempo_text, &tempo_text_grayed, &tempo_slider,
                    &tempo_slider_grayed, tempo_slider_callback, 114, {0.25f, 4.0f, 0.05f, 2, 1.0f});
    kit::add_done(17, 10, 80, 28, done_keyboard_tempo_adjust_callback);
    fl_end_form();
}

void create_form_transpose_form() {
    transpose_form = kit::begin_dialog(115, 272);
    kit::add_frame(7, 45, 101, 200, "Transpose", kit::DIALOG_COLOR, 10);
    add_slider_pair("Transpose", &transpose_text, &transpose_text_grayed, &transpose_slider,
                    &transpose_slider_grayed, transpose_slider_callback, 115, {-60.0f, 60.0f, 1.0f, 0, 0.0f});
    kit::add_done(17, 10, 81, 28, done_keyboard_transpose_callback);
    fl_end_form();
}

void create_form_sample_rate_form() {
    static const char* const labels[6] = {"44.1K", "32K", "22.05K", "16K", "11.025K", "8K"};
    sample_rate_form = kit::begin_dialog(130, 245);
    kit::add_title(5, 220, 120, 20, "Sampling Rate", 10);
    kit::add_frame(10, 45, 110, 172, "", kit::DIALOG_COLOR, 10);

    fl_bgn_group();
    for (int i = 0; i < 6; ++i) {
        sample_rate_button[i] =
            fl_add_lightbutton(FORM_RADIO_BUTTON, 20, 186 - 27.0f * i, 90, 25, labels[i]);
        fl_set_object_lsize(sample_rate_button[i], 10);
        fl_set_call_back(sample_rate_button[i], sample_rate_set_callback, i);
    }
    fl_end_group();
    kit::add_done(25, 10, 80, 28, done_sample_rate_callback);
    fl_end_form();
}

int SampleRateButtonIndex(int rate) {
    for (int i = 0; i < 6; ++i)
        if (SAMPLE_RATES[i] == rate)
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
    cur_settings().tempo = 1.0f / value;
    fl_set_slider_value(tempo_slider_grayed, value);
    RewindAndReloadInstruments();
    ShowTotalTime(SongLength());
}

void transpose_slider_callback(FL_OBJECT*, long) {
    const float value = fl_get_slider_value(transpose_slider);
    cur_settings().transpose = static_cast<int>(value);
    fl_set_slider_value(transpose_slider_grayed, value);
    RewindAndReloadInstruments();
}

void sample_rate_set_callback(FL_OBJECT*, long arg) {
    // In help mode the radio button stays pressed on the screen; the rate does not change.
    if (ShowHelpInHelpMode(help_sample_rate_form, nullptr))
        return;
    if (arg < 0 || arg > 5)
        return;
    // The song's steps are about to change under a playing song: stop first (the loaders'
    // rule), change the rate and play on from the same place.
    const stopped_song was = StopSongForControl();
    const int old_rate = cur_settings().sample_rate;
    cur_settings().sample_rate = SAMPLE_RATES[arg];
    if (cur_settings().sample_rate != old_rate && SongLoaded()) {
        // The song keeps its time at the new rate: the position and the total time show it.
        RetimeSong(old_rate);
        ShowPlayingTime(SongPosition());
        ShowTotalTime(SongLength());
    }
    PlayOn(was);
}

void keyboard_sample_rate_callback(FL_OBJECT*, long) {
    if (ShowHelpInHelpMode(help_sample_rate_form, nullptr))
        return;
    kit::reshow(sample_rate_form, "Sample Rate");
}

void keyboard_transpose_callback(FL_OBJECT*, long) {
    if (ShowHelpInHelpMode(help_transpose_form, nullptr))
        return;
    kit::reshow(transpose_form, "Transpose");
}

void done_keyboard_tempo_adjust_callback(FL_OBJECT*, long) { fl_hide_form(tempo_adjust_form); }
void done_keyboard_transpose_callback(FL_OBJECT*, long) { fl_hide_form(transpose_form); }
void done_sample_rate_callback(FL_OBJECT*, long) { fl_hide_form(sample_rate_form); }

}  // namespace vornu
