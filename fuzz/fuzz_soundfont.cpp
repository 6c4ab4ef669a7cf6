// libFuzzer harness for the SoundFont reader: any bytes are opened as a bank; of what is
// accepted, the first presets, General MIDI program 0 and the first drum kit are converted
// into instruments (whole, and wave by wave as songs read them) and drum sounds, every
// wave and loop is checked against its length, and the results are loaded for a few notes
// as the song loader would play them.
//
// The instrument tests include this file with VORNU_FUZZ_CHECKS_ONLY defined to replay
// the saved inputs of fuzz/regressions/soundfont through check_soundfont_input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "instruments/instruments.h"
#include "instruments/soundfont.h"
#include "song/event_list.h"
#include "player/engine.h"

using namespace vornu;

namespace {

volatile int soundfont_sink;

const char* check_soundfont_note(const m_event& e) {
    if (!e.data) return e.sample_end != 0 ? "a note without data has a length" : nullptr;
    if (e.sample_end == 0) return nullptr;
    soundfont_sink = e.data[0] + e.data[e.sample_end - 1];
    if (e.looping && !(e.loop_start < e.loop_end && e.loop_end <= e.sample_end))
        return "a looping note's loop is not inside its wave";
    return nullptr;
}

const char* play_soundfont_notes(int percussion) {
    const int notes[] = {0, 40, 60, 90, 127};
    m_event events[5] = {};
    for (int i = 0; i < 5; ++i) {
        events[i].note = notes[i];
        events[i].program = 0;
        events[i].percussion = percussion;
        events[i].duration = 1u << (3 * i + 5);
        events[i].start = static_cast<unsigned>(i * 1000);
        events[i].next = i < 4 ? &events[i + 1] : nullptr;
    }
    LoadInstruments(events);
    for (const m_event& e : events)
        if (const char* fault = check_soundfont_note(e)) return fault;
    return nullptr;
}

const char* check_instrument(const instrument_def& d) {
    if (d.num_samples < 1 || d.num_samples > MAX_WAVES) return "wave count out of range";
    for (int w = 0; w < d.num_samples; ++w) {
        if (!d.data[w] || d.length[w] == 0) return "a wave without data";
        soundfont_sink = d.data[w][0] + d.data[w][d.length[w] - 1];
        if (d.wave_rate[w] == 0) return "a wave without a rate";
        if (d.root_note[w] < 0 || d.root_note[w] > 127) return "root note out of range";
        if (w > 0 && d.root_note[w] >= d.root_note[w - 1]) return "waves not ordered by falling root";
        const bool empty_loop = d.loop_start[w] == 0 && d.loop_end[w] == 0;
        if (!empty_loop && !(d.loop_start[w] < d.loop_end[w] && d.loop_end[w] <= d.length[w]))
            return "a loop outside its wave";
        if (!empty_loop && !d.looping) return "a loop in an instrument that does not loop";
    }
    return nullptr;
}

const char* check_bank(soundfont& bank) {
    std::string error;
    std::vector<int> presets;
    for (int p = 0; p < bank.preset_count() && p < 6; ++p) presets.push_back(p);
    presets.push_back(bank.find_preset(0, 0));
    for (int p : presets) {
        if (p < 0) continue;
        instrument_def d{};
        error.clear();
        if (!bank.read_instrument(p, d, error)) {
            if (error.empty()) return "an instrument refused without a reason";
            continue;
        }
        if (const char* fault = check_instrument(d)) return fault;
        // The same instrument wave by wave, as a song reads it: the same waves and samples.
        instrument_def lazy{};
        if (!bank.read_instrument_layout(p, lazy, error)) return "a layout refused where the instrument was read";
        if (lazy.num_samples != d.num_samples) return "a layout with another wave count";
        for (int w = 0; w < lazy.num_samples; ++w) {
            if (lazy.data[w]) return "a layout with samples";
            if (!bank.read_wave(p, w, lazy, error)) return "a wave of a layout not read";
            if (lazy.length[w] != d.length[w] || lazy.root_note[w] != d.root_note[w] ||
                lazy.wave_rate[w] != d.wave_rate[w] || std::memcmp(lazy.data[w], d.data[w], 2 * d.length[w]) != 0)
                return "a wave read alone differs from the instrument's";
        }
        cur_bank().instrument_defs[0] = d;
        cur_bank().loaded_instruments[0] = 1;
        if (const char* fault = play_soundfont_notes(0)) return fault;
    }
    int kit = bank.find_preset(SOUNDFONT_DRUM_BANK, 0);
    if (kit < 0) kit = 0;
    for (int key : {0, 35, 60, 81, 127}) {
        percussion_def d{};
        error.clear();
        if (!bank.read_drum(kit, key, d, error)) {
            if (error.empty()) return "a drum refused without a reason";
            continue;
        }
        if (!d.data || d.length == 0 || d.rate == 0) return "a drum without data or rate";
        soundfont_sink = d.data[0] + d.data[d.length - 1];
        for (int s = 0; s < NUM_DRUM_SLOTS; ++s) {
            cur_bank().percussion_defs[s] = d;
            cur_bank().loaded_percussion[s] = 1;
        }
        if (const char* fault = play_soundfont_notes(1)) return fault;
    }
    if (bank.furthest_read() > bank.file_size()) return "a read past the end of the bank";
    return nullptr;
}

}  // namespace

// Opens the bytes as a bank and converts what it holds; returns null, or what went wrong.
const char* check_soundfont_input(const uint8_t* data, size_t size) {
    scoped_engine fresh;
    PrepareInstrumentTables();
    std::string error;
    const char* fault = nullptr;
    if (auto bank = soundfont::from_bytes(data, size, "fuzz.sf2", error))
        fault = check_bank(*bank);
    else if (error.empty())
        fault = "a bank refused without a reason";
    return fault;
}

#ifndef VORNU_FUZZ_CHECKS_ONLY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* fault = check_soundfont_input(data, size)) {
        std::fprintf(stderr, "soundfont input fault: %s\n", fault);
        std::abort();
    }
    return 0;
}
#endif
