// Help mode and the twenty help forms: one small form per control, shown instead of the
// control's action while the main window's Help button is pressed in.
#include "ui/dialog_kit.h"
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
    FL_FORM* form = kit::begin_dialog(440, 170);
    kit::add_frame(8, 50, 424, 92, "Help", FORM_BLACK, 16);

    FL_OBJECT* obj = fl_add_text(FORM_NORMAL_TEXT, 25, 102, 390, 32, heading);
    fl_set_object_lcol(obj, FORM_GREEN);
    fl_set_object_lsize(obj, 16);
    fl_set_object_lstyle(obj, FORM_BOLD_STYLE);
    fl_set_object_align(obj, FORM_ALIGN_CENTER);

    // Small enough for the longest explanation to fit the frame on one line.
    obj = fl_add_text(FORM_NORMAL_TEXT, 10, 62, 420, 30, text);
    fl_set_object_lcol(obj, FORM_CYAN);
    fl_set_object_lsize(obj, 9);
    fl_set_object_align(obj, FORM_ALIGN_CENTER);

    kit::add_done(342, 10, 90, 30, done_help_button_callback);
    fl_end_form();
    return form;
}

// Each control's help form, in the order they are built: the form, its heading and its
// one line of explanation.
struct HelpText {
    FL_FORM** form;
    const char* heading;
    const char* text;
};
constexpr HelpText help_texts[] = {
    {&help_auto_pan_form, "Auto Pan",
     "Activate to use pan information from midi file."},
    {&help_spatialize_form, "Spatialize",
     "Activate for an enhanced 3d effect when stereo is enabled."},
    {&help_reverb_form, "Reverb",
     "Activate to enable reverb effect. Requires extra proccessing."},
    {&help_ch10_drums_form, "Channel 10 Drums",
     "Activate if drums are on channel 10 (general midi)."},
    {&help_percussion_map_form, "Change Percussion Mapping",
     "Change the drum mappings. Select from the lists."},
    {&help_map_form, "Set Track Options",
     "Select Instruments, transpose, dynamic range, etc.."},
    {&help_load_cfg_form, "Load Config File",
     "Load in a midi config file for non-general midi files."},
    {&help_max_polyphony_form, "Select Polyphony",
     "Adjust the polyphony, the higher the more processing required."},
    {&help_track_form, "Show Track on Keyboard",
     "Toggle display of track on keyboard."},
    {&help_sync_form, "Sync",
     "Synchronize the audio with the keyboard display(cpu intensive)"},
    {&help_filter_form, "Filter",
     "Activate to eliminate noise from resampling.(cpu intensive)"},
    {&help_stereo_form, "Stereo",
     "Enables stereo playback.(cpu intensive)"},
    {&help_on_form, "On Button",
     "Turn on to display tracks on keyboard while playing."},
    {&help_info_form, "Midi Information",
     "Display text information from midi file. First number is the track."},
    {&help_tempo_form, "Tempo",
     "Adjust the tempo from 1/4 to 4 times original."},
    {&help_transpose_form, "Transpose",
     "Transpose up or down by half steps."},
    {&help_sample_rate_form, "Sample Rate",
     "Change sample rate before loading midi file.(resamples)"},
    {&help_set_time_form, "Set Song Position",
     "Move forward or backward through song while playing."},
    {&help_trace_form, "Trace",
     "Mark the previously played keys on the keyboard"},
    {&help_load_form, "Load Midi File",
     "Load in a general midi file."},
};

}  // namespace

void create_help_forms() {
    for (const HelpText& h : help_texts) *h.form = build_help_form(h.heading, h.text);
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
