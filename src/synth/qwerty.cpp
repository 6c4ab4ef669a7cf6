// The computer-keyboard synthesizer: the voice table, the eight slots and held flags, the
// mixing of a pass and the staged output blocks, and the loop of the mode.
#include "synth/qwerty.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/hooks.h"
#include "core/keys.h"
#include "core/settings.h"
#include "core/stop.h"
#include "synth/audio_out.h"
#include "synth/mixer.h"

namespace vornu {

const uint16_t keyboard_devs[QWERTY_KEYS] = {
    14, 22, 23, 31, 38, 39, 18, 19, 27, 34,                   // 2 4 5 7 8 9 d f h j
    10, 16, 17, 24, 25, 32, 33, 40, 20, 21, 28, 29, 36, 37,   // q w e r t y u i z x c v b n
};

namespace {

constexpr double SEMITONE = 1.0594631;
constexpr int FIRST_NOTE = 21;
constexpr int TABLE_ENTRIES = 89;   // notes 21..109
constexpr double IDLE_WAIT_SECONDS = 0.05;

long no_event() { return 0; }
long take_nothing(short* value) {
    if (value) *value = 0;
    return 0;
}
void sleep_for(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The low 16 bits of a value cut toward zero; beyond the range of a 64-bit integer (and
// for NaN) the cut is held at its ends first.
int16_t low16(double v) {
    if (!(v == v)) return 0;
    if (v >= 9.2e18) v = 9.2e18;
    if (v <= -9.2e18) v = -9.2e18;
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int64_t>(v) & 0xffff));
}

void prepare_once() {
    if (!cur_qwerty().qwerty_first_time_flag) return;
    for (int p = 0; p < 128; ++p) {
        cur_qwerty().qwerty_instrument_defs[p] = instrument_def{};
        std::snprintf(cur_qwerty().qwerty_instrument_defs[p].name, sizeof cur_qwerty().qwerty_instrument_defs[p].name, "%s",
                      instrument_names[p]);
        cur_qwerty().qwerty_instrument_table[p].position = 0.0;
    }
    // The General MIDI browser is filled once, whether a song or this mode comes first.
    AddProgramNamesOnce();
    cur_qwerty().qwerty_first_time_flag = 0;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

void load_patch(const std::string& path) {
    instrument_def& entry = cur_qwerty().qwerty_instrument_defs[cur_qwerty().instrument_index];
    struct stat now {};
    const bool exists = stat(path.c_str(), &now) == 0;
    if (exists && path == cur_qwerty().loaded_path && same_file(now, cur_qwerty().loaded_stat)) return;
    if (ConvertPAT(path.c_str(), cur_qwerty().instrument_index, 0)) {
        entry = cur_bank().converted_instrument_def;
        cur_qwerty().loaded_path = path;
        cur_qwerty().loaded_stat = now;
    } else {
        // The reader said why; the keys stay silent rather than play an older patch.
        entry = instrument_def{};
        std::snprintf(entry.name, sizeof entry.name, "%s", instrument_names[cur_qwerty().instrument_index]);
        cur_qwerty().loaded_path.clear();
    }
}

void fill_voice_table() {
    const instrument_def& inst = cur_qwerty().qwerty_instrument_defs[cur_qwerty().instrument_index];
    int waves = inst.num_samples;
    if (waves > MAX_WAVES) waves = MAX_WAVES;
    for (int e = 0; e < TABLE_ENTRIES; ++e) {
        const int note = FIRST_NOTE + e;
        qwerty_voice& v = cur_qwerty().qwerty_instrument_table[e];
        v.data = nullptr;
        v.length = 0;
        v.step_size = 0.0f;
        v.looping = 0;
        v.root_note = 0;
        v.loop_start = v.loop_end = 0;
        if (waves <= 0) continue;
        // Waves run from the highest root note down: the first one not above the note, or
        // the lowest for notes below all of them.
        int k = waves - 1;
        for (int w = 0; w < waves; ++w) {
            if (inst.root_note[w] <= note) {
                k = w;
                break;
            }
        }
        if (!inst.data[k] || inst.length[k] == 0 || inst.wave_rate[k] == 0) continue;
        v.data = inst.data[k];
        v.length = inst.length[k];
        v.root_note = inst.root_note[k];
        v.loop_start = inst.loop_start[k];
        v.loop_end = inst.loop_end[k];
        // Only a loop that runs forward inside the wave repeats; any other plays through.
        v.looping = inst.looping && v.loop_end > v.loop_start && v.loop_end <= v.length;
        const float ratio = static_cast<float>(std::pow(SEMITONE, note - v.root_note));
        v.step_size = static_cast<float>(ratio / ((static_cast<float>(cur_settings().sample_rate) / static_cast<float>(inst.wave_rate[k])) / 2.0));
    }
}

bool any_voice_sounds() {
    for (int s : cur_qwerty().qwerty_slots)
        if (s >= 0) return true;
    return false;
}

int port_channels() {
    const int c = ALgetchannels(cur_output().qwerty_audio_port);
    return c == 2 ? 2 : 1;
}

// Sends staged samples [from, to) to the port (both channels of a stereo port get the
// mono stream) and the sink; without a port, waits for the time they would have played.
void send(long from, long to) {
    const long count = to - from;
    if (count <= 0) return;
    const int16_t* samples = cur_qwerty().qwerty_output_buffer + from;
    if (cur_output().qwerty_audio_port) {
        if (port_channels() == 2) {
            int16_t* both = cur_qwerty().both;
            for (long i = 0; i < count; ++i) both[2 * i] = both[2 * i + 1] = samples[i];
            ALwritesamps(cur_output().qwerty_audio_port, both, 2 * count);
        } else {
            ALwritesamps(cur_output().qwerty_audio_port, samples, count);
        }
    } else if (cur_qwerty().qwerty_pace_flag && cur_settings().sample_rate > 0) {
        const auto now = std::chrono::steady_clock::now();
        if (cur_qwerty().pace_deadline < now) cur_qwerty().pace_deadline = now;
        cur_qwerty().pace_deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(static_cast<double>(count) / cur_settings().sample_rate));
        for (auto t = now; t < cur_qwerty().pace_deadline && cur_settings().qwerty_play_flag && !stop_flag; t = std::chrono::steady_clock::now())
            cur_qwerty().qwerty_event_source.wait(std::chrono::duration<double>(cur_qwerty().pace_deadline - t).count());
    }
    if (cur_qwerty().qwerty_block_sink) cur_qwerty().qwerty_block_sink(samples, count);
}

void stage(int16_t sample) {
    cur_qwerty().qwerty_output_buffer[cur_qwerty().qwerty_output_index++] = sample;
    if (cur_qwerty().qwerty_output_index % QWERTY_BLOCK_SAMPLES == 0) {
        send(cur_qwerty().sent_index, cur_qwerty().qwerty_output_index);
        cur_qwerty().sent_index = cur_qwerty().qwerty_output_index;
        if (cur_qwerty().qwerty_output_index == QWERTY_STAGING_SAMPLES) cur_qwerty().qwerty_output_index = cur_qwerty().sent_index = 0;
    }
}

// Lets the port play down to its low mark before a pass renders, waiting on the event
// source rather than spinning.
void wait_for_room() {
    if (!cur_output().qwerty_audio_port) return;
    const long channels = port_channels();
    const long low = QWERTY_QUEUE_LOW * channels;
    while (cur_settings().qwerty_play_flag && !stop_flag) {
        const long filled = ALgetfilled(cur_output().qwerty_audio_port);
        if (filled <= low) return;
        const double rate = cur_settings().sample_rate > 0 ? cur_settings().sample_rate : 44100;
        double seconds = static_cast<double>(filled - low) / channels / rate;
        if (seconds < 0.001) seconds = 0.001;
        cur_qwerty().qwerty_event_source.wait(seconds);
    }
}

}  // namespace

qwerty_state::qwerty_state() : qwerty_event_source{no_event, take_nothing, sleep_for} {}

int QwertyKeyPosition(long device) {
    for (int n = 0; n < QWERTY_KEYS; ++n)
        if (keyboard_devs[n] == device) return n;
    return -1;
}

int QwertyNoteEntry(int n, int section) {
    if (n < 0 || n >= QWERTY_KEYS || section < 0 || section >= QWERTY_SECTIONS) return -1;
    // The black-key letters stand over the section's black keys in order, the white-key
    // letters over its white keys.
    const bool black = n < 10;
    int wanted = black ? n : n - 10;
    const int first = 24 * section;
    const int last = first + 23 < 87 ? first + 23 : 87;
    for (int k = first; k <= last; ++k) {
        if ((black_white[k] == 'b') != black) continue;
        if (wanted-- == 0) return k;
    }
    return -1;
}

int QwertyPrepareInstrument() {
    prepare_once();
    const char* directory = std::getenv("GUS_ENVIRONMENT");
    if (!directory) {
        cur_hooks().message("ERROR: setenv GUS_ENVIRONMENT");
    }
    // Without GUS_ENVIRONMENT (a player started from a desktop) the patch comes from where
    // songs find theirs.
    const int index = cur_qwerty().instrument_index >= 0 && cur_qwerty().instrument_index < 128 ? cur_qwerty().instrument_index : 0;
    cur_qwerty().instrument_index = index;
    std::string path = PatchPath(directory ? directory : ".", cur_bank().gus_stuff[index]);
    // As for songs, the default set stands behind a built-in name that is not here.
    if (!directory) {
        struct stat st {};
        const std::string fallback = FallbackPatchPath(index);
        if (!fallback.empty() && stat(path.c_str(), &st) != 0) path = fallback;
    }
    load_patch(path);
    fill_voice_table();
    for (int e = 0; e < TABLE_ENTRIES; ++e)
        if (cur_qwerty().qwerty_instrument_table[e].data) return 1;
    return 0;
}

void QwertyKeyEvent(int n, int value) {
    if (n < 0 || n >= QWERTY_KEYS) return;
    char line[48];
    std::snprintf(line, sizeof line, "key=%d, data=%d", n, value);
    cur_hooks().message(line);
    if (value) {
        if (cur_qwerty().qwerty_held_flags[n]) return;   // a repeat of a held key changes nothing
        cur_qwerty().qwerty_held_flags[n] = 1;
        const int entry = QwertyNoteEntry(n, cur_settings().current_qwerty_play_section);
        if (entry < 0 || !cur_qwerty().qwerty_instrument_table[entry].data) return;
        for (int j = 0; j < QWERTY_SLOTS; ++j) {
            if (cur_qwerty().qwerty_slots[j] == -1) {
                cur_qwerty().qwerty_slots[j] = n;
                cur_qwerty().qwerty_slot_entries[j] = entry;
                cur_qwerty().qwerty_instrument_table[entry].position = 0.0;
                return;
            }
        }
        // No free slot: held and silent until pressed again.
    } else {
        if (!cur_qwerty().qwerty_held_flags[n]) return;
        for (int j = 0; j < QWERTY_SLOTS; ++j) {
            if (cur_qwerty().qwerty_slots[j] == n) {
                cur_qwerty().qwerty_slots[j] = -1;
                cur_qwerty().qwerty_slot_entries[j] = -1;
            }
        }
        cur_qwerty().qwerty_held_flags[n] = 0;
    }
}

int QwertyPass() {
    if (const long device = cur_qwerty().qwerty_event_source.pending()) {
        short value = 0;
        cur_qwerty().qwerty_event_source.take(&value);
        // An event of any other device is taken and dropped, so it cannot block the keys.
        const int n = QwertyKeyPosition(device);
        if (n >= 0) QwertyKeyEvent(n, value);
    }
    if (!any_voice_sounds()) return 0;

    wait_for_room();
    float sum = 0.0f;
    for (int j = 0; j < QWERTY_SLOTS; ++j) {
        if (cur_qwerty().qwerty_slots[j] < 0) continue;
        const int entry = cur_qwerty().qwerty_slot_entries[j];
        qwerty_voice& v = cur_qwerty().qwerty_instrument_table[entry >= 0 && entry < TABLE_ENTRIES ? entry : 0];
        // A read stays inside the wave: a position at or past its end ends the note.
        const double at = v.position;
        if (!v.data || !(at >= 0.0) || at >= static_cast<double>(v.length)) {
            v.position = 0.0;
            cur_qwerty().qwerty_slots[j] = cur_qwerty().qwerty_slot_entries[j] = -1;
            continue;
        }
        sum = static_cast<float>(v.data[static_cast<unsigned>(at)]) * cur_settings().volume + sum;
        v.position += v.step_size;
        if (v.looping && v.position > v.loop_end) v.position = v.loop_start;
        if (v.position >= static_cast<double>(v.length)) {
            // The wave ended: the slot is free again, the key stays held.
            v.position = 0.0;
            cur_qwerty().qwerty_slots[j] = cur_qwerty().qwerty_slot_entries[j] = -1;
        }
    }

    const float p = static_cast<float>(cur_qwerty().qwerty_previous_value);
    const int16_t midpoint = low16((sum - p) / 2.0 + p);
    const int16_t value = low16(sum);
    stage(midpoint);
    stage(value);
    cur_qwerty().qwerty_previous_value = value;
    return 1;
}

void QwertyFlushOutput() {
    send(cur_qwerty().sent_index, cur_qwerty().qwerty_output_index);
    cur_qwerty().sent_index = cur_qwerty().qwerty_output_index;
    // The port plays silence once these are out: the next note's first midpoint starts
    // from it, not from the last value of a note heard some time ago (a click).
    cur_qwerty().qwerty_previous_value = 0;
}

void QwertyBegin() {
    InitQWERTYAudio();
    for (int& held : cur_qwerty().qwerty_held_flags) held = 0;
    for (int j = 0; j < QWERTY_SLOTS; ++j) cur_qwerty().qwerty_slots[j] = cur_qwerty().qwerty_slot_entries[j] = -1;
    cur_qwerty().qwerty_output_index = cur_qwerty().sent_index = 0;
    cur_qwerty().pace_deadline = std::chrono::steady_clock::now();
    QwertyPrepareInstrument();
}

void QwertyEnd() {
    CloseQWERTYAudio();
    cur_settings().qwerty_play_flag = 0;
}

void QWERTYsynth() {
    QwertyBegin();

    while (cur_settings().qwerty_play_flag && !stop_flag) {
        if (QwertyPass()) continue;
        // Nothing sounds: the last samples go out, then the loop sleeps until a key comes.
        QwertyFlushOutput();
        if (!cur_qwerty().qwerty_event_source.pending()) cur_qwerty().qwerty_event_source.wait(IDLE_WAIT_SECONDS);
    }
    QwertyEnd();
}

}  // namespace vornu
