// Reading songs and building their playback event lists from memory: a real song, a
// song with one note 10^8 ticks in, a song that sends every other note to the front of
// the list, and the growth of a track table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "song/event_list.h"
#include "song/tables.h"
#include "support/midi_writer.h"
#include "support/fresh_engine.h"

using namespace vornu;
using namespace vornu::test;

namespace {

// The largest song of the openttd-openmsx set, or an empty vector.
bytes largest_real_song() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path best;
    uintmax_t best_size = 0;
    for (const auto& e : fs::directory_iterator("/usr/share/games/openttd/baseset/openmsx", ec)) {
        if (e.path().extension() == ".mid" && e.file_size() > best_size) {
            best_size = e.file_size();
            best = e.path();
        }
    }
    if (best.empty()) return {};
    std::ifstream in(best, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void read_and_build(benchmark::State& state, const bytes& data) {
    size_t notes = 0;
    for (auto _ : state) {
        if (!mfReadMidiMemory(data.data(), data.size())) {
            state.SkipWithError("read failed");
            return;
        }
        notes = 0;
        for (m_event* e = FirstMEvent(); e; e = e->next) notes++;
        benchmark::DoNotOptimize(notes);
    }
    state.counters["notes"] = static_cast<double>(notes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void BM_RealSong(benchmark::State& state) {
    static const bytes song = largest_real_song();
    if (song.empty()) {
        state.SkipWithError("openttd-openmsx is not installed");
        return;
    }
    read_and_build(state, song);
}
BENCHMARK(BM_RealSong)->Unit(benchmark::kMillisecond);

void BM_OneNoteAtTick100Million(benchmark::State& state) {
    MidiTrack t;
    t.note_on(0, 0, 60, 100).note_off(100000000, 0, 60);
    read_and_build(state, MidiFile{480, {t}}.build());
}
BENCHMARK(BM_OneNoteAtTick100Million)->Unit(benchmark::kMicrosecond);

// A note held from the start and ended again after every short note: each of its
// records goes to the front of the list, each short note to the back.
void BM_FrontAndBackInsertions(benchmark::State& state) {
    MidiTrack t;
    t.note_on(0, 0, 60, 100);
    for (int64_t i = 0; i < state.range(0); i++) t.note_on(1, 1, 62, 100).note_off(1, 1, 62).note_off(0, 0, 60);
    read_and_build(state, MidiFile{480, {t}}.build());
}
BENCHMARK(BM_FrontAndBackInsertions)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A track table grown record by record, as the reader's hooks grow it.
void BM_TableGrowth(benchmark::State& state) {
    for (auto _ : state) {
        test::renew_song();
        for (int64_t i = 0; i < state.range(0); i++) benchmark::DoNotOptimize(AllocateMidiEvents(0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TableGrowth)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// For comparison: the same growth reallocating to exactly count records each time.
void BM_TableGrowthOneByOne(benchmark::State& state) {
    for (auto _ : state) {
        midi_event* table = nullptr;
        for (int64_t count = 1; count <= state.range(0); count++) {
            table = static_cast<midi_event*>(std::realloc(table, sizeof(midi_event) * static_cast<size_t>(count)));
            table[count - 1] = midi_event{};
            benchmark::DoNotOptimize(table);
        }
        std::free(table);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TableGrowthOneByOne)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
