// The channel map dialog: volume, pan, transpose, fine tune, pan lock, reverb send and the
// percussion switch of one MIDI channel at a time, and the instruments its notes use.
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/settings.h"
#include "player/player.h"
#include "player/song_view.h"
#include "ui/dialog_kit.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace vornu {

// Built once by create_form_channel_map_form. RefreshChannelMap shows it and Done hides it. Every
// callback below reads or writes the settings of the channel that channel() picks.
FL_FORM* channel_map_form = nullptr;
FL_OBJECT* channel_map_title = nullptr;
FL_OBJECT* channel_instrument_browser = nullptr;
FL_OBJECT* channel_volume_slider = nullptr;
FL_OBJECT* channel_transpose_slider = nullptr;
// A deactivated copy of the transpose slider at the same place, hidden at creation. The transpose
// callback keeps its value equal to the live slider's, so the swap shows the same number.
FL_OBJECT* channel_transpose_slider_grayed = nullptr;
FL_OBJECT* channel_finetune_slider = nullptr;
FL_OBJECT* channel_pan_slider = nullptr;
FL_OBJECT* lock_pan_button = nullptr;
FL_OBJECT* prev_channel_button = nullptr;
FL_OBJECT* next_channel_button = nullptr;
FL_OBJECT* channel_percussion_button = nullptr;
FL_OBJECT* channel_reverb_button = nullptr;
FL_OBJECT* done_channel_map_button = nullptr;

// Zero-based, while the Map buttons pass 1..16. The window title shows it plus one.
int current_map_channel = 0;
int channel_map_shown_flag = 0;

namespace {

// Every vertical slider of the dialog is 44 by 172 at height 200, and only x differs. with_value
// picks a slider that prints its number. A null callback leaves the slider without one, as the
// grayed transpose twin needs.
FL_OBJECT* add_channel_slider(bool with_value, float x, const char* label,
                              FL_CALLBACKPTR callback) {
    FL_OBJECT* obj = with_value ? fl_add_valslider(FORM_VERT_SLIDER, x, 200, 44, 172, label)
                                : fl_add_slider(FORM_VERT_SLIDER, x, 200, 44, 172, label);
    fl_set_object_boxtype(obj, FORM_RFLAT_BOX);
    fl_set_object_color(obj, 42, 4);
    fl_set_object_lcol(obj, FORM_WHITE);
    fl_set_object_lsize(obj, 8);
    fl_set_object_align(obj, FORM_ALIGN_TOP);
    if (callback)
        fl_set_call_back(obj, callback, 0);
    return obj;
}

// A push-type light button 25 high. arg reaches the callback, though the callbacks of this file
// ignore it.
FL_OBJECT* add_light(float x, float y, float w, const char* label, FL_CALLBACKPTR callback,
                     long arg) {
    FL_OBJECT* obj = fl_add_lightbutton(FORM_PUSH_BUTTON, x, y, w, 25, label);
    fl_set_object_lsize(obj, 9);
    fl_set_call_back(obj, callback, arg);
    return obj;
}

// A kit button with the dialog's smaller label size.
FL_OBJECT* add_plain(float x, float y, float w, const char* label, FL_CALLBACKPTR callback) {
    FL_OBJECT* obj = kit::add_button(FORM_NORMAL_BUTTON, x, y, w, 25, label, callback);
    fl_set_object_lsize(obj, 9);
    return obj;
}

// Clamps the index so the settings arrays are only ever read at 0..15. An out-of-range value such
// as -1 or 16 falls back to channel 0 rather than to the nearest end.
int channel() {
    return current_map_channel >= 0 && current_map_channel < 16 ? current_map_channel : 0;
}

// One browser line per entry of ChannelPrograms(c): the program's display name, its number and the
// one-based track. For example, program 25 on track index 2 gives "NAME 25  Tr:3". snprintf cuts a
// line at 159 characters.
void fill_instrument_lines(int c) {
    fl_clear_browser(channel_instrument_browser);
    char line[160];
    for (const channel_program& run : ChannelPrograms(c)) {
        std::snprintf(line, sizeof line, "%s %d  Tr:%d", ProgramDisplayName(run.program),
                      run.program, run.track + 1);
        fl_add_browser_line(channel_instrument_browser, line);
    }
}

}  // namespace

// Must run before RefreshChannelMap or any callback, since they all use the globals it fills. The
// title starts as "Channel 1" in channel 0's colour.
void create_form_channel_map_form() {
    channel_map_form = kit::begin_dialog(265, 505);

    channel_map_title = fl_add_box(FORM_FRAME_BOX, 7.5f, 468, 250, 29.7f, "Channel 1");
    fl_set_object_color(channel_map_title, 36, 47);
    fl_set_object_lcol(channel_map_title, cur_settings().channel_colors[0]);
    fl_set_object_lsize(channel_map_title, 11);
    fl_set_object_lstyle(channel_map_title, FORM_ITALIC_STYLE);

    FL_OBJECT* obj = fl_add_text(FORM_NORMAL_TEXT, 13.5f, 446, 238, 18, "Select Instrument");
    fl_set_object_lcol(obj, FORM_YELLOW);
    fl_set_object_lsize(obj, 9);
    fl_set_object_lstyle(obj, FORM_BOLD_STYLE);

    channel_instrument_browser = fl_add_browser(FORM_HOLD_BROWSER, 13.5f, 400, 238, 44.5f, "");
    fl_set_object_boxtype(channel_instrument_browser, FORM_FRAME_BOX);
    fl_set_object_color(channel_instrument_browser, FORM_BLACK, FORM_YELLOW);
    fl_set_browser_textcolor(channel_instrument_browser, FORM_WHITE);
    fl_set_browser_fontsize(channel_instrument_browser, 8);
    fl_set_call_back(channel_instrument_browser, channel_instrument_browser_callback, 0);

    // The slider shows percent (0..100 in whole steps), while the settings hold 0..1. The callback
    // and RefreshChannelMap convert between the two.
    channel_volume_slider = add_channel_slider(false, 22, "S/N", channel_volume_slider_callback);
    fl_set_slider_bounds(channel_volume_slider, 0, 100);
    fl_set_slider_step(channel_volume_slider, 1);
    channel_transpose_slider =
        add_channel_slider(true, 110.5f, "Transpose", channel_transpose_slider_callback);
    channel_transpose_slider_grayed = add_channel_slider(true, 110.5f, "Transpose", nullptr);
    fl_set_object_color(channel_transpose_slider_grayed, 46, 50);
    fl_set_object_lcol(channel_transpose_slider_grayed, 44);
    fl_deactivate_object(channel_transpose_slider_grayed);
    fl_hide_object(channel_transpose_slider_grayed);
    // Both twins get the same range of -60..60, no decimals, starting at 0. Only the live one gets
    // the whole-number step.
    for (FL_OBJECT* s : {channel_transpose_slider, channel_transpose_slider_grayed}) {
        fl_set_slider_bounds(s, -60, 60);
        fl_set_slider_precision(s, 0);
        fl_set_slider_value(s, 0);
    }
    fl_set_slider_step(channel_transpose_slider, 1);
    channel_finetune_slider =
        add_channel_slider(true, 199, "Fine Tune", channel_finetune_slider_callback);
    // A range of -1..1 in steps of 0.001, shown with four decimals.
    fl_set_slider_bounds(channel_finetune_slider, -1, 1);
    fl_set_slider_step(channel_finetune_slider, 0.001f);
    fl_set_slider_precision(channel_finetune_slider, 4);
    fl_set_slider_value(channel_finetune_slider, 0);

    // Pan, with L and R at its ends.
    channel_pan_slider = fl_add_slider(FORM_HOR_SLIDER, 17.5f, 155, 230, 20, "Pan");
    fl_set_object_color(channel_pan_slider, 42, 4);
    fl_set_object_lcol(channel_pan_slider, FORM_WHITE);
    fl_set_object_lsize(channel_pan_slider, 8);
    fl_set_object_align(channel_pan_slider, FORM_ALIGN_TOP);
    fl_set_call_back(channel_pan_slider, channel_pan_slider_callback, 0);
    for (auto [x, text] : {std::pair{3.0f, "L"}, std::pair{249.0f, "R"}}) {
        obj = fl_add_text(FORM_NORMAL_TEXT, x, 155, 14, 20, text);
        fl_set_object_lcol(obj, FORM_YELLOW);
        fl_set_object_lsize(obj, 9);
        fl_set_object_lstyle(obj, FORM_BOLD_STYLE);
        fl_set_object_align(obj, FORM_ALIGN_CENTER);
    }

    lock_pan_button = add_light(92.5f, 120, 80, "Lock", lock_pan_callback, 1);
    prev_channel_button = add_plain(15, 84, 115, "<< Prev Chan", prev_channel_callback);
    next_channel_button = add_plain(135, 84, 115, "Next Chan >>", next_channel_callback);
    channel_percussion_button =
        add_light(15, 50, 115, "Percussion", channel_percussion_callback, 0);
    channel_reverb_button = add_light(135, 50, 115, "Reverb", channel_reverb_callback, 1);

    done_channel_map_button = add_plain(170, 12, 80, "Done", done_channel_map_callback);
    // Closes the form that kit::begin_dialog opened.
    fl_end_form();
}

// Sets the three light buttons from the stored flags, because the toggle callbacks flip the flags
// without reading the buttons. Volume is scaled up, so 0.75 becomes 75.
void RefreshChannelMap() {
    const int c = channel();
    fl_set_button(channel_percussion_button, cur_settings().percussion_flags[c]);
    fl_set_button(lock_pan_button, cur_settings().lock_pan_flags[c]);
    fl_set_button(channel_reverb_button, cur_settings().channel_reverb_flags[c]);

    fl_set_slider_bounds(channel_volume_slider, 0, 100);
    fl_set_slider_step(channel_volume_slider, 1);
    fl_set_slider_value(channel_volume_slider, cur_settings().channel_volume[c] * 100.0f);
    fl_set_slider_value(channel_pan_slider, cur_settings().channel_pan[c]);
    fl_set_slider_value(channel_transpose_slider, cur_settings().channel_transpose[c]);
    fl_set_slider_value(channel_finetune_slider, cur_settings().channel_finetune[c]);

    // Frozen while the browser is cleared and refilled, so the form redraws once rather than once
    // per line.
    fl_freeze_form(channel_map_form);
    fill_instrument_lines(c);
    fl_unfreeze_form(channel_map_form);

    // 32 bytes is ample for the longest title, "Channel 16".
    char title[32];
    std::snprintf(title, sizeof title, "Channel %d", c + 1);
    fl_set_object_label(channel_map_title, title);
    fl_set_object_lcol(channel_map_title, cur_settings().channel_colors[c]);
    // Showing a form already shown does nothing, so Prev and Next update the open dialog in place.
    fl_show_form(channel_map_form, FORM_PLACE_MOUSE, FORM_FULLBORDER, "Map Channels");
}

// The help test comes first, so in help mode the channel is not changed. Numbers outside 1..16 are
// ignored. The shown flag is set only after the form is up.
void keyboard_map_callback(FL_OBJECT*, long channel_number) {
    if (ShowHelpInHelpMode(help_map_form, nullptr))
        return;
    if (channel_number < 1 || channel_number > 16)
        return;
    current_map_channel = static_cast<int>(channel_number) - 1;
    RefreshChannelMap();
    channel_map_shown_flag = 1;
}

// Stops at channel 0, with no wrap to 15.
void prev_channel_callback(FL_OBJECT*, long) {
    if (current_map_channel > 0) {
        --current_map_channel;
        RefreshChannelMap();
    }
}

// Stops at channel 15, with no wrap to 0.
void next_channel_callback(FL_OBJECT*, long) {
    if (current_map_channel < 15) {
        ++current_map_channel;
        RefreshChannelMap();
    }
}

// Percent back to the stored fraction: 75 becomes 0.75.
void channel_volume_slider_callback(FL_OBJECT*, long) {
    cur_settings().channel_volume[channel()] = fl_get_slider_value(channel_volume_slider) / 100.0f;
}

void channel_pan_slider_callback(FL_OBJECT*, long) {
    cur_settings().channel_pan[channel()] = fl_get_slider_value(channel_pan_slider);
}

void channel_finetune_slider_callback(FL_OBJECT*, long) {
    cur_settings().channel_finetune[channel()] = fl_get_slider_value(channel_finetune_slider);
}

// Truncates toward zero, so -2.5 becomes -2. The value is mirrored into the grayed twin before
// RewindAndReloadInstruments runs.
void channel_transpose_slider_callback(FL_OBJECT*, long) {
    // Reachable only between songs: Play puts the inactive twin in its place.
    const float value = static_cast<float>(static_cast<int>(fl_get_slider_value(channel_transpose_slider)));
    cur_settings().channel_transpose[channel()] = value;
    fl_set_slider_value(channel_transpose_slider_grayed, value);
    RewindAndReloadInstruments();
}

// Flips the stored flag rather than reading the button. This stays in step only because
// RefreshChannelMap sets the button from the flag whenever the channel changes.
void lock_pan_callback(FL_OBJECT* obj, long) {
    if (ShowHelpInHelpMode(help_auto_pan_form, obj))
        return;
    cur_settings().lock_pan_flags[channel()] = !cur_settings().lock_pan_flags[channel()];
}

void channel_reverb_callback(FL_OBJECT*, long) {
    cur_settings().channel_reverb_flags[channel()] = !cur_settings().channel_reverb_flags[channel()];
}

// obj goes to the help test so that, in help mode, the light button is released again and the flag
// is left alone.
void channel_percussion_callback(FL_OBJECT* obj, long) {
    if (ShowHelpInHelpMode(help_percussion_map_form, obj))
        return;
    const int c = channel();
    cur_settings().percussion_flags[c] = !cur_settings().percussion_flags[c];
    // The channel's notes are loaded again, from the drum set or from their instruments.
    ApplyChannelPercussion(c);
}

// A negative number from fl_get_browser is turned into its positive line. When the resulting line
// has no text (for example, no line is chosen), nothing happens. Otherwise the line and up to 127
// characters of its text are kept for the General MIDI dialog, which is then shown.
void channel_instrument_browser_callback(FL_OBJECT*, long) {
    int line = fl_get_browser(channel_instrument_browser);
    if (line < 0)
        line = -line;
    const char* text = fl_get_browser_line(channel_instrument_browser, line);
    if (!text)
        return;
    chosen_instrument_line = line;
    std::snprintf(chosen_instrument_text, sizeof chosen_instrument_text, "%s", text);
    fl_show_form(general_midi_select_form, FORM_PLACE_MOUSE, FORM_FULLBORDER, "General Midi");
}

// Clearing the flag here pairs with keyboard_map_callback setting it.
void done_channel_map_callback(FL_OBJECT*, long) {
    fl_hide_form(channel_map_form);
    channel_map_shown_flag = 0;
}

// current_dir_name returns to "." (the working directory). Every other field goes back to zero or
// empty.
void reset_dialogs() {
    help_mode_flag = 0;
    current_help_form = nullptr;
    current_map_channel = 0;
    channel_map_shown_flag = 0;
    chosen_program = 0;
    chosen_instrument_line = 0;
    chosen_instrument_text[0] = '\0';
    continuous_play_flag = 0;
    std::snprintf(current_dir_name, sizeof current_dir_name, ".");
}

}  // namespace vornu
