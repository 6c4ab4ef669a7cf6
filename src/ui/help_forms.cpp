// Help mode and the twenty help forms: one small form per control, shown instead of the
// control's action while the main window's Help button is pressed in.
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace vornu {

int help_mode_flag = 0;
FL_FORM* current_help_form = nullptr;

FL_FORM* help_auto_pan_form = nullptr;
FL_FORM* help_spatialize_form = nullptr;
FL_FORM* help_reverb_form = nullptr;
FL_FORM* help_ch10_drums_form = nullptr;
FL_FORM* help_percussion_map_form = nullptr;
FL_FORM* help_map_form = nullptr;
FL_FORM* help_load_cfg_form = nullptr;
FL_FORM* help_max_polyphony_form = nullptr;
FL_FORM* help_track_form = nullptr;
FL_FORM* help_sync_form = nullptr;
FL_FORM* help_filter_form = nullptr;
FL_FORM* help_stereo_form = nullptr;
FL_FORM* help_on_form = nullptr;
FL_FORM* help_info_form = nullptr;
FL_FORM* help_tempo_form = nullptr;
FL_FORM* help_transpose_form = nullptr;
FL_FORM* help_sample_rate_form = nullptr;
FL_FORM* help_set_time_form = nullptr;
FL_FORM* help_trace_form = nullptr;
FL_FORM* help_load_form = nullptr;

namespace {

// Every help form has the same layout: a dark frame titled "Help" holding the heading and
// one line of explanation, and a Done button under its right end.
FL_FORM* build_help_form(const char* heading, const char* text) {
    FL_FORM* form = fl_bgn_form(FORM_NO_BOX, 440, 170);
    FL_OBJECT* obj = fl_add_box(FORM_UP_BOX, 0, 0, 440, 170, "");
    fl_set_object_color(obj, 36, 47);

    obj = fl_add_box(FORM_FRAME_BOX, 8, 50, 424, 92, "Help");
    fl_set_object_color(obj, 0, 47);
    fl_set_object_lcol(obj, FORM_YELLOW);
    fl_set_object_lsize(obj, 16);
    fl_set_object_lstyle(obj, FORM_BOLD_STYLE);
    fl_set_object_align(obj, FORM_ALIGN_TOP);

    obj = fl_add_text(FORM_NORMAL_TEXT, 25, 102, 390, 32, heading);
    fl_set_object_lcol(obj, FORM_GREEN);
    fl_set_object_lsize(obj, 16);
    fl_set_object_lstyle(obj, FORM_BOLD_STYLE);
    fl_set_object_align(obj, FORM_ALIGN_CENTER);

    // Small enough for the longest explanation to fit the frame on one line.
    obj = fl_add_text(FORM_NORMAL_TEXT, 10, 62, 420, 30, text);
    fl_set_object_lcol(obj, FORM_CYAN);
    fl_set_object_lsize(obj, 9);
    fl_set_object_align(obj, FORM_ALIGN_CENTER);

    obj = fl_add_button(FORM_NORMAL_BUTTON, 342, 10, 90, 30, "Done");
    fl_set_object_color(obj, 47, 58);
    fl_set_call_back(obj, done_help_button_callback, 0);
    fl_end_form();
    return form;
}

}  // namespace

void create_form_help_auto_pan_form() {
    help_auto_pan_form = build_help_form("Auto Pan", "Activate to use pan information from midi file.");
}
void create_form_help_spatialize_form() {
    help_spatialize_form = build_help_form(
        "Spatialize", "Activate for an enhanced 3d effect when stereo is enabled.");
}
void create_form_help_reverb_form() {
    help_reverb_form =
        build_help_form("Reverb", "Activate to enable reverb effect. Requires extra proccessing.");
}
void create_form_help_ch10_drums_form() {
    help_ch10_drums_form = build_help_form(
        "Channel 10 Drums", "Activate if drums are on channel 10 (general midi).");
}
void create_form_help_percussion_map_form() {
    help_percussion_map_form = build_help_form(
        "Change Percussion Mapping", "Change the drum mappings. Select from the lists.");
}
void create_form_help_map_form() {
    help_map_form = build_help_form("Set Track Options",
                                    "Select Instruments, transpose, dynamic range, etc..");
}
void create_form_help_load_cfg_form() {
    help_load_cfg_form = build_help_form(
        "Load Config File", "Load in a midi config file for non-general midi files.");
}
void create_form_help_max_polyphony_form() {
    help_max_polyphony_form = build_help_form(
        "Select Polyphony", "Adjust the polyphony, the higher the more processing required.");
}
void create_form_help_track_form() {
    help_track_form =
        build_help_form("Show Track on Keyboard", "Toggle display of track on keyboard.");
}
void create_form_help_sync_form() {
    help_sync_form = build_help_form(
        "Sync", "Synchronize the audio with the keyboard display(cpu intensive)");
}
void create_form_help_filter_form() {
    help_filter_form = build_help_form(
        "Filter", "Activate to eliminate noise from resampling.(cpu intensive)");
}
void create_form_help_stereo_form() {
    help_stereo_form = build_help_form("Stereo", "Enables stereo playback.(cpu intensive)");
}
void create_form_help_on_form() {
    help_on_form =
        build_help_form("On Button", "Turn on to display tracks on keyboard while playing.");
}
void create_form_help_info_form() {
    help_info_form = build_help_form(
        "Midi Information",
        "Display text information from midi file. First number is the track.");
}
void create_form_help_tempo_form() {
    help_tempo_form = build_help_form("Tempo", "Adjust the tempo from 1/4 to 4 times original.");
}
void create_form_help_transpose_form() {
    help_transpose_form = build_help_form("Transpose", "Transpose up or down by half steps.");
}
void create_form_help_sample_rate_form() {
    help_sample_rate_form = build_help_form(
        "Sample Rate", "Change sample rate before loading midi file.(resamples)");
}
void create_form_help_set_time_form() {
    help_set_time_form = build_help_form(
        "Set Song Position", "Move forward or backward through song while playing.");
}
void create_form_help_trace_form() {
    help_trace_form =
        build_help_form("Trace", "Mark the previously played keys on the keyboard");
}
void create_form_help_load_form() {
    help_load_form = build_help_form("Load Midi File", "Load in a general midi file.");
}

void create_help_forms() {
    create_form_help_auto_pan_form();
    create_form_help_spatialize_form();
    create_form_help_reverb_form();
    create_form_help_ch10_drums_form();
    create_form_help_percussion_map_form();
    create_form_help_map_form();
    create_form_help_load_cfg_form();
    create_form_help_max_polyphony_form();
    create_form_help_track_form();
    create_form_help_sync_form();
    create_form_help_filter_form();
    create_form_help_stereo_form();
    create_form_help_on_form();
    create_form_help_info_form();
    create_form_help_tempo_form();
    create_form_help_transpose_form();
    create_form_help_sample_rate_form();
    create_form_help_set_time_form();
    create_form_help_trace_form();
    create_form_help_load_form();
}

int ShowHelpInHelpMode(FL_FORM* help_form, FL_OBJECT* own_button) {
    if (!help_mode_flag)
        return 0;
    if (help_form) {
        // A help form that is open already stays where it is (the layer ignores the show).
        fl_show_form(help_form, FORM_PLACE_MOUSE, FORM_FULLBORDER, "HELP");
        current_help_form = help_form;
    }
    if (own_button)
        fl_set_button(own_button, 0);
    return 1;
}

void keyboard_help_callback(FL_OBJECT*, long) {
    // The pressed-in Help button is the only sign of help mode.
    if (vornu_keyboard_form)
        fl_freeze_form(vornu_keyboard_form);
    help_mode_flag = !help_mode_flag;
    if (vornu_keyboard_form)
        fl_unfreeze_form(vornu_keyboard_form);
}

void done_help_button_callback(FL_OBJECT* obj, long) {
    // One Done callback serves every help form. It closes the form that holds the pressed
    // button, so that with several help forms open each Done closes its own; called
    // without an object it closes the help form shown last.
    FL_FORM* form = obj ? fl_get_object_form(obj) : nullptr;
    if (!form)
        form = current_help_form;
    if (form)
        fl_hide_form(form);
}

}  // namespace vornu
