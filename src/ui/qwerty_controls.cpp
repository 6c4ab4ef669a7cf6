// The window side of the computer-keyboard synthesizer: "qwerty" starts and ends the mode,
// the letter rows choose the section, and the main window's key presses and releases reach
// the synthesizer through the forms layer's key queue.
#include "ui/qwerty_controls.h"

#include "core/settings.h"
#include "core/stop.h"
#include "synth/audio_out.h"
#include "synth/qwerty.h"
#include "ui/forms.h"
#include "ui/load_song.h"
#include "ui/main_controls.h"
#include "ui/main_window.h"

namespace vornu {

int qwerty_mode_running_flag = 0;

namespace {

// The toolkit runs while the loop waits; a key let go in another window is released then,
// so that its note does not sound on for ever.
void wait_for_keys(double seconds) {
    fl_wait_events(seconds);
    fl_qrelease_lost_keys();
}

const QwertyEventSource window_keys = {fl_qpeek, fl_qread, wait_for_keys};

void queue_keys(bool on) {
    for (uint16_t device : keyboard_devs) {
        if (on)
            fl_qdevice(device);
        else
            fl_unqdevice(device);
    }
}

}  // namespace

void ShowQwertySection(int section) {
    fl_freeze_form(vornu_keyboard_form);
    for (int s = 0; s < QWERTY_SECTIONS; s++) {
        fl_hide_object(qwerty_synth_black_letters[s]);
        fl_hide_object(qwerty_synth_white_letters[s]);
    }
    if (section >= 0 && section < QWERTY_SECTIONS) {
        fl_show_object(qwerty_synth_black_letters[section]);
        fl_show_object(qwerty_synth_white_letters[section]);
    }
    fl_unfreeze_form(vornu_keyboard_form);
}

int EndQwertyMode() {
    if (!qwerty_mode_running_flag) return 0;
    cur_settings().qwerty_play_flag = 0;
    return 1;
}

void CloseQwertyModeForExit() {
    CloseQWERTYAudio();
    cur_settings().qwerty_play_flag = 0;
}

void qwerty_callback(FL_OBJECT* obj, long arg) {
    // A second press ends the running mode; its loop returns into the first press's call
    // below, which puts the window back.
    if (EndQwertyMode()) {
        fl_set_button(qwerty_button, 0);
        return;
    }
    // The mode switched on without its loop (the preferences): this press switches it off.
    if (cur_settings().qwerty_play_flag) {
        cur_settings().qwerty_play_flag = 0;
        queue_keys(false);
        fl_qreset();
        ShowQwertySection(-1);
        fl_set_button(qwerty_button, 0);
        return;
    }
    // A playing song stops first; the mode starts once the stop is recovered from.
    if (DeferLoadWhilePlaying(qwerty_callback, obj, arg)) return;
    if (song_load_running_flag) {
        fl_set_button(qwerty_button, 0);
        return;
    }

    cur_settings().qwerty_play_flag = 1;
    qwerty_mode_running_flag = 1;
    fl_set_button(qwerty_button, 1);
    ShowQwertySection(cur_settings().current_qwerty_play_section);
    fl_qreset();
    queue_keys(true);
    cur_qwerty().qwerty_event_source = window_keys;

    QWERTYsynth();

    queue_keys(false);
    fl_qreset();
    ShowQwertySection(-1);
    fl_set_button(qwerty_button, 0);
    qwerty_mode_running_flag = 0;
}

// Both rows of a section choose it, while the mode is on.
void white_key_letters_button_callback(FL_OBJECT*, long section) {
    if (!cur_settings().qwerty_play_flag || section < 0 || section >= QWERTY_SECTIONS) return;
    ShowQwertySection(static_cast<int>(section));
    cur_settings().current_qwerty_play_section = static_cast<int>(section);
}

void black_key_letters_button_callback(FL_OBJECT* obj, long section) {
    white_key_letters_button_callback(obj, section);
}

}  // namespace vornu
