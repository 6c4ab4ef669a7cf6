// The song information window (the text events of the loaded song, one line each, filled
// by the MIDI reader) and the about window.
#include "ui/dialog_kit.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace vornu {

// The song information window, built once by create_form_info_form; keyboard_info_callback shows
// it and its Done button hides it again.
FL_FORM* info_form = nullptr;
// Stays null until create_form_info_form runs, so lines can be added to the browser only after the
// form is built.
FL_OBJECT* info_browser = nullptr;
FL_OBJECT* done_info_button = nullptr;
FL_FORM* register_form = nullptr;
FL_OBJECT* done_register_button = nullptr;

// The objects added between begin_dialog and fl_end_form belong to info_form, and this has to run
// before keyboard_info_callback, whose hide and show use info_form.
void create_form_info_form() {
    info_form = kit::begin_dialog(370, 485);
    kit::add_title(10, 455, 350, 24, "Midi File Information", 14);

    // Read-only: the lines carry their own "@C<index>" colours, the rest is cyan.
    info_browser = fl_add_browser(FORM_NORMAL_BROWSER, 10, 50, 350, 400, "");
    fl_set_object_boxtype(info_browser, FORM_FRAME_BOX);
    // Black is the browser's box colour; the second colour, yellow, is the one the toolkit gives a
    // selected line.
    fl_set_object_color(info_browser, FORM_BLACK, FORM_YELLOW);
    fl_set_browser_textcolor(info_browser, FORM_CYAN);
    fl_set_browser_fontsize(info_browser, 8);
    fl_set_browser_fontstyle(info_browser, FORM_BOLD_STYLE);

    done_info_button = kit::add_done(270, 10, 90, 30, done_info_button_callback);
    fl_end_form();
}

// Builds the about window from static boxes and texts and a Done button; register_callback shows
// it and done_register_callback hides it.
void create_form_register_form() {
    register_form = kit::begin_dialog(520, 490);

    // Heading: name and version.
    FL_OBJECT* obj = fl_add_box(FORM_FRAME_BOX, 20, 400, 480, 75, "Vornu 2.0 (beta)");
    fl_set_object_color(obj, FORM_BLACK, 47);
    fl_set_object_lcol(obj, FORM_YELLOW);
    fl_set_object_lsize(obj, 24);
    fl_set_object_lstyle(obj, FORM_BOLDITALIC_STYLE);

    obj = fl_add_text(FORM_NORMAL_TEXT, 20, 368, 480, 24, "Written by the Vornu team");
    fl_set_object_lcol(obj, FORM_WHITE);
    fl_set_object_lsize(obj, 12);
    fl_set_object_lstyle(obj, FORM_BOLD_STYLE);
    fl_set_object_align(obj, FORM_ALIGN_CENTER);
    obj = fl_add_text(FORM_NORMAL_TEXT, 20, 344, 480, 22,
                      "A MIDI file player with its own wavetable synthesizer");
    fl_set_object_lcol(obj, FORM_WHITE);
    fl_set_object_lsize(obj, 11);
    fl_set_object_align(obj, FORM_ALIGN_CENTER);

    // The frame with what the program is about and the credits.
    obj = fl_add_box(FORM_FRAME_BOX, 20, 55, 480, 280, "");
    fl_set_object_color(obj, FORM_BLACK, 47);
    static const char* const about_lines[] = {
        "Vornu plays Standard MIDI Files through a software synthesizer",
        "that renders every note from Gravis UltraSound patches.",
        "",
        "- map each MIDI channel to any General MIDI instrument or to drums",
        "- set volume, pan, transpose, fine tune and reverb per channel",
        "- reverb, spatial delay, smoothing filter and humanized timing",
        "- store a song's instrument mapping in a configuration file",
        "- play lists, and the computer keyboard as a live instrument",
    };
    // Each line sits 22 units below the one before, starting at 300, so the eight entries land at
    // 300, 278 and so on down to 146, clear of the two green lines at 95 and 70.
    float y = 300;
    for (const char* line : about_lines) {
        obj = fl_add_text(FORM_NORMAL_TEXT, 35, y, 450, 20, line);
        fl_set_object_lcol(obj, FORM_CYAN);
        fl_set_object_lsize(obj, 10);
        y -= 22;
    }
    obj = fl_add_text(FORM_NORMAL_TEXT, 35, 95, 450, 20,
                      "The user interface is built on the FLTK toolkit.");
    fl_set_object_lcol(obj, FORM_GREEN);
    fl_set_object_lsize(obj, 10);
    obj = fl_add_text(FORM_NORMAL_TEXT, 35, 70, 450, 20,
                      "Thanks to everyone who tried it out and sent suggestions.");
    fl_set_object_lcol(obj, FORM_GREEN);
    fl_set_object_lsize(obj, 10);

    done_register_button = kit::add_done(410, 12, 90, 30, done_register_callback);
    fl_end_form();
}

// Info is a normal button, so no own button is handed to ShowHelpInHelpMode to release; in help
// mode the help form opens instead of the information window.
void keyboard_info_callback(FL_OBJECT*, long) {
    if (ShowHelpInHelpMode(help_info_form, nullptr))
        return;
    // Hiding first brings an open window forward, at the mouse.
    if (vornu_keyboard_form)
        fl_freeze_form(vornu_keyboard_form);
    fl_hide_form(info_form);
    fl_show_form(info_form, FORM_PLACE_MOUSE, FORM_FULLBORDER, "Midi Info");
    // The main window was frozen across the hide and show and is thawed here, so it redraws once.
    if (vornu_keyboard_form)
        fl_unfreeze_form(vornu_keyboard_form);
}

// Ignores its arguments and hides info_form whether it is shown or not.
void done_info_button_callback(FL_OBJECT*, long) { fl_hide_form(info_form); }

// Unlike Info, About has no help-mode check, so it opens the about window in help mode too, and it
// shows without the hide that keyboard_info_callback does first.
void register_callback(FL_OBJECT*, long) {
    fl_show_form(register_form, FORM_PLACE_MOUSE, FORM_FULLBORDER, "Register");
}

void done_register_callback(FL_OBJECT*, long) { fl_hide_form(register_form); }

}  // namespace vornu
