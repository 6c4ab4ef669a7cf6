// The window side of the computer-keyboard synthesizer: "qwerty" starts and ends the mode,
// which the event loop's timer runs, the letter rows choose the section, and the main
// window's key presses and releases reach the synthesizer through the forms layer's key
// queue.
#include "ui/qwerty_controls.h"

#include <algorithm>
#include <chrono>

#include "core/settings.h"
#include "synth/audio_out.h"
#include "synth/qwerty.h"
#include "ui/forms.h"
#include "ui/load_song.h"
#include "ui/main_controls.h"
#include "ui/main_window.h"
#include "ui/playback.h"

namespace vornu {

int qwerty_mode_running_flag = 0;

namespace {

using clock_type = std::chrono::steady_clock;

// While no key sounds the timer looks at the key queue this often; while one sounds it
// runs at least this often, so that a key is heard soon after it is pressed.
constexpr double KEY_TICK_SECONDS = 0.01;
// The longest one run of the timer renders before the window handles its events.
constexpr double MODE_SLICE_SECONDS = 0.005;

// Without a port the passes follow the clock: the samples made since the mode started,
// ahead of what the clock has played by at most the queue's low mark.
clock_type::time_point pace_origin;
long long paced_samples = 0;
bool mode_timer_set = false;

// The keys are taken from the forms layer's queue; nothing waits for one (the timer
// comes back instead).
void no_wait(double) {}
const QwertyEventSource window_keys = {fl_qpeek, fl_qread, no_wait};

void queue_keys(bool on) {
    for (uint16_t device : keyboard_devs) {
        if (on)
            fl_qdevice(device);
        else
            fl_unqdevice(device);
    }
}

double rate() { return cur_settings().sample_rate > 0 ? cur_settings().sample_rate : 44100; }

// Seconds until a pass may stage more samples: 0 now. A port takes more once it holds no
// more than its low mark; without one, the clock must have played all but that much.
double wait_for_room() {
    if (cur_output().qwerty_audio_port) {
        const long channels = ALgetchannels(cur_output().qwerty_audio_port) == 2 ? 2 : 1;
        const long over = ALgetfilled(cur_output().qwerty_audio_port) - QWERTY_QUEUE_LOW * channels;
        return over <= 0 ? 0.0 : static_cast<double>(over) / channels / rate();
    }
    const double played = std::chrono::duration<double>(clock_type::now() - pace_origin).count() * rate();
    const double over = static_cast<double>(paced_samples) - played - QWERTY_QUEUE_LOW;
    return over <= 0.0 ? 0.0 : over / rate();
}

void mode_timer(void*);

void set_mode_timer(double seconds) {
    if (mode_timer_set) return;
    mode_timer_set = true;
    fl_add_timeout(seconds, mode_timer, nullptr);
}

// One run of the mode: the queued keys and the passes of the sounding notes while there
// is room for their samples.
double mode_tick() {
    if (!qwerty_mode_running_flag) return -1.0;
    const auto started = clock_type::now();
    for (;;) {
        const double wait = wait_for_room();
        if (wait > 0.0) return std::clamp(wait, 0.001, KEY_TICK_SECONDS);
        if (QwertyPass()) {
            paced_samples += 2;
        } else {
            // Nothing sounds: the last samples go out, and the timer waits for keys. The
            // clock's pacing starts again with the next note.
            QwertyFlushOutput();
            pace_origin = clock_type::now();
            paced_samples = 0;
            if (!fl_qpeek()) return KEY_TICK_SECONDS;
        }
        if (std::chrono::duration<double>(clock_type::now() - started).count() >= MODE_SLICE_SECONDS) return 0.0;
    }
}

void mode_timer(void*) {
    mode_timer_set = false;
    const double next = mode_tick();
    if (next >= 0.0) set_mode_timer(next);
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
    QwertyEnd();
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

void CloseQwertyModeForExit() {
    CloseQWERTYAudio();
    cur_settings().qwerty_play_flag = 0;
}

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
    cur_qwerty().qwerty_event_source = window_keys;
    // The window paces a run without a port itself.
    cur_qwerty().qwerty_pace_flag = 0;
    QwertyBegin();
    pace_origin = clock_type::now();
    paced_samples = 0;
    // The event loop runs the mode from here on.
    set_mode_timer(0.0);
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
