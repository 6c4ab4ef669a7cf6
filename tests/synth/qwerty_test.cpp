// The computer-keyboard synthesizer's key logic, mixing and output, driven by a scripted
// event source instead of the window's key queue; its port is the window program's SDL
// port layer.
#include <gtest/gtest.h>
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/hooks.h"
#include "core/settings.h"
#include "core/stop.h"
#include "instruments/instruments.h"
#include "port/audio.h"
#include "support/pat_writer.h"
#include "synth/audio_out.h"
#include "synth/qwerty.h"
#include "support/fresh_engine.h"

using namespace vornu;
namespace t = vornu::test;

namespace {

// Key positions and what section 1 (the start) plays with them.
constexpr int Q = 10, W = 11;   // notes 45 (A2) and 47 (B2)
constexpr int ROOT = 45;        // the test patch's root: q plays it at 2 wave samples a pass

std::deque<std::pair<long, short>> script;
int waits = 0;
int end_after_waits = -1;   // the scripted wait clears qwerty_play_flag at this count
bool raise_stop = false;    // ... or raises the stop instead
std::vector<int16_t> sent;

long scripted_pending() { return script.empty() ? 0 : script.front().first; }
long scripted_take(short* value) {
    if (script.empty()) return 0;
    auto [device, v] = script.front();
    script.pop_front();
    *value = v;
    return device;
}
void scripted_wait(double) {
    if (++waits == end_after_waits) {
        if (raise_stop)
            stop_flag = 1;
        else
            cur_settings().qwerty_play_flag = 0;
    }
}
void collect(const int16_t* samples, long count) { sent.insert(sent.end(), samples, samples + count); }

class Qwerty : public ::testing::Test {
protected:
    t::scoped_temp_dir dir;

    void SetUp() override {
        InstallAudioPort();
        test::renew(cur_settings());
        test::renew_bank();
        test::renew(cur_qwerty());
        script.clear();
        sent.clear();
        waits = 0;
        end_after_waits = -1;
        raise_stop = false;
        stop_flag = 0;
        cur_settings().volume = 1.0f;
        cur_qwerty().qwerty_pace_flag = 0;
        cur_qwerty().qwerty_event_source = {scripted_pending, scripted_take, scripted_wait};
        cur_qwerty().qwerty_block_sink = collect;
        std::snprintf(cur_bank().gus_stuff[0], PATCH_NAME_SIZE, "piano");
        setenv("GUS_ENVIRONMENT", dir.path().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("GUS_ENVIRONMENT");
        CloseQWERTYAudio();
        stop_flag = 0;
        cur_settings().qwerty_play_flag = 0;
        test::renew(cur_qwerty());
        test::renew_bank();
    }

    // Program 0's patch in GUS_ENVIRONMENT: one wave recorded at 44100 Hz at note ROOT.
    void write_patch(const std::vector<int16_t>& samples, uint32_t loop_start = 0, uint32_t loop_end = 0) {
        t::pat_file pat;
        pat.waves.push_back(t::pat_wave::from_samples(samples));
        pat.waves.back().root_frequency = t::note_frequency(ROOT);
        if (loop_end) {
            pat.waves.back().modes = 1 | 4;
            pat.waves.back().loop_start = loop_start * 2;
            pat.waves.back().loop_end = loop_end * 2;
        }
        ASSERT_TRUE(t::write_pat(dir.file("piano.pat"), pat));
        ASSERT_EQ(QwertyPrepareInstrument(), 1);
    }

    static void key(int n, short value) { script.emplace_back(keyboard_devs[n], value); }
    // Runs passes; returns how many staged samples.
    static int passes(int count) {
        int rendered = 0;
        for (int i = 0; i < count; i++) rendered += QwertyPass();
        return rendered;
    }
    static std::vector<int16_t> staged() {
        return std::vector<int16_t>(cur_qwerty().qwerty_output_buffer, cur_qwerty().qwerty_output_buffer + cur_qwerty().qwerty_output_index);
    }
    static int used_slots() {
        int used = 0;
        for (int s : cur_qwerty().qwerty_slots) used += s >= 0;
        return used;
    }
};

std::vector<int16_t> ramp(int n) {
    std::vector<int16_t> r;
    for (int i = 0; i < n; i++) r.push_back(static_cast<int16_t>(100 * (i + 1)));
    return r;
}

}  // namespace

TEST_F(Qwerty, AHeldKeyIgnoresFurtherPressesAndAutoRepeat) {
    write_patch(ramp(40));
    const int entry = QwertyNoteEntry(Q, 1);
    ASSERT_EQ(cur_qwerty().qwerty_instrument_table[entry].step_size, 2.0f);

    testing::internal::CaptureStdout();
    key(Q, 1);
    passes(3);              // reads samples 0, 2, 4
    key(Q, 1);              // auto-repeat of the held key, twice
    key(Q, 1);
    passes(2);              // reads 6 and 8: the note went on, it did not restart
    const std::string lines = testing::internal::GetCapturedStdout();

    EXPECT_EQ(lines, "key=10, data=1\nkey=10, data=1\nkey=10, data=1\n");
    EXPECT_EQ(used_slots(), 1);
    EXPECT_EQ(cur_qwerty().qwerty_held_flags[Q], 1);
    std::vector<int16_t> values;
    for (size_t i = 1; i < staged().size(); i += 2) values.push_back(staged()[i]);
    EXPECT_EQ(values, (std::vector<int16_t>{100, 300, 500, 700, 900}));
}

TEST_F(Qwerty, AWaveEndsInsideItsDataAndAReleaseAfterItOnlyClearsTheKey) {
    // The reader fills short waves out to 10000 samples: this one is longer, so that q
    // (2 samples a pass) reads 0, 2, ... 10000 and its position then reaches the length.
    std::vector<int16_t> wave;
    for (int i = 0; i < 10002; i++) wave.push_back(static_cast<int16_t>(i % 1000 + 1));
    write_patch(wave);
    ASSERT_EQ(cur_qwerty().qwerty_instrument_table[QwertyNoteEntry(Q, 1)].length, 10002u);
    key(Q, 1);
    EXPECT_EQ(passes(6000), 5001) << "a position at the wave's length ends the note before it is read";
    EXPECT_EQ(used_slots(), 0);
    EXPECT_EQ(cur_qwerty().qwerty_held_flags[Q], 1) << "the key stays held after its wave ended";

    key(Q, 0);
    EXPECT_EQ(passes(1), 0);
    EXPECT_EQ(cur_qwerty().qwerty_held_flags[Q], 0);
    EXPECT_EQ(used_slots(), 0);

    // Pressed again, the note starts from the wave's beginning.
    key(Q, 1);
    passes(1);
    EXPECT_EQ(cur_qwerty().qwerty_output_buffer[cur_qwerty().qwerty_output_index - 1], 1);
}

TEST_F(Qwerty, ARePressAfterAReleaseStartsFromTheWavesBeginning) {
    write_patch(ramp(100));
    key(Q, 1);
    passes(5);   // at sample 10
    key(Q, 0);
    passes(1);
    EXPECT_EQ(used_slots(), 0) << "a release cuts the note at once";
    key(Q, 1);
    passes(2);
    const auto out = staged();
    ASSERT_EQ(out.size(), 14u);
    EXPECT_EQ(out[11], 100);
    EXPECT_EQ(out[13], 300);
}

TEST_F(Qwerty, TwoKeysAreSummedIntoOneMidpointAndOneValuePerPass) {
    write_patch(std::vector<int16_t>(50, 1000));
    cur_settings().volume = 0.5f;
    key(Q, 1);
    key(W, 1);
    passes(3);   // the first pass takes q only, the second w
    EXPECT_EQ(staged(), (std::vector<int16_t>{250, 500, 750, 1000, 1000, 1000}));
}

TEST_F(Qwerty, EightSlotsAndTheNinthKeyStaysSilentUntilPressedAgain) {
    write_patch(std::vector<int16_t>(4000, 10));
    for (int n = 10; n < 19; n++) {
        key(n, 1);
        passes(1);
    }
    EXPECT_EQ(used_slots(), 8);
    EXPECT_EQ(cur_qwerty().qwerty_held_flags[18], 1);
    EXPECT_EQ(cur_qwerty().qwerty_output_buffer[cur_qwerty().qwerty_output_index - 1], 80) << "eight voices of 10";

    key(10, 0);   // a slot frees; the ninth key does not take it while it is held
    passes(1);
    EXPECT_EQ(used_slots(), 7);
    key(18, 0);
    key(18, 1);
    passes(2);
    EXPECT_EQ(used_slots(), 8);
    EXPECT_EQ(cur_qwerty().qwerty_output_buffer[cur_qwerty().qwerty_output_index - 1], 80);
}

TEST_F(Qwerty, ALoopingWaveRepeatsItsLoopWhileTheKeyIsHeld) {
    write_patch(ramp(10), 4, 8);
    key(Q, 1);
    passes(200);
    EXPECT_EQ(used_slots(), 1);
    for (int16_t v : staged()) EXPECT_LE(v, 900) << "no read past the loop's end";
}

TEST_F(Qwerty, BlocksOf2000SamplesAndTheLastSamplesWhenNothingSounds) {
    write_patch(std::vector<int16_t>(30000, 7));
    key(Q, 1);
    passes(999);
    EXPECT_TRUE(sent.empty());
    passes(1);
    EXPECT_EQ(sent.size(), 2000u);
    passes(4000);   // the staging buffer's end: the index starts again at 0
    EXPECT_EQ(sent.size(), 10000u);
    EXPECT_EQ(cur_qwerty().qwerty_output_index, 0);
    passes(10);
    key(Q, 0);
    passes(1);
    QwertyFlushOutput();
    EXPECT_EQ(sent.size(), 10020u) << "a released note's tail does not wait for the next note";
    QwertyFlushOutput();
    EXPECT_EQ(sent.size(), 10020u);
    // After the silence the next note's first midpoint starts from 0, not from 7.
    key(Q, 1);
    passes(1);
    EXPECT_EQ(cur_qwerty().qwerty_output_buffer[cur_qwerty().qwerty_output_index - 2], 3);
}

// With no port (none could be opened) the blocks still leave at the sample rate, the loop
// waiting on its source meanwhile instead of running ahead.
TEST_F(Qwerty, WithoutAPortBlocksLeaveInRealTime) {
    write_patch(std::vector<int16_t>(30000, 7));
    cur_qwerty().qwerty_pace_flag = 1;
    cur_settings().qwerty_play_flag = 1;
    key(Q, 1);
    const auto start = std::chrono::steady_clock::now();
    passes(2000);   // two blocks: 4000 samples, 91 ms at 44100 Hz
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 0.08);
    EXPECT_GT(waits, 0);
    EXPECT_EQ(sent.size(), 4000u);
}

// Each letter sounds the piano key under which the section's rows show it; section 3 ends
// at the keyboard's last key, so some letters show (and play) nothing there.
TEST_F(Qwerty, EachKeyPlaysTheNoteItsLetterIsShownOver) {
    struct mapping {
        int n, section, entry;
    };
    const mapping cases[] = {
        {10, 0, 0},  {0, 0, 1},   {23, 0, 22}, {9, 0, 23},  // q A0, 2 A#0, n G2, j G#2
        {10, 1, 24}, {11, 1, 26}, {12, 1, 27}, {1, 1, 28},  // q A2, w B2, e C3, 4 C#3
        {10, 2, 48}, {23, 2, 70},                           // q A4, n G6
        {19, 3, 87}, {5, 3, 85},  {20, 3, -1}, {6, 3, -1},  // x C8, 9 A#7; c and d none
        {-1, 1, -1}, {24, 1, -1}, {10, 4, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QwertyNoteEntry(c.n, c.section), c.entry) << "key " << c.n << " section " << c.section;

    // The section counts when the key goes down; a later section change leaves it sounding.
    write_patch(ramp(4000));
    cur_settings().current_qwerty_play_section = 3;
    key(20, 1);   // c: nothing in section 3
    passes(1);
    EXPECT_EQ(used_slots(), 0);
    key(19, 1);
    passes(1);
    cur_settings().current_qwerty_play_section = 0;
    passes(1);
    EXPECT_EQ(cur_qwerty().qwerty_slot_entries[0], 87);
}

// Each key steps through its wave at that wave's own recorded rate.
TEST_F(Qwerty, EachWaveStepsAtItsOwnRate) {
    t::pat_file pat;
    for (auto [root, rate] : {std::pair{40, 22050}, std::pair{70, 48000}}) {
        pat.waves.push_back(t::pat_wave::ramp(12000));
        pat.waves.back().root_frequency = t::note_frequency(root);
        pat.waves.back().rate = static_cast<uint16_t>(rate);
    }
    ASSERT_TRUE(t::write_pat(dir.file("piano.pat"), pat));
    ASSERT_EQ(QwertyPrepareInstrument(), 1);
    cur_settings().sample_rate = 44100;
    struct entry_case {
        int note;
        float step;
    };
    const entry_case cases[] = {{40, 1.0f}, {52, 2.0f}, {70, 48000.0f * 2 / 44100}, {82, 2 * 48000.0f * 2 / 44100}};
    for (const auto& c : cases)
        EXPECT_NEAR(cur_qwerty().qwerty_instrument_table[c.note - 21].step_size, c.step, 1e-4 * c.step) << "note " << c.note;
}

TEST_F(Qwerty, APatchThatCannotBeReadLeavesTheKeysSilentWithOneMessage) {
    struct broken {
        const char* name;
        const char* bytes;   // null: no file at all
        const char* message;
    };
    const broken cases[] = {
        {"missing", nullptr, "ERROR OPENING FILE"},
        {"not a patch", "just text, no patch header", "NOT A VALID PATCH FILE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::renew(cur_qwerty());
        cur_qwerty().qwerty_event_source = {scripted_pending, scripted_take, scripted_wait};
        cur_qwerty().qwerty_pace_flag = 0;
        std::remove(dir.file("piano.pat").c_str());
        if (c.bytes) t::write_file(dir.file("piano.pat"), std::vector<uint8_t>(c.bytes, c.bytes + std::strlen(c.bytes)));

        testing::internal::CaptureStdout();
        EXPECT_EQ(QwertyPrepareInstrument(), 0);
        key(Q, 1);
        EXPECT_EQ(passes(3), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(out.find(c.message), out.rfind(c.message)) << "one message";
        EXPECT_EQ(used_slots(), 0);
        EXPECT_EQ(cur_qwerty().qwerty_held_flags[Q], 1);
        key(Q, 0);
        passes(1);
    }
}

TEST_F(Qwerty, WithoutGusEnvironmentThePatchComesFromWhereSongsFindTheirs) {
    t::pat_file pat;
    pat.waves.push_back(t::pat_wave::from_samples(ramp(20)));
    ASSERT_TRUE(t::write_pat(dir.file("piano.pat"), pat));
    unsetenv("GUS_ENVIRONMENT");
    t::scoped_chdir here(dir.path());
    testing::internal::CaptureStdout();
    EXPECT_EQ(QwertyPrepareInstrument(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: setenv GUS_ENVIRONMENT\n");
}

namespace {
int program_lines = 0;
void count_program_line(const char*) { program_lines++; }
}  // namespace

// The General MIDI browser gets the program names once, and both the song loader's and
// this synthesizer's tables are prepared, whichever comes first.
TEST_F(Qwerty, OneTimePreparationHappensOnceWhicheverComesFirst) {
    write_patch(ramp(20));   // keeps the patch file for the runs below
    for (bool qwerty_first : {true, false}) {
        SCOPED_TRACE(qwerty_first ? "keyboard first" : "song loader first");
        test::renew_bank();
        test::renew(cur_qwerty());
        std::snprintf(cur_bank().gus_stuff[0], PATCH_NAME_SIZE, "piano");
        program_lines = 0;
        cur_hooks().add_program_name = count_program_line;
        if (qwerty_first) {
            QwertyPrepareInstrument();
            QwertyPrepareInstrument();
            PrepareInstrumentTables();
        } else {
            PrepareInstrumentTables();
            QwertyPrepareInstrument();
        }
        EXPECT_EQ(program_lines, 128);
        EXPECT_STREQ(cur_bank().instrument_defs[5].name, instrument_names[5]);
        EXPECT_STREQ(cur_qwerty().qwerty_instrument_defs[5].name, instrument_names[5]);
        EXPECT_GT(cur_qwerty().qwerty_instrument_defs[0].num_samples, 0);
    }
    cur_hooks().add_program_name = [](const char*) {};
}

// The loop sends what it staged and waits on its source while nothing sounds, and however it ends (the mode
// switched off, or a stop) it closes its port and clears the flag.
TEST_F(Qwerty, TheLoopWaitsWhileIdleAndAlwaysClosesItsPort) {
    write_patch(ramp(20));
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "switched off");
        waits = 0;
        end_after_waits = 5;
        raise_stop = stop;
        cur_settings().qwerty_play_flag = 1;
        sent.clear();
        key(Q, 1);
        key(Q, 0);
        testing::internal::CaptureStdout();
        QWERTYsynth();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(waits, 5);
        EXPECT_EQ(sent.size(), 2u) << "the one pass that sounded went out when the key was released";
        EXPECT_EQ(cur_settings().qwerty_play_flag, 0);
        EXPECT_EQ(cur_output().qwerty_audio_port, nullptr);
        stop_flag = 0;
    }
}

// A stereo port gets the mono stream on both channels.
TEST_F(Qwerty, AStereoPortGetsTheStreamOnBothChannels) {
    write_patch(ramp(4000));
    const std::string file = dir.file("disk.raw");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    cur_settings().keyboard_stereo_flag = 1;
    ASSERT_NE(InitQWERTYAudio(), nullptr);
    ASSERT_EQ(ALgetchannels(cur_output().qwerty_audio_port), 2);
    key(Q, 1);
    passes(1000);
    for (int i = 0; i < 500 && ALgetfilled(cur_output().qwerty_audio_port) > 0; i++) SDL_Delay(2);
    CloseQWERTYAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<int16_t> frames(200000);
    frames.resize(std::fread(frames.data(), sizeof(int16_t), frames.size(), f));
    std::fclose(f);
    size_t first = 0;
    while (first < frames.size() && frames[first] == 0) first++;
    ASSERT_GE(frames.size(), first + 4000);
    std::vector<int16_t> left, right;
    for (size_t i = first; i < first + 4000; i += 2) {
        left.push_back(frames[i]);
        right.push_back(frames[i + 1]);
    }
    EXPECT_EQ(left, sent);
    EXPECT_EQ(right, sent);
}
