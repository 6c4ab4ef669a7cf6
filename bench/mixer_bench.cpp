// The mixer's step loop with hand-built notes: 1, 8 and 16 voices sounding for one second
// of 44100 Hz output, mono and stereo, effect stages off and on, with the voice lanes'
// baseline build (lanes:0) and, where the processor has AVX2, its AVX2 build reading
// samples lane by lane (lanes:1) and by gathers (lanes:2). No port, no pacing, no block
// sink: only rendering and staging are measured.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/settings.h"
#include "song/event_list.h"
#include "synth/effects.h"
#include "synth/mixer.h"
#include "support/fresh_engine.h"

using namespace vornu;

namespace {

constexpr unsigned STEPS = 22050;   // one second at 44100 Hz

// All notes start at step 0 and end together at STEPS, reading their waves at slightly
// different speeds; channels, programs and percussion spread them over the three buses.
struct bench_song {
    std::vector<m_event> nodes;
    std::vector<std::vector<int16_t>> waves;

    explicit bench_song(int voices) : nodes(voices + 1), waves(voices) {
        for (int v = 0; v < voices; v++) {
            const float step = 1.0f + 0.01f * v;
            waves[v].resize(static_cast<size_t>(STEPS * step) + 1);
            for (size_t i = 0; i < waves[v].size(); i++)
                waves[v][i] = static_cast<int16_t>(((i * (37 + v)) % 2000) * 8 - 8000);
            m_event& e = nodes[v + 1];
            e.channel = v % 16;
            e.program = v % 3 == 0 ? 0 : 30;   // program 0 goes to the filter bus
            e.percussion = v % 5 == 4;
            e.velocity = 0.4f;
            e.pan = static_cast<uint8_t>((v * 17) % 128);
            e.data = waves[v].data();
            e.sample_end = static_cast<unsigned>(waves[v].size());
            e.step_size = step;
        }
        for (size_t i = 0; i < nodes.size(); i++) {
            nodes[i].prev = i ? &nodes[i - 1] : nullptr;
            nodes[i].next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
        }
    }

    void rewind() {
        for (size_t i = 1; i < nodes.size(); i++) nodes[i].position = 0.0;
        cur_events().m_event_list_head = nodes.data();
        cur_mixer().cur_event_ptr = nodes[0].next;
        cur_mixer().cur_sample_index = 0;
    }
};

void BM_MixerSteps(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    test::renew(cur_settings());
    test::renew(cur_mixer());
    test::renew(cur_effects());
    ResetChannelsForSongLoad();   // every channel sounds
    for (int c = 0; c < 16; c++) cur_settings().channel_volume[c] = 0.5f;
    cur_settings().channel_reverb_flags[2] = 1;   // voice 2 (and 18) on the reverb bus
    cur_settings().max_polyphony = 16;
    cur_settings().keyboard_stereo_flag = static_cast<int>(state.range(1));
    cur_settings().keyboard_filter_flag = cur_settings().master_reverb_flag = cur_settings().spatialize_flag = static_cast<int>(state.range(2));
    if (state.range(3) && !mixer_wide_available) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    cur_mixer().mixer_wide_flag = state.range(3) ? 1 : 0;
    cur_mixer().mixer_gather_flag = state.range(3) == 2 ? 1 : 0;
    cur_mixer().mixer_port_flag = 0;
    cur_mixer().mixer_pace_flag = 0;
    bench_song song(voices);
    for (auto _ : state) {
        song.rewind();
        PlayMEvents(1);
        benchmark::ClobberMemory();
    }
    cur_events().m_event_list_head = nullptr;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * STEPS);
    state.counters["voice_steps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * STEPS * voices, benchmark::Counter::kIsRate);
    // Everything a step costs (its share of the output side included), per voice.
    state.counters["time/voice_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * STEPS * voices,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_MixerSteps)
    ->ArgNames({"voices", "stereo", "effects", "lanes"})
    ->ArgsProduct({{1, 8, 16}, {0, 1}, {0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);
