// libFuzzer harness for the patch reader: any bytes are read as a melodic and as a
// percussion patch; what is accepted is then loaded for a few notes, and every wave,
// length and loop point the mixer would follow is touched or checked.
//
// The instrument tests include this file with VORNU_FUZZ_CHECKS_ONLY defined to replay
// the saved inputs of fuzz/regressions/patch through check_patch_input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/settings.h"
#include "instruments/instruments.h"
#include "song/event_list.h"
#include "player/engine.h"

using namespace vornu;

namespace {

volatile int sink;

const char* check_note(const m_event& e) {
    if (!e.data) return e.sample_end != 0 ? "a note without data has a length" : nullptr;
    if (e.sample_end == 0) return nullptr;
    sink = e.data[0] + e.data[e.sample_end - 1];
    if (e.looping && !(e.loop_start < e.loop_end && e.loop_end <= e.sample_end))
        return "a looping note's loop is not inside its wave";
    return nullptr;
}

const char* play_notes(int percussion) {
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
        if (const char* fault = check_note(e)) return fault;
    return nullptr;
}

const char* check_tables(const uint8_t* data, size_t size) {
    if (read_patch_bytes(data, size, "fuzz.pat", 0, 0)) {
        const instrument_def& d = cur_bank().converted_instrument_def;
        if (d.num_samples < 0 || d.num_samples > MAX_WAVES) return "wave count out of range";
        for (int w = 0; w < d.num_samples; ++w) {
            if (!d.data[w] || d.length[w] < 9999) return "a wave without data or filled-out length";
            sink = d.data[w][0] + d.data[w][d.length[w] - 1];
            if (d.root_note[w] < 12 || d.root_note[w] > 119) return "root note out of range";
            if (w > 0 && d.root_note[w] > d.root_note[w - 1]) return "waves not ordered by falling root";
        }
        cur_bank().instrument_defs[0] = d;
        cur_bank().loaded_instruments[0] = 1;
        if (const char* fault = play_notes(0)) return fault;
    }
    if (read_patch_bytes(data, size, "fuzz.pat", 0, 1)) {
        const percussion_def& d = cur_bank().converted_percussion_def;
        if (d.data) sink = d.data[0] + d.data[d.length - 1];
        for (int s = 0; s < NUM_DRUM_SLOTS; ++s) {
            cur_bank().percussion_defs[s] = d;
            cur_bank().loaded_percussion[s] = 1;
        }
        if (const char* fault = play_notes(1)) return fault;
    }
    return nullptr;
}

}  // namespace

// Reads the bytes both ways and plays what was accepted; returns null, or what went wrong.
const char* check_patch_input(const uint8_t* data, size_t size) {
    scoped_engine fresh;
    PrepareInstrumentTables();
    const char* fault = check_tables(data, size);
    return fault;
}

#ifndef VORNU_FUZZ_CHECKS_ONLY
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Refusals print a message each; keep them off the fuzzer's output.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* fault = check_patch_input(data, size)) {
        std::fprintf(stderr, "patch input fault: %s\n", fault);
        std::abort();
    }
    return 0;
}
#endif
