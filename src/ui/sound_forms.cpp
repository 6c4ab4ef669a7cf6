// The sound options form (reverb, spatialize, humanize, channel-10 drums, and the doors to
// the sample-rate and transpose dialogs) and the General MIDI dialog, which replaces one
// instrument of the channel shown in the channel map by any of the 128 programs.
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "core/settings.h"
#include "player/song_view.h"
#include "ui/dialog_kit.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace vornu {

FL_FORM* sound_form = nullptr;
FL_OBJECT* keyboard_sample_rate_button = nullptr;
FL_OBJECT* master_reverb_button = nullptr;
FL_OBJECT* spatialize_toggle_button = nullptr;
FL_OBJECT* humanize_toggle_button = nullptr;
FL_OBJECT* ch10_drums_button = nullptr;
FL_OBJECT* keyboard_transpose_button = nullptr;
FL_OBJECT* keyboard_transpose_button_grayed = nullptr;
FL_OBJECT* done_sound = nullptr;

FL_FORM* general_midi_select_form = nullptr;
FL_OBJECT* general_midi_cancel_button = nullptr;
FL_OBJECT* general_midi_ok_button = nullptr;
FL_OBJECT* general_midi_instrument_browser = nullptr;

int chosen_program = 0;
int chosen_instrument_line = 0;
char chosen_instrument_text[128] = "";

namespace {

FL_OBJECT* add_option_button(int type, float y, float w, const char* label,
                             FL_CALLBACKPTR callback) {
    FL_OBJECT* obj = type < 0 ? fl_add_lightbutton(FORM_PUSH_BUTTON, 20, y, w, 25, label)
                              : fl_add_button(type, 20, y, w, 25, label);
    if (type >= 0)
        fl_set_object_color(obj, 47, 58);
    fl_set_object_lcol(obj, FORM_BLUE);
    fl_set_object_lsize(obj, 8);
    if (callback)
        fl_set_call_back(obj, callback, 0);
    return obj;
}

}  // namespace

void create_form_sound_form() {
    sound_form = kit::begin_dialog(140, 275);
    FL_OBJECT* obj = fl_add_box(FORM_FRAME_BOX, 10, 45, 120, 195, "");
    fl_set_object_color(obj, 0, 47);
    fl_set_object_lcol(obj, FORM_YELLOW);
    kit::add_title(5, 245, 130, 20, "Sound Options", 8);

    keyboard_sample_rate_button = add_option_button(FORM_NORMAL_BUTTON, 205, 100, "Sample Rate...",
                                                    keyboard_sample_rate_callback);
    master_reverb_button = add_option_button(-1, 175, 100, "Reverb", master_reverb_callback);
    spatialize_toggle_button =
        add_option_button(-1, 145, 100, "Spatialize", spatialize_toggle_button_callback);
    humanize_toggle_button =
        add_option_button(-1, 115, 100, "Humanize", humanize_toggle_button_callback);
    ch10_drums_button = add_option_button(-1, 85, 100, "Ch10 Drums", ch10_drums_callback);
    keyboard_transpose_button = add_option_button(FORM_NORMAL_BUTTON, 55, 100.6f, "Transpose...",
                                                  keyboard_transpose_callback);
    keyboard_transpose_button_grayed =
        add_option_button(FORM_NORMAL_BUTTON, 55, 100.6f, "Transpose...", nullptr);
    fl_set_object_lcol(keyboard_transpose_button_grayed, 39);
    fl_deactivate_object(keyboard_transpose_button_grayed);

    done_sound = kit::add_done(25, 10, 90, 25, done_sound_callback);
    fl_end_form();
}

void create_form_general_midi_select_form() {
    general_midi_select_form = kit::begin_dialog(245, 615);
    general_midi_cancel_button = kit::add_done(160, 10, 75, 30, general_midi_cancel_callback, "Cancel");
    general_midi_ok_button = kit::add_done(15, 10, 130, 30, general_midi_ok_callback, "Ok");

    general_midi_instrument_browser =
        fl_add_browser(FORM_HOLD_BROWSER, 10, 50, 225, 540, "General Midi Instrument");
    fl_set_object_boxtype(general_midi_instrument_browser, FORM_FRAME_BOX);
    fl_set_object_color(general_midi_instrument_browser, FORM_BLACK, FORM_BLUE);
    fl_set_object_lcol(general_midi_instrument_browser, FORM_YELLOW);
    fl_set_object_lsize(general_midi_instrument_browser, 8);
    fl_set_object_lstyle(general_midi_instrument_browser, FORM_BOLD_STYLE);
    fl_set_object_align(general_midi_instrument_browser, FORM_ALIGN_TOP);
    fl_set_browser_textcolor(general_midi_instrument_browser, FORM_WHITE);
    fl_set_call_back(general_midi_instrument_browser, general_midi_browser_callback, 0);
    fl_end_form();
}

int ProgramOfInstrumentLine(const char* text) {
    if (!text)
        return -1;
    for (const char* p = text; *p; ++p)
        if (std::isdigit(static_cast<unsigned char>(*p)))
            return static_cast<int>(std::strtol(p, nullptr, 10));
    return -1;
}

void AddGeneralMidiProgramLine(const char* name) {
    if (general_midi_instrument_browser && name)
        fl_add_browser_line(general_midi_instrument_browser, name);
}

void sound_callback(FL_OBJECT*, long) {
    // Only Reverb is brought in line with its flag here; the other switches keep the state
    // of their own clicks.
    if (vornu_keyboard_form)
        fl_freeze_form(vornu_keyboard_form);
    fl_set_button(master_reverb_button, cur_settings().master_reverb_flag);
    fl_hide_form(sound_form);
    fl_show_form(sound_form, FORM_PLACE_MOUSE, FORM_FULLBORDER, "Sound");
    if (vornu_keyboard_form)
        fl_unfreeze_form(vornu_keyboard_form);
}

void done_sound_callback(FL_OBJECT*, long) { fl_hide_form(sound_form); }

void master_reverb_callback(FL_OBJECT* obj, long) {
    if (ShowHelpInHelpMode(help_reverb_form, obj))
        return;
    cur_settings().master_reverb_flag = !cur_settings().master_reverb_flag;
}

void spatialize_toggle_button_callback(FL_OBJECT* obj, long) {
    if (ShowHelpInHelpMode(help_spatialize_form, obj))
        return;
    SetSpatialize(!cur_settings().spatialize_flag);
}

void humanize_toggle_button_callback(FL_OBJECT*, long) {
    // No help form: flips in help mode too. Read when the next song's list is built.
    cur_settings().humanize_flag = !cur_settings().humanize_flag;
}

void ch10_drums_callback(FL_OBJECT* obj, long) {
    if (ShowHelpInHelpMode(help_ch10_drums_form, obj))
        return;
    cur_settings().ch10_drums_flag = !cur_settings().ch10_drums_flag;
    ApplyChannel10Drums();
}

void general_midi_browser_callback(FL_OBJECT*, long) {
    // A click that deselects the line gives a negative number: the last choice stays.
    const int line = fl_get_browser(general_midi_instrument_browser);
    if (line >= 1 && line <= 128)
        chosen_program = line - 1;
}

void general_midi_cancel_callback(FL_OBJECT*, long) { fl_hide_form(general_midi_select_form); }

void general_midi_ok_callback(FL_OBJECT*, long) {
    const int new_program = chosen_program >= 0 && chosen_program < 128 ? chosen_program : 0;
    const int track = ReplaceChannelProgram(current_map_channel, ProgramOfInstrumentLine(chosen_instrument_text),
                                            new_program);
    // A channel without notes (a list left over from the previous song, or no song) has
    // no line of its own to rewrite and no note to change.
    if (track >= 0) {
        if (chosen_instrument_line >= 1 &&
            chosen_instrument_line <= fl_get_browser_maxline(channel_instrument_browser)) {
            char line[160];
            std::snprintf(line, sizeof line, "%s %d  TR:%d", ProgramDisplayName(new_program), new_program,
                          track + 1);
            fl_replace_browser_line(channel_instrument_browser, chosen_instrument_line, line);
        }
        // The patch is read again even when it was loaded before.
        ReloadProgram(new_program);
    }
    fl_hide_form(general_midi_select_form);
}

}  // namespace vornu
