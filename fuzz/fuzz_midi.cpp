// Fuzzes the MIDI file reader and the playback event list builder from memory. Each
// input is read twice, the second time with the state the first read left (tempo,
// note starts, information line colour), as two songs in a row would be. A list that
// breaks its own rules (order, links, lengths, ranges) stops the run.
#include <cstddef>
#include <cstdint>

#include "core/hooks.h"
#include "core/settings.h"
#include "song/event_list.h"
#include "song/tables.h"
#include "player/engine.h"

using namespace vornu;

namespace {

void check_list() {
    unsigned prev = 0, largest = 0;
    const m_event* back = cur_events().m_event_list_head;
    for (const m_event* e = FirstMEvent(); e; e = e->next) {
        if (e->prev != back || e->start < prev || e->duration == 0) __builtin_trap();
        if (e->channel < 0 || e->channel > 15 || e->note < 0 || e->note > 127) __builtin_trap();
        if (e->program < 0 || e->program > 127 || e->track < 0 || e->track >= MAX_TRACKS || e->pan > 127)
            __builtin_trap();
        prev = e->start;
        if (e->start > largest) largest = e->start;
        back = e;
    }
    if (largest != cur_events().orig_max_sample_index) __builtin_trap();
    for (int i = 0; i < cur_events().num_control_messages; i++)
        if (cur_events().control_messages[i].channel > 15 || cur_events().control_messages[i].value < 0 || cur_events().control_messages[i].value > 16383)
            __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    scoped_engine fresh;
    cur_hooks().fatal = [](const char*, const char*, const char*) {};
    // The first byte picks the humanize switch and the rate, the rest is the file.
    if (size > 0) {
        cur_settings().humanize_flag = data[0] & 1;
        static const int rates[] = {44100, 32000, 22050, 16000, 11025, 8000, 44100, 44100};
        cur_settings().sample_rate = rates[(data[0] >> 1) & 7];
        data++;
        size--;
    }
    for (int pass = 0; pass < 2; pass++) {
        if (mfReadMidiMemory(data, size)) {
            check_list();
        } else if (FirstMEvent()) {
            __builtin_trap();
        }
    }
    return 0;
}
