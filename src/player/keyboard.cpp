// The computer-keyboard mode run in slices from a caller's event loop.
#include "player/keyboard.h"

#include <algorithm>

#include "core/settings.h"
#include "player/song_view.h"
#include "synth/audio_out.h"
#include "synth/qwerty.h"

namespace vornu {
namespace {

static_assert(KEYBOARD_KEYS == QWERTY_KEYS && KEYBOARD_SECTIONS == QWERTY_SECTIONS);

using clock_type = std::chrono::steady_clock;

// While no key sounds the caller looks at its key queue this often; while one sounds a
// run comes at least this often, so that a key is heard soon after it is pressed.
constexpr double KEY_TICK_SECONDS = 0.01;
// The longest one run renders before the caller handles its events.
constexpr double MODE_SLICE_SECONDS = 0.005;

// Nothing waits for a key: the caller's loop comes back instead.
void no_wait(double) {}

double rate() { return cur_settings().sample_rate > 0 ? cur_settings().sample_rate : 44100; }

void restart_pace() {
    cur_views().keyboard.origin = clock_type::now();
    cur_views().keyboard.samples = 0;
}

// Seconds until a pass may stage more samples: 0 now. A port takes more once it holds no
// more than its low mark; without one, the clock must have played all but that much.
double wait_for_room() {
    if (cur_output().qwerty_audio_port) {
        const long channels = ALgetchannels(cur_output().qwerty_audio_port) == 2 ? 2 : 1;
        const long over = ALgetfilled(cur_output().qwerty_audio_port) - QWERTY_QUEUE_LOW * channels;
        return over <= 0 ? 0.0 : static_cast<double>(over) / channels / rate();
    }
    const keyboard_pace& pace = cur_views().keyboard;
    const double played = std::chrono::duration<double>(clock_type::now() - pace.origin).count() * rate();
    const double over = static_cast<double>(pace.samples) - played - QWERTY_QUEUE_LOW;
    return over <= 0.0 ? 0.0 : over / rate();
}

}  // namespace

uint16_t KeyboardKeyDevice(int n) { return keyboard_devs[n]; }

void BeginKeyboardMode(long (*pending)(), long (*take)(short* value)) {
    cur_qwerty().qwerty_event_source = QwertyEventSource{pending, take, no_wait};
    // The caller paces a run without a port through RunKeyboardMode.
    cur_qwerty().qwerty_pace_flag = 0;
    QwertyBegin();
    restart_pace();
}

double RunKeyboardMode() {
    const auto started = clock_type::now();
    for (;;) {
        const double wait = wait_for_room();
        if (wait > 0.0) return std::clamp(wait, 0.001, KEY_TICK_SECONDS);
        if (QwertyPass()) {
            cur_views().keyboard.samples += 2;
        } else {
            // Nothing sounds: the last samples go out, and the caller waits for keys. The
            // clock's pacing starts again with the next note.
            QwertyFlushOutput();
            restart_pace();
            if (!cur_qwerty().qwerty_event_source.pending()) return KEY_TICK_SECONDS;
        }
        if (std::chrono::duration<double>(clock_type::now() - started).count() >= MODE_SLICE_SECONDS) return 0.0;
    }
}

void EndKeyboardMode() { QwertyEnd(); }

void CloseKeyboardModeOutput() {
    CloseQWERTYAudio();
    cur_settings().qwerty_play_flag = 0;
}

}  // namespace vornu
