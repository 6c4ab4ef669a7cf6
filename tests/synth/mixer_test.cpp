#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "core/hooks.h"
#include "core/settings.h"
#include "core/stop.h"
#include "instruments/wave_pool.h"
#include "song/event_list.h"
#include "song_fixture.h"
#include "synth/mixer.h"

using namespace vornu;
using vornu::test::fixture_note;
using vornu::test::fixture_song;

namespace {

std::vector<int16_t> constant_wave(size_t n, int16_t value) { return std::vector<int16_t>(n, value); }

// What the mixer's slots look like right after a note has started (observed from the
// toolkit poll that follows every note with a successor).
struct slot_snapshot {
    int slot;        // slot holding the note just passed, -1 if none
    int count;       // num_events_in_array
    int occupied;    // occupied slots below max_polyphony
    int cursor;
};

std::vector<slot_snapshot>* snapshots = nullptr;

int occupied_slots() {
    int n = 0;
    for (int k = 0; k < cur_settings().max_polyphony; k++) n += cur_mixer().events_array[k] != nullptr;
    return n;
}

void snapshot_slots() {
    m_event* just_passed = cur_mixer().cur_event_ptr->prev;
    int slot = -1;
    for (int k = 0; k < 32; k++)
        if (cur_mixer().events_array[k] == just_passed) slot = k;
    snapshots->push_back({slot, cur_mixer().num_events_in_array, occupied_slots(), MixerSlotCursor()});
}

}  // namespace

// Slots are taken strictly in turn: a note takes the slot at the cursor even when it cuts a
// sounding voice and other slots are free.
TEST(MixerSlots, AllocationIsStrictlyCyclic) {
    struct slot_case {
        const char* name;
        int polyphony;
        std::vector<unsigned> starts;
        size_t short_note;            // index of a note whose wave is 1 sample long
        std::vector<int> want_slots;
        std::vector<int> want_counts;
    };
    const std::vector<slot_case> cases = {
        {"polyphony 1: every note cuts the one before", 1, {0, 1, 2, 3}, 99, {0, 0, 0, 0}, {1, 1, 1, 1}},
        {"polyphony 8: the ninth note takes slot 0 though slot 1 is free", 8,
         {0, 1, 2, 3, 4, 5, 6, 7, 8}, 1, {0, 1, 2, 3, 4, 5, 6, 7, 0}, {1, 2, 3, 3, 4, 5, 6, 7, 7}},
        {"notes of one step take consecutive slots in list order", 4, {0, 0, 0, 5}, 99, {0, 1, 2, 3},
         {1, 2, 3, 4}},
    };
    for (const slot_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<fixture_note> notes;
        for (size_t i = 0; i < c.starts.size(); i++)
            notes.push_back({c.starts[i], constant_wave(i == c.short_note ? 1 : 400, 100)});
        // A last note on a muted channel, so that the poll also follows the last real note.
        notes.push_back({c.starts.back() + 1, constant_wave(4, 100), 5});
        fixture_song song(notes);
        cur_settings().channel_play_flags[5] = 0;
        cur_settings().max_polyphony = c.polyphony;
        std::vector<slot_snapshot> seen;
        snapshots = &seen;
        cur_hooks().check_forms = snapshot_slots;
        song.play();
        snapshots = nullptr;
        ASSERT_EQ(seen.size(), c.starts.size());
        for (size_t i = 0; i < seen.size(); i++) {
            EXPECT_EQ(seen[i].slot, c.want_slots[i]) << "note " << i;
            EXPECT_EQ(seen[i].count, c.want_counts[i]) << "note " << i;
            EXPECT_EQ(seen[i].count, seen[i].occupied) << "note " << i;
            EXPECT_LT(seen[i].cursor, c.polyphony);
        }
        EXPECT_EQ(cur_mixer().num_events_in_array, 0);
    }
}

TEST(MixerSlots, CutVoiceReleasesItsKey) {
    fixture_song song({{0, constant_wave(400, 100), 0}, {3, constant_wave(400, 100), 1}});
    song.note(0)->key_index = 10;
    song.note(1)->key_index = 21;   // a black key
    cur_settings().max_polyphony = 1;
    cur_settings().keyboard_on_flag = 1;
    cur_settings().white_key_bkg = 7;
    cur_settings().channel_colors[0] = 3;
    cur_settings().channel_colors[1] = 4;
    static std::vector<std::pair<int, int>> keys;
    keys.clear();
    cur_hooks().set_key_color = [](int k, int c) { keys.push_back({k, c}); };
    song.play();
    // Lit, cut by the second note (white key 10 back to white), second lit, second ends.
    const std::vector<std::pair<int, int>> want = {{10, 3}, {10, 7}, {21, 4}, {21, 0}};
    EXPECT_EQ(keys, want);
}

TEST(MixerSlots, MutedChannelNeverSoundsNorLights) {
    fixture_song song({{0, constant_wave(10, 3000), 2}, {20, constant_wave(10, 500), 0}});
    song.note(0)->key_index = 50;
    cur_settings().channel_play_flags[2] = 0;
    cur_settings().keyboard_on_flag = 1;
    static int muted_key_calls;
    muted_key_calls = 0;
    cur_hooks().set_key_color = [](int key, int) { muted_key_calls += key == 50; };
    std::vector<int> v = test::mono_values(song.play());
    ASSERT_GE(v.size(), 30u);
    for (int i = 0; i < 20; i++) EXPECT_EQ(v[i], 0) << "step " << i;
    EXPECT_EQ(v[20], 500);
    EXPECT_EQ(muted_key_calls, 0);
    EXPECT_EQ(song.note(0)->position, 0.0);
}

// A looping voice jumps back when its position passes loop_end (strictly) and, with its
// passes used up, plays on to the end of the wave.
TEST(MixerVoices, LoopPassesAndStrictLoopEnd) {
    std::vector<int16_t> wave;
    for (int i = 0; i < 9; i++) wave.push_back(static_cast<int16_t>(100 * i + 100));
    fixture_note n{0, wave};
    n.looping = 1;
    n.loop_count = 1;
    n.loop_start = 2;
    n.loop_end = 5;
    fixture_song song({n});
    std::vector<int> v = test::mono_values(song.play());
    // Positions read: 0..5 (5 is not beyond the end), back to 3, 3..5, then on to 8.
    std::vector<int> want;
    for (int p : {0, 1, 2, 3, 4, 5, 3, 4, 5, 6, 7, 8}) want.push_back(100 * p + 100);
    v.resize(want.size());
    EXPECT_EQ(v, want);
    EXPECT_EQ(song.note(0)->loop_count, 0);
    EXPECT_EQ(song.note(0)->looping, 0);
}

// A loop shorter than the voice's step jumps back to the same place at every pass: the
// voice still plays each pass and then goes on to the end of its wave.
TEST(MixerVoices, ShortLoopPlaysEveryPass) {
    struct loop_case {
        const char* name;
        float step;
        unsigned loop_start, loop_end;
        int loop_count;
        std::vector<int> positions;
    };
    const loop_case cases[] = {
        {"loop of one sample", 1.0f, 2, 3, 3, {0, 1, 2, 3, 3, 3, 3, 4, 5, 6, 7, 8}},
        {"loop shorter than the step", 2.0f, 3, 5, 2, {0, 2, 4, 4, 4, 6, 8}},
    };
    for (const loop_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> wave;
        for (int i = 0; i < 9; i++) wave.push_back(static_cast<int16_t>(100 * i + 100));
        fixture_note n{0, wave};
        n.step_size = c.step;
        n.looping = 1;
        n.loop_count = c.loop_count;
        n.loop_start = c.loop_start;
        n.loop_end = c.loop_end;
        fixture_song song({n});
        std::vector<int> v = test::mono_values(song.play());
        std::vector<int> want;
        for (int p : c.positions) want.push_back(100 * p + 100);
        v.resize(want.size());
        EXPECT_EQ(v, want);
        EXPECT_EQ(song.note(0)->loop_count, 0);
    }
}

TEST(MixerVoices, PanSplitsEachValueLinearly) {
    struct pan_case {
        uint8_t pan;
        int lock;          // lock_pan_flags, with channel_pan preset to 0.25
        int left, right;
    };
    const pan_case cases[] = {
        {0, 0, 1000, 0},
        {127, 0, 0, 1000},
        {64, 0, 496, 503},    // 63/127 and 64/127 of 1000, each truncated
        {127, 1, 750, 250},   // a locked channel keeps its own pan
    };
    for (const pan_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pan " << int(c.pan) << " lock " << c.lock);
        fixture_note n{0, constant_wave(3, 1000)};
        n.pan = c.pan;
        fixture_song song({n});
        cur_settings().keyboard_stereo_flag = 1;
        cur_settings().lock_pan_flags[0] = c.lock;
        cur_settings().channel_pan[0] = 0.25f;
        std::vector<int16_t> s = song.play();
        EXPECT_EQ(test::stereo_values(s, 0).at(0), c.left);
        EXPECT_EQ(test::stereo_values(s, 1).at(0), c.right);
    }
}

// Voices whose waves lie far apart (some where patches are read into, some on the heap)
// cannot share one base for a gather: their lanes read sample by sample, and every sample
// is the one the mixer makes without gathers.
TEST(MixerVoices, WavesFarApartPlayTheSameWithGathers) {
    if (!mixer_wide_available) GTEST_SKIP() << "the processor has no AVX2";
    std::vector<fixture_note> notes;
    for (int v = 0; v < 12; v++) {
        std::vector<int16_t> wave(5000 + 100 * v);
        for (size_t i = 0; i < wave.size(); i++) wave[i] = static_cast<int16_t>((i * (31 + v)) % 4000) - 2000;
        fixture_note n{0, wave};
        n.step_size = 0.75f + 0.1f * static_cast<float>(v);
        n.channel = v;
        n.pan = static_cast<uint8_t>(10 * v);
        notes.push_back(n);
    }
    std::vector<int16_t> played[2];
    for (int gather : {0, 1}) {
        fixture_song song(notes);
        cur_settings().keyboard_stereo_flag = 1;
        cur_mixer().mixer_gather_flag = gather;
        std::vector<wave_buffer> moved;
        for (size_t i = 0; i < song.size(); i += 2) {
            m_event* e = song.note(i);
            wave_buffer b = new_wave_buffer(e->sample_end);
            std::copy(e->data, e->data + e->sample_end, b.get());
            e->data = b.get();
            moved.push_back(std::move(b));
        }
        played[gather] = song.play();
    }
    ASSERT_GT(played[0].size(), 10000u);
    EXPECT_NE(std::count(played[0].begin(), played[0].end(), 0), static_cast<long>(played[0].size()));
    EXPECT_EQ(played[0], played[1]);
}

// Sums are not clipped: only their low 16 bits are sent, and the midpoint is taken from
// the wrapped previous value.
TEST(MixerOutput, SumsWrapToSixteenBits) {
    fixture_song song({{0, constant_wave(3, 16384)}, {0, constant_wave(3, 16384)},
                       {0, {20000, 20000, 20000}}});
    song.note(2)->start = song.note(2)->scaled_start = 2;
    std::vector<int16_t> s = song.play();
    ASSERT_GE(s.size(), 6u);
    EXPECT_EQ(s[0], 16384);    // midpoint from 0 to 32768
    EXPECT_EQ(s[1], -32768);   // 32768
    EXPECT_EQ(s[2], 0);        // midpoint from -32768 to 32768
    EXPECT_EQ(s[3], -32768);
    EXPECT_EQ(s[5], static_cast<int16_t>(16384 * 2 + 20000));   // 52768 wraps to -12768
}

// The output samples of a run, made in blocks of eight or four steps and one by one at the
// end, against the formula step by step: sums far beyond 16 bits, at the edges where the
// blocks' integer arithmetic must give way (magnitudes near 2^24, where a float stops
// holding every whole number, and 2^28, where the blocks stop; the formula itself needs
// x - p to fit an int), at every run length up to 40 and with both builds.
TEST(MixerOutput, SamplesOfARunMatchTheFormulaStepByStep) {
    const auto midpoint = [](int x, int16_t p) {
        return static_cast<int16_t>(static_cast<int>(static_cast<float>(x - p) / 2.0 + static_cast<float>(p)));
    };
    const int edges[] = {0, 1, -1, 32767, -32768, 40000, -40000, (1 << 24) + 1, -(1 << 24) - 3, (1 << 28) - 1,
                         -(1 << 28), 1 << 28, -(1 << 28) - 1, 0x7fff0000, -0x7fff0000, 123456789};
    unsigned seed = 12345;
    const auto random_value = [&]() {
        seed = seed * 1103515245u + 12345u;
        const int pick = (seed >> 16) % 24;
        if (pick < 16) return edges[pick];
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>(seed) >> (1 + (pick - 16) * 3);   // magnitudes from 2^30 to about 2^20
    };
    const int saved_wide = cur_mixer().mixer_wide_flag;
    for (int wide : {0, mixer_wide_available}) {
        cur_mixer().mixer_wide_flag = wide;
        for (int channels : {1, 2}) {
            for (long count = 0; count <= 40; count++) {
                for (int round = 0; round < 20; round++) {
                    SCOPED_TRACE(testing::Message() << "wide " << wide << " channels " << channels << " count "
                                                    << count << " round " << round);
                    // Mostly small sums (the blocks' path), a few rounds with edges mixed in.
                    std::vector<int> a(count), b(count);
                    for (long t = 0; t < count; t++) {
                        a[t] = round < 10 ? random_value() % 70000 : random_value();
                        b[t] = round < 10 ? random_value() % 70000 : random_value();
                    }
                    int16_t pa = static_cast<int16_t>(round * 1000 - 7000), pb = static_cast<int16_t>(-round * 77);
                    std::vector<int16_t> want;
                    int16_t wa = pa, wb = pb;
                    for (long t = 0; t < count; t++) {
                        want.push_back(midpoint(a[t], wa));
                        if (channels == 2) want.push_back(midpoint(b[t], wb));
                        want.push_back(wa = static_cast<int16_t>(a[t]));
                        if (channels == 2) want.push_back(wb = static_cast<int16_t>(b[t]));
                    }
                    std::vector<int16_t> got(want.size() + 1, 0x5555);
                    if (channels == 2)
                        MixerOutputSamples(a.data(), b.data(), count, pa, pb, got.data());
                    else
                        MixerOutputSamples(a.data(), nullptr, count, pa, pa, got.data());
                    EXPECT_EQ(got.back(), 0x5555);   // nothing written past the run
                    got.pop_back();
                    ASSERT_EQ(got, want);
                    EXPECT_EQ(pa, wa);
                    if (channels == 2) {
                        EXPECT_EQ(pb, wb);
                    }
                }
            }
        }
    }
    cur_mixer().mixer_wide_flag = saved_wide;
}

// Between notes every step sends zeros (2 in mono, 4 in stereo) and the previous value is
// kept, so the next midpoint starts from the last sounding value.
TEST(MixerOutput, SilentStepsBetweenNotes) {
    for (int stereo : {0, 1}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        fixture_note a{0, constant_wave(2, 1000)}, b{10, constant_wave(1, 1000)};
        a.pan = b.pan = 0;
        fixture_song song({a, b});
        cur_settings().keyboard_stereo_flag = stereo;
        std::vector<int16_t> s = song.play();
        const size_t per_step = stereo ? 4 : 2;
        // Steps 2..9 are silent, and so is step 11, where the second note ends.
        ASSERT_EQ(s.size(), 12 * per_step);
        for (size_t i = 2 * per_step; i < 10 * per_step; i++) EXPECT_EQ(s[i], 0) << "sample " << i;
        EXPECT_EQ(s[10 * per_step], 1000);   // midpoint from the kept 1000 to 1000
    }
}

TEST(MixerVoices, OnePitchWheelMessagePerStep) {
    std::vector<int16_t> ramp;
    for (int i = 0; i < 40; i++) ramp.push_back(static_cast<int16_t>(10 * i));
    fixture_song song({{0, ramp}});
    control_message messages[2] = {};
    messages[0].channel = 0;
    messages[0].ratio = 2.0f;
    messages[1].channel = 0;
    messages[1].ratio = 3.0f;
    control_message* saved = cur_events().control_messages;
    int saved_count = cur_events().num_control_messages;
    cur_events().control_messages = messages;
    cur_events().num_control_messages = 2;
    std::vector<int> v = test::mono_values(song.play());
    cur_events().control_messages = saved;
    cur_events().num_control_messages = saved_count;
    // Both are due at step 0; the second applies one step later.
    ASSERT_GE(v.size(), 3u);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 20);
    EXPECT_EQ(v[2], 50);
}

// Lowering the polyphony while voices sound keeps the count equal to the occupied slots
// below the new maximum, so the song still ends.
TEST(MixerSlots, PolyphonyChangeWhilePlayingEndsTheSong) {
    std::vector<fixture_note> notes;
    for (unsigned i = 0; i < 12; i++) notes.push_back({i, constant_wave(300, 100)});
    fixture_song song(notes);
    cur_settings().max_polyphony = 8;
    static int polls;
    static bool consistent;
    polls = 0;
    consistent = true;
    cur_hooks().check_forms = [] {
        if (++polls == 6) SetMaxPolyphony(2);
        if (polls == 9) SetMaxPolyphony(5);
        consistent = consistent && cur_mixer().num_events_in_array == occupied_slots() && MixerSlotCursor() < cur_settings().max_polyphony;
    };
    song.play();
    EXPECT_TRUE(consistent);
    EXPECT_EQ(cur_mixer().num_events_in_array, 0);
    EXPECT_EQ(cur_settings().max_polyphony, 5);
    EXPECT_EQ(cur_mixer().cur_sample_index, 0u);   // ended normally and rewound
}

TEST(MixerEnd, NormalEndRewindsAndEndsByMode) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        fixture_song song({{0, constant_wave(5, 100)}, {3, constant_wave(5, 100)}});
        static int restored;
        restored = 0;
        cur_hooks().restore_idle_controls = [] { restored++; };
        PlayMEvents(mode);
        EXPECT_EQ(cur_mixer().cur_sample_index, 0u);
        EXPECT_EQ(cur_mixer().cur_event_ptr, song.note(0));
        EXPECT_EQ(restored, mode == 1 ? 1 : 0);
        EXPECT_EQ(stop_flag, mode == 0 ? 1 : 0);   // mode 0 ends with the stop signal
    }
}

// A stop seen after a toolkit poll leaves at once: no further step, no rewind, no restore.
TEST(MixerEnd, StopLeavesThePositionForTheNextPlay) {
    fixture_song song({{0, constant_wave(50, 100)}, {7, constant_wave(50, 100)}, {7, constant_wave(50, 100)},
                       {9, constant_wave(50, 100)}});
    static int polls;
    polls = 0;
    cur_hooks().check_forms = [] {
        if (++polls == 2) stop_flag = 1;
    };
    static int restored;
    restored = 0;
    cur_hooks().restore_idle_controls = [] { restored++; };
    PlayMEvents(0);
    EXPECT_EQ(cur_mixer().cur_sample_index, 7u);          // the step being rendered when Stop came
    EXPECT_EQ(cur_mixer().cur_event_ptr, song.note(2));   // the note after the one just passed
    EXPECT_EQ(restored, 0);
    const int16_t* staged;
    EXPECT_EQ(MixerStagedSamples(&staged), 14);   // steps 0..6 only
}

// The playing time is refreshed at every eleventh started note, in whole steps of two
// seconds.
TEST(MixerDisplay, PlayingTimeEveryEleventhNote) {
    std::vector<fixture_note> notes;
    for (unsigned i = 0; i < 10; i++) notes.push_back({i, constant_wave(1, 1)});
    notes.push_back({44099, constant_wave(1, 1)});   // 11th: shown
    for (unsigned i = 0; i < 10; i++) notes.push_back({44099 + 1 + i, constant_wave(1, 1)});
    notes.push_back({44100 * 30 + 5, constant_wave(1, 1)});   // 22nd: shown
    fixture_song song(notes);
    cur_settings().sample_rate = 44100;
    static std::vector<std::string> shown;
    shown.clear();
    cur_hooks().show_playing_time = [](const char* t) { shown.push_back(t); };
    song.play();
    const std::vector<std::string> want = {"00: 00", "01: 00"};
    EXPECT_EQ(shown, want);

    // Step 44100 at 44100 Hz shows two seconds; an odd count of seconds never appears.
    std::vector<fixture_note> again(notes.begin(), notes.begin() + 10);
    again.push_back({44100, constant_wave(1, 1)});
    fixture_song second(again);
    cur_settings().sample_rate = 44100;
    shown.clear();
    second.play();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "00: 02");
}

// Switching to stereo in the middle of a block (from a callback, as the Stereo button
// does) keeps every block at 2000 samples and loses no sample.
TEST(MixerOutput, StereoSwitchMidBlockKeepsWholeBlocks) {
    std::vector<fixture_note> notes = {
        {0, constant_wave(3000, 700)}, {501, constant_wave(1, 700), 1}, {2999, constant_wave(1, 700), 1}};
    fixture_song song(notes);
    static std::vector<long> blocks;
    static int polls;
    blocks.clear();
    polls = 0;
    // The second poll comes at step 501, after 1002 mono samples: the stereo steps then
    // straddle the block boundary at 2000.
    cur_hooks().check_forms = [] {
        if (++polls == 2) cur_settings().keyboard_stereo_flag = 1;
    };
    cur_mixer().mixer_block_sink = [](const int16_t*, long n) { blocks.push_back(n); };
    PlayMEvents(1);
    // Steps 0..500 mono, 501..2999 stereo, and the silent step 3000 where the voice ends.
    const long total = 501 * 2 + 2500 * 4;
    for (long n : blocks) EXPECT_EQ(n, MIXER_BLOCK_SAMPLES);
    EXPECT_EQ(static_cast<long>(blocks.size()), total / MIXER_BLOCK_SAMPLES);
    const int16_t* staged;
    EXPECT_EQ(MixerStagedSamples(&staged), total % MIXER_BLOCK_SAMPLES);
}

// Without a port the clock paces the blocks (real time); muted, nothing is written and
// nothing waits.
TEST(MixerOutput, PacedByTheClockWithoutAPort) {
    for (int mute : {0, 1}) {
        SCOPED_TRACE(mute ? "muted" : "paced");
        fixture_song song({{0, constant_wave(8000, 100)}});   // 16000 samples: 8 blocks
        cur_settings().sample_rate = 44100;
        cur_mixer().mixer_pace_flag = 1;
        cur_settings().keyboard_mute_flag = mute;
        static int blocks;
        blocks = 0;
        cur_mixer().mixer_block_sink = [](const int16_t*, long) { blocks++; };
        auto t0 = std::chrono::steady_clock::now();
        PlayMEvents(1);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (mute) {
            EXPECT_EQ(blocks, 0);
            EXPECT_LT(seconds, 0.1);
        } else {
            EXPECT_EQ(blocks, 8);
            EXPECT_GE(seconds, 8 * 2000 / 44100.0 - 0.01);   // 0.36 s of sound
        }
    }
}

// A fine tune that cancels a voice's step (or a zero step) leaves it standing still: it
// ends instead of holding the song open. A negative fine tune larger than the step runs
// the voice backward until it leaves the wave.
TEST(MixerVoices, VoicesThatCannotReachTheirEndStillEnd) {
    struct stuck_case {
        const char* name;
        float step, finetune;
    };
    for (stuck_case c : {stuck_case{"fine tune cancels the step", 0.5f, -0.5f}, stuck_case{"zero step", 0.0f, 0.0f},
                         stuck_case{"runs backward", 0.25f, -1.0f}}) {
        SCOPED_TRACE(c.name);
        fixture_note n{0, constant_wave(100, 100)};
        n.step_size = c.step;
        fixture_song song({n});
        cur_settings().channel_finetune[0] = c.finetune;
        std::vector<int16_t> s = song.play();
        EXPECT_EQ(cur_mixer().num_events_in_array, 0);
        EXPECT_LE(s.size(), 8u);
    }
}
