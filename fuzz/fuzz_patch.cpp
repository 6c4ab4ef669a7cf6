// libFuzzer harness for the patch reader: any bytes are read as a melodic and as a
// percussion patch; what is accepted is then loaded for a few notes, and every wave,
// length and loop point the mixer would follow is touched or checked.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/settings.h"
#include "instruments/instruments.h"
#include "song/event_list.h"

using namespace vornu;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Refusals print a message each; keep them off the fuzzer's output.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    reset_settings();
    return 0;
}

namespace {

volatile int sink;

void check_note(const m_event& e) {
    if (!e.data) {
        if (e.sample_end != 0) std::abort();
        return;
    }
    if (e.sample_end == 0) return;
    sink = e.data[0] + e.data[e.sample_end - 1];
    if (e.looping && !(e.loop_start < e.loop_end && e.loop_end <= e.sample_end)) std::abort();
}

void play_notes(int percussion) {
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
    for (const m_event& e : events) check_note(e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reset_instruments();
    PrepareInstrumentTables();

    if (read_patch_bytes(data, size, "fuzz.pat", 0, 0)) {
        const instrument_def& d = converted_instrument_def;
        if (d.num_samples < 0 || d.num_samples > MAX_WAVES) std::abort();
        for (int w = 0; w < d.num_samples; ++w) {
            if (!d.data[w] || d.length[w] < 9999) std::abort();
            sink = d.data[w][0] + d.data[w][d.length[w] - 1];
            if (d.root_note[w] < 12 || d.root_note[w] > 119) std::abort();
            if (w > 0 && d.root_note[w] > d.root_note[w - 1]) std::abort();
        }
        instrument_defs[0] = d;
        loaded_instruments[0] = 1;
        play_notes(0);
    }
    if (read_patch_bytes(data, size, "fuzz.pat", 0, 1)) {
        const percussion_def& d = converted_percussion_def;
        if (d.data) sink = d.data[0] + d.data[d.length - 1];
        for (int s = 0; s < NUM_DRUM_SLOTS; ++s) {
            percussion_defs[s] = d;
            loaded_percussion[s] = 1;
        }
        play_notes(1);
    }
    reset_instruments();
    return 0;
}
