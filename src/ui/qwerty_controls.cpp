// The window side of the computer-keyboard synthesizer: "qwerty" starts and ends the mode,
// which the event loop's timer runs, the letter rows choose the section, and the main
// window's key presses and releases reach the synthesizer through the forms layer's key
// queue.
#include "ui/qwerty_controls.h"

#include "core/settings.h"
#include "player/keyboard.h"
#include "ui/forms.h"
#include "ui/load_song.h"
#include "ui/main_controls.h"
#include "ui/main_window.h"
#include "ui/playback.h"

namespace vornu {

int qwerty_mode_running_flag = 0;

namespace {

bool mode_timer_set = false;

void queue_keys(bool on) {
    for (int n = 0; n < KEYBOARD_KEYS; n++) {
        if (on)
            fl_qdevice(KeyboardKeyDevice(n));
        else
            fl_unqdevice(KeyboardKeyDevice(n));
    }
}

void mode_timer(void*);

void set_mode_timer(double seconds) {
    if (mode_timer_set) return;
    mode_timer_set = true;
    fl_add_timeout(seconds, mode_timer, nullptr);
}

// One run of the mode; a negative value when it does not run.
double mode_tick() { return qwerty_mode_running_flag ? RunKeyboardMode() : -1.0; }

void mode_timer(void*) {
    mode_timer_set = false;
    const double next = mode_tick();
    if (next >= 0.0) set_mode_timer(next);
}

}  // namespace

void ShowQwertySection(int section) {
    fl_freeze_form(vornu_keyboard_form);
    for (int s = 0; s < KEYBOARD_SECTIONS; s++) {
        fl_hide_object(qwerty_synth_black_letters[s]);
        fl_hide_object(qwerty_synth_white_letters[s]);
    }
    if (section >= 0 && section < KEYBOARD_SECTIONS) {
        fl_show_object(qwerty_synth_black_letters[section]);
        fl_show_object(qwerty_synth_white_letters[section]);
    }
    fl_unfreeze_form(vornu_keyboard_form);
}

int EndQwertyMode() {
    if (!qwerty_mode_running_flag) return 0;
    EndKeyboardMode();
    queue_keys(false);
    fl_qreset();
    ShowQwertySection(-1);
    fl_set_button(qwerty_button, 0);
    qwerty_mode_running_flag = 0;
    return 1;
}

double QwertyModeTick() { return mode_tick(); }

void ReleaseLostQwertyKeys() {
    if (qwerty_mode_running_flag) fl_qrelease_lost_keys();
}

void CloseQwertyModeForExit() { CloseKeyboardModeOutput(); }

void qwerty_callback(FL_OBJECT*, long) {
    // A second press ends the running mode.
    if (EndQwertyMode()) return;
    // The mode switched on without running (the preferences): this press switches it off.
    if (cur_settings().qwerty_play_flag) {
        cur_settings().qwerty_play_flag = 0;
        queue_keys(false);
        fl_qreset();
        ShowQwertySection(-1);
        fl_set_button(qwerty_button, 0);
        return;
    }
    if (song_load_running_flag) {
        fl_set_button(qwerty_button, 0);
        return;
    }
    // A playing song stops first.
    StopSongForControl();

    cur_settings().qwerty_play_flag = 1;
    qwerty_mode_running_flag = 1;
    fl_set_button(qwerty_button, 1);
    ShowQwertySection(cur_settings().current_qwerty_play_section);
    fl_qreset();
    queue_keys(true);
    // The keys come from the forms layer's queue.
    BeginKeyboardMode(fl_qpeek, fl_qread);
    // The event loop runs the mode from here on.
    set_mode_timer(0.0);
}

// Both rows of a section choose it, while the mode is on.
void white_key_letters_button_callback(FL_OBJECT*, long section) {
    if (!cur_settings().qwerty_play_flag || section < 0 || section >= KEYBOARD_SECTIONS) return;
    ShowQwertySection(static_cast<int>(section));
    cur_settings().current_qwerty_play_section = static_cast<int>(section);
}

void black_key_letters_button_callback(FL_OBJECT* obj, long section) {
    white_key_letters_button_callback(obj, section);
}

}  // namespace vornu
