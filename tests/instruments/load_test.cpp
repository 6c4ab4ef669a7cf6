// Instrument loading: wave choice, pitch steps, loop counts, keys, tempo scaling, the
// pitch-wheel timeline, and which patch files are read when.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/settings.h"
#include "instruments/instruments.h"
#include "song/event_list.h"
#include "support/pat_writer.h"
#include "support/fresh_engine.h"

namespace vornu {
namespace {

using test::note_frequency;
using test::pat_file;
using test::pat_wave;

constexpr int PIANO = 0;
constexpr int FLAT = 1;      // one wave rooted at note 60
constexpr int LOOPY = 2;     // looping waves with awkward loop points
constexpr int MISSING = 3;   // names a patch that does not exist
constexpr int NO_RATE = 4;   // a wave recorded at 0 Hz
constexpr int MIXED = 5;     // waves recorded at different rates
constexpr int DRUM_NOTE = 36;

class Loader : public ::testing::Test {
protected:
    void SetUp() override {
        test::renew_bank();
        test::renew(cur_settings());
        saved_max = cur_events().max_sample_index;

        // Piano: waves rooted at 60, 72, 48 in file order, 44100 Hz, told apart by length.
        pat_file piano;
        for (int root : {60, 72, 48}) {
            pat_wave w = pat_wave::ramp(10000 + root);
            w.root_frequency = note_frequency(root);
            w.loop_start = 2000;
            w.loop_end = 2000 + 2 * 100 * root;   // loop of 100 × root samples
            w.modes = 1 | 4;
            piano.waves.push_back(w);
        }
        write("piano.pat", piano);

        pat_file flat;
        flat.waves.push_back(pat_wave::ramp(20000));
        write("flat.pat", flat);

        // Looping waves: loop end equal to start (root 72), loop end past the wave (root 60),
        // loop end before start (root 48).
        pat_file loopy;
        const uint32_t loops[][2] = {{4000, 4000}, {100, 2 * 30000}, {8000, 6000}};
        const int roots[] = {72, 60, 48};
        for (int w = 0; w < 3; ++w) {
            pat_wave wave = pat_wave::ramp(12000);
            wave.root_frequency = note_frequency(roots[w]);
            wave.loop_start = loops[w][0];
            wave.loop_end = loops[w][1];
            wave.modes = 1 | 4;
            loopy.waves.push_back(wave);
        }
        write("loopy.pat", loopy);

        pat_file no_rate;
        no_rate.waves.push_back(pat_wave::ramp(20000));
        no_rate.waves[0].rate = 0;
        write("norate.pat", no_rate);

        // Two waves at different rates, the lower one first in the file: after ordering the
        // 48 kHz wave rooted at 72 comes first and the last wave read (22050 Hz) second.
        pat_file mixed;
        for (auto [root, rate] : {std::pair{48, 22050}, std::pair{72, 48000}}) {
            pat_wave w = pat_wave::ramp(12000);
            w.root_frequency = note_frequency(root);
            w.rate = static_cast<uint16_t>(rate);
            mixed.waves.push_back(w);
        }
        write("mixed.pat", mixed);

        pat_file drum;
        drum.instrument_name = "kick";
        drum.waves.push_back(pat_wave::ramp(15000));
        drum.waves[0].rate = 22050;
        drum.waves[0].root_frequency = note_frequency(90);
        write("kick.pat", drum);

        std::strcpy(cur_bank().gus_stuff[PIANO], "piano");
        std::strcpy(cur_bank().gus_stuff[FLAT], "flat.pat");
        std::strcpy(cur_bank().gus_stuff[LOOPY], "loopy");
        std::strcpy(cur_bank().gus_stuff[MISSING], "absent");
        std::strcpy(cur_bank().gus_stuff[NO_RATE], "norate");
        std::strcpy(cur_bank().gus_stuff[MIXED], "mixed");
        std::strcpy(cur_bank().gus_stuff[DRUM_NAME_BASE + DrumSlot(DRUM_NOTE)], "kick");
        std::strcpy(cur_bank().gus_stuff[DRUM_NAME_BASE + 60], "kick");
    }

    void TearDown() override {
        cur_bank().note_is_sounding = nullptr;
        cur_events().control_messages = nullptr;
        cur_events().num_control_messages = 0;
        cur_events().max_sample_index = saved_max;
        test::renew_bank();
        test::renew(cur_settings());
    }

    void write(const char* name, const pat_file& pat) { ASSERT_TRUE(test::write_pat(dir.file(name), pat)); }

    // Appends a note to the list built by this test, linked in order.
    m_event& note(int program, int pitch, unsigned start = 0, unsigned duration = 44100, int percussion = 0,
                  int channel = 0) {
        m_event e{};
        e.program = program;
        e.note = pitch;
        e.start = start;
        e.duration = duration;
        e.percussion = percussion;
        e.channel = channel;
        e.loop_count = e.saved_loop_count = -7;   // tells whether the loader set them
        e.position = e.saved_position = 123.0;
        events.push_back(e);
        for (size_t i = 0; i + 1 < events.size(); ++i) events[i].next = &events[i + 1];
        events.back().next = nullptr;
        return events.back();
    }

    // Runs the loader over the list in the test's directory; returns what it printed.
    std::string load() {
        test::scoped_chdir in(dir.path());
        testing::internal::CaptureStdout();
        LoadInstruments(events.empty() ? nullptr : &events.front());
        return testing::internal::GetCapturedStdout();
    }

    // Output rate ÷ 2 steps per second against a wave at rate Hz, interval semitones off.
    static float expected_step(int interval, unsigned rate) {
        return static_cast<float>(std::pow(2.0, interval / 12.0) * 2.0 * rate / cur_settings().sample_rate);
    }

    test::scoped_temp_dir dir;
    std::deque<m_event> events;   // stable addresses
    unsigned saved_max = 0;
};

TEST_F(Loader, PicksTheWaveWithTheHighestRootAtOrBelowTheNote) {
    struct wave_case {
        int note;
        int root;   // of the wave that plays
    };
    const wave_case cases[] = {{65, 60}, {40, 48}, {90, 72}, {72, 72}, {71, 60}, {60, 60}, {48, 48}, {0, 48}};
    for (const auto& c : cases) note(PIANO, c.note);
    EXPECT_EQ(load(), "");
    ASSERT_EQ(cur_bank().loaded_instruments[PIANO], 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const m_event& e = events[i];
        SCOPED_TRACE(e.note);
        int k = 0;
        while (cur_bank().instrument_defs[PIANO].root_note[k] != cases[i].root) ++k;
        EXPECT_EQ(e.data, cur_bank().instrument_defs[PIANO].data[k]);
        EXPECT_EQ(e.sample_end, 10000u + cases[i].root);
        EXPECT_EQ(e.loop_start, 1000u);
        EXPECT_EQ(e.loop_end, 1000u + 100 * cases[i].root);
        EXPECT_FLOAT_EQ(e.step_size, expected_step(e.note - cases[i].root, 44100));
        EXPECT_EQ(e.looping, 1);
        EXPECT_EQ(e.saved_looping, 1);
        EXPECT_EQ(e.loop_count, static_cast<int>(44100u / (100u * cases[i].root)));
        EXPECT_EQ(e.saved_loop_count, e.loop_count);
        EXPECT_EQ(e.position, 0.0);
        EXPECT_EQ(e.saved_position, 0.0);
    }
}

TEST_F(Loader, StepSizeFollowsTheOutputRate) {
    struct rate_case {
        int output;
        float step;
    };
    const rate_case cases[] = {{44100, 2.0f}, {22050, 4.0f}, {32000, 2.75625f}, {8000, 11.025f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        cur_settings().sample_rate = c.output;
        events.clear();
        note(FLAT, 60);
        load();
        EXPECT_NEAR(events[0].step_size, c.step, 1e-5);
        EXPECT_EQ(events[0].looping, 0);
        EXPECT_EQ(events[0].loop_count, -7);   // not a looping wave: left as it was
    }
}

// Each wave plays at its own recorded rate: a note at either wave's root sounds at that
// root's pitch, whichever wave the file held last.
TEST_F(Loader, EachWaveStepsAtItsOwnRate) {
    struct wave_case {
        int note;
        int root;
        unsigned rate;
    };
    const wave_case cases[] = {{72, 72, 48000}, {79, 72, 48000}, {48, 48, 22050}, {60, 48, 22050}, {36, 48, 22050}};
    for (int output : {44100, 22050}) {
        cur_settings().sample_rate = output;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "output " << output << " note " << c.note);
            events.clear();
            note(MIXED, c.note);
            load();
            EXPECT_FLOAT_EQ(events[0].step_size, expected_step(c.note - c.root, c.rate));
        }
    }
}

TEST_F(Loader, DrumPitchIgnoresNoteAndTransposition) {
    struct drum_case {
        int note;
        int transpose;
        float channel_transpose;
    };
    const drum_case cases[] = {{36, 0, 0.0f}, {36, 12, 0.0f}, {36, -7, 5.0f}, {36, 0, -12.0f}};
    for (const auto& c : cases) {
        events.clear();
        cur_settings().transpose = c.transpose;
        cur_settings().channel_transpose[9] = c.channel_transpose;
        note(0, c.note, 0, 100, 1, 9);
        load();
        const m_event& e = events[0];
        EXPECT_FLOAT_EQ(e.step_size, 1.0f);
        EXPECT_EQ(e.data, cur_bank().percussion_defs[DrumSlot(36)].data);
        ASSERT_NE(e.data, nullptr);
        EXPECT_EQ(e.sample_end, 15000u);
        EXPECT_EQ(e.looping, 0);
        EXPECT_EQ(e.key_index, 36 + c.transpose + static_cast<int>(c.channel_transpose) - 21);
    }
}

TEST_F(Loader, TransposeMovesKeyAndWaveButNotTheDrumSlot) {
    note(PIANO, 60);
    note(0, DRUM_NOTE, 0, 100, 1);
    load();
    ASSERT_EQ(events[0].sample_end, 10060u);
    EXPECT_EQ(events[0].key_index, 39);
    cur_settings().transpose = 12;
    load();
    EXPECT_EQ(events[0].key_index, 51);
    EXPECT_EQ(events[0].sample_end, 10072u);   // now the wave rooted at 72
    EXPECT_FLOAT_EQ(events[0].step_size, expected_step(0, 44100));
    EXPECT_EQ(events[1].data, cur_bank().percussion_defs[DrumSlot(DRUM_NOTE)].data);
    EXPECT_EQ(events[1].key_index, DRUM_NOTE + 12 - 21);

    // A channel's own transposition adds to the global one, cut toward zero.
    cur_settings().transpose = 0;
    cur_settings().channel_transpose[0] = -12.0f;
    load();
    EXPECT_EQ(events[0].key_index, 27);
    EXPECT_EQ(events[0].sample_end, 10048u);
}

TEST_F(Loader, KeyIndexIsClampedToTheKeyboard) {
    const int cases[][2] = {{21, 0}, {108, 87}, {120, 87}, {10, 0}, {60, 39}, {0, 0}, {127, 87}};
    for (const auto& c : cases) note(FLAT, c[0]);
    load();
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(events[i].key_index, cases[i][1]) << cases[i][0];
}

TEST_F(Loader, TempoScalesStartsAndWheelPositionsButNotLoops) {
    note(PIANO, 60, 0, 30000);
    note(PIANO, 65, 1001, 50000);
    note(0, DRUM_NOTE, 44101, 100, 1);
    std::vector<control_message> wheel = {{0, 16383, 10, 0, 0.0f}, {0, 8192, 5001, 0, 0.0f}, {0, 0, 7, 0, 0.0f}};
    cur_events().control_messages = wheel.data();
    cur_events().num_control_messages = static_cast<int>(wheel.size());

    load();
    EXPECT_EQ(events[1].scaled_start, 1001u);
    EXPECT_EQ(cur_events().max_sample_index, 44101u);
    EXPECT_EQ(wheel[1].scaled_position, 5001);
    const int loops[] = {events[0].loop_count, events[1].loop_count};
    EXPECT_EQ(loops[0], 30000 / 6000);

    cur_settings().tempo = 2.0f;
    std::string printed = load();
    EXPECT_EQ(printed, "");
    const unsigned starts[] = {0, 2002, 88202};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(events[i].scaled_start, starts[i]);
    EXPECT_EQ(cur_events().max_sample_index, 88202u);
    EXPECT_EQ(wheel[0].scaled_position, 20);
    EXPECT_EQ(wheel[1].scaled_position, 10002);
    EXPECT_EQ(events[0].loop_count, loops[0]);
    EXPECT_EQ(events[1].loop_count, loops[1]);

    // A full swing of the wheel is two semitones either way.
    EXPECT_NEAR(wheel[0].ratio, std::pow(2.0, 2.0 * 8191 / 8192 / 12.0), 1e-6);
    EXPECT_FLOAT_EQ(wheel[1].ratio, 1.0f);
    EXPECT_NEAR(wheel[2].ratio, std::pow(2.0, -2.0 / 12.0), 1e-6);
}

TEST_F(Loader, ASecondCallReadsNoPatchFile) {
    note(PIANO, 60);
    note(0, DRUM_NOTE, 5, 100, 1);
    load();
    const int16_t* piano_wave = events[0].data;
    const int16_t* drum_wave = events[1].data;
    ASSERT_NE(piano_wave, nullptr);
    ASSERT_NE(drum_wave, nullptr);

    // With the files gone, any read would fail with a message and change the waves.
    std::remove(dir.file("piano.pat").c_str());
    std::remove(dir.file("kick.pat").c_str());
    cur_settings().tempo = 1.5f;
    EXPECT_EQ(load(), "");
    EXPECT_EQ(events[0].data, piano_wave);
    EXPECT_EQ(events[1].data, drum_wave);

    // A cleared flag (the General MIDI choice, the drum switches) takes a patch read
    // before from memory: no file is opened and no second copy of the waves is made.
    cur_bank().loaded_instruments[PIANO] = 0;
    for (int& flag : cur_bank().loaded_percussion) flag = 0;
    EXPECT_EQ(load(), "");
    EXPECT_EQ(events[0].data, piano_wave);
    EXPECT_EQ(events[1].data, drum_wave);
    EXPECT_EQ(cur_bank().loaded_instruments[PIANO], 1);

    // A patch never read is still looked for on every call while it is missing.
    std::strcpy(cur_bank().gus_stuff[PIANO], "piano2");
    cur_bank().loaded_instruments[PIANO] = 0;
    EXPECT_EQ(load(), "ERROR OPENING FILE: ./piano2.pat\n");
    EXPECT_EQ(events[0].data, piano_wave);   // the failure keeps the old waves playing
    EXPECT_EQ(cur_bank().loaded_instruments[PIANO], 0);
}

// The loader runs between two mixer steps (the General MIDI choice, the drum switches):
// notes that sound go on from where they are, the others start afresh.
TEST_F(Loader, SoundingNotesKeepTheirPlace) {
    note(PIANO, 60);    // sounds, and keeps its wave
    note(PIANO, 62);    // sounds, and gets another instrument's wave
    note(PIANO, 64);    // does not sound
    load();
    for (m_event& e : events) {
        e.position = 777.5;
        e.loop_count = 1;
        e.looping = 1;
    }
    cur_bank().note_is_sounding = [](const m_event* e) { return e->note != 64; };
    events[1].program = FLAT;
    load();

    EXPECT_EQ(events[0].position, 777.5);
    EXPECT_EQ(events[0].loop_count, 1);            // its loop passes go on counting down
    EXPECT_EQ(events[0].saved_loop_count, static_cast<int>(44100u / (100u * 60)));   // restored by a back step
    EXPECT_EQ(events[0].saved_position, 0.0);

    EXPECT_EQ(events[1].position, 777.5);          // a new wave, from the same place
    EXPECT_EQ(events[1].data, cur_bank().instrument_defs[FLAT].data[0]);
    EXPECT_EQ(events[1].looping, cur_bank().instrument_defs[FLAT].looping);

    EXPECT_EQ(events[2].position, 0.0);
    EXPECT_EQ(events[2].loop_count, events[2].saved_loop_count);
}

TEST_F(Loader, NotesWithoutAWaveAreSilentAndRetried) {
    note(MISSING, 60);
    note(NO_RATE, 60);
    note(0, 20, 0, 100, 1);   // drum slot 0: default name "highq", not in the directory
    std::string printed = load();
    EXPECT_EQ(printed, "ERROR OPENING FILE: ./absent.pat\nERROR OPENING FILE: ./highq.pat\n");
    for (const m_event& e : events) {
        EXPECT_EQ(e.sample_end, 0u);
        EXPECT_EQ(e.step_size, 0.0f);
    }
    EXPECT_EQ(events[0].data, nullptr);
    EXPECT_EQ(events[2].data, nullptr);
    EXPECT_EQ(cur_bank().loaded_instruments[NO_RATE], 1);
    EXPECT_EQ(load(), printed);   // still not loaded: tried again
}

TEST_F(Loader, AMissingPatchIsReportedOncePerLoadWhateverTheNotesThatNeedIt) {
    for (unsigned i = 0; i < 5; ++i) note(MISSING, 60 + i, i);
    for (unsigned i = 0; i < 3; ++i) note(0, 20, i, 100, 1);   // drum slot 0, "highq": absent
    note(PIANO, 60, 9);
    note(NO_RATE, 60, 10);   // read, but nothing to play: not a missing patch
    const std::string once = "ERROR OPENING FILE: ./absent.pat\nERROR OPENING FILE: ./highq.pat\n";
    EXPECT_EQ(load(), once);
    EXPECT_EQ(cur_bank().missing_patches, (std::vector<std::string>{"./absent.pat", "./highq.pat"}));
    EXPECT_EQ(cur_bank().notes_without_patch, 8);
    EXPECT_NE(events[8].data, nullptr);

    // The next load tries, reports and counts afresh.
    EXPECT_EQ(load(), once);
    EXPECT_EQ(cur_bank().missing_patches.size(), 2u);
    EXPECT_EQ(cur_bank().notes_without_patch, 8);

    // Once the patch is there, nothing is missing any more.
    pat_file one;
    one.waves.push_back(pat_wave::ramp(1000));
    write("absent.pat", one);
    write("highq.pat", one);
    EXPECT_EQ(load(), "");
    EXPECT_TRUE(cur_bank().missing_patches.empty());
    EXPECT_EQ(cur_bank().notes_without_patch, 0);
}

// With a default set read, each slot that still holds its built-in name plays the patch of
// that name from the working directory when it is there, and the default set's otherwise;
// a slot named by a patch set never falls back.
TEST_F(Loader, TheDefaultSetStandsBehindEachBuiltInName) {
    test::scoped_temp_dir set;
    pat_file fallback;
    fallback.waves.push_back(pat_wave::ramp(3000));
    ASSERT_TRUE(test::write_pat(set.file("fb.pat"), fallback));
    const std::string ini = "[Melodic]\nPatchDir=" + set.path() + "/\n20=fb\n21=fb\n22=fb\n23=gone\n24=fb\n" +
                            "[Drum]\nPatchDir=" + set.path() + "/\n38=fb\n40=fb\n";
    {
        std::FILE* f = std::fopen(set.file("default.ini").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(ini.c_str(), f);
        std::fclose(f);
    }
    ASSERT_EQ(ReadDefaultPatchSet(set.file("default.ini").c_str()), 1);

    pat_file own;
    own.waves.push_back(pat_wave::ramp(12345));
    write("reedorg.pat", own);    // program 20's built-in name
    write("snare2.pat", own);     // drum note 40's built-in name
    {
        std::FILE* f = std::fopen(dir.file("harmonca.pat").c_str(), "w");   // program 22: not a patch
        ASSERT_NE(f, nullptr);
        std::fputs("not a patch", f);
        std::fclose(f);
        f = std::fopen(dir.file("mine.ini").c_str(), "w");   // program 24 named by a patch set
        ASSERT_NE(f, nullptr);
        std::fputs("[Melodic]\n24=absent24\n", f);
        std::fclose(f);
    }
    {
        test::scoped_chdir in(dir.path());
        LoadIniFile("mine.ini");
    }

    struct slot_case {
        int program;   // -1: the drum note
        int drum_note;
        std::string taken;
        uint32_t length;
    };
    const std::string fb = set.file("fb.pat");
    const slot_case cases[] = {
        {20, 0, "./reedorg.pat", 12345}, {21, 0, fb, 9999}, {22, 0, fb, 9999},   {23, 0, "", 0},
        {24, 0, "", 0},                  {-1, 38, fb, 9999}, {-1, 40, "./snare2.pat", 12345},
    };
    for (const auto& c : cases) note(c.program < 0 ? 0 : c.program, c.program < 0 ? c.drum_note : 60, 0, 100, c.program < 0);
    // Only what cannot be played is said: the file that is not a patch, and the two slots
    // that have nothing, once each.
    EXPECT_EQ(load(), "./harmonca.pat  is NOT A VALID PATCH FILE!\nERROR OPENING FILE: " + set.file("gone.pat") +
                          "\nERROR OPENING FILE: ./absent24.pat\n");
    EXPECT_EQ(cur_bank().missing_patches, (std::vector<std::string>{set.file("gone.pat"), "./absent24.pat"}));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(testing::Message() << "program " << c.program << " drum note " << c.drum_note);
        const int slot = c.program < 0 ? DRUM_NAME_BASE + DrumSlot(c.drum_note) : c.program;
        EXPECT_EQ(PatchTakenFor(slot), c.taken);
        EXPECT_EQ(events[i].sample_end, c.length);
    }
}

TEST_F(Loader, DegenerateLoopsPlayWithoutLooping) {
    note(LOOPY, 80);   // wave 72: loop end equals loop start
    note(LOOPY, 65);   // wave 60: loop end past the end of the wave
    note(LOOPY, 50);   // wave 48: loop end before loop start
    load();
    for (const m_event& e : events) {
        SCOPED_TRACE(e.note);
        ASSERT_NE(e.data, nullptr);
        EXPECT_EQ(e.sample_end, 12000u);
        EXPECT_EQ(e.looping, 0);
        EXPECT_EQ(e.saved_looping, 0);
        EXPECT_GT(e.step_size, 0.0f);
    }
}

TEST_F(Loader, DrumNotesOutsideTheNamedRangeShareEdgeSlots) {
    note(0, 90, 0, 100, 1);    // slot 60, a table entry of its own
    note(0, 127, 0, 100, 1);
    load();
    EXPECT_EQ(cur_bank().loaded_percussion[60], 1);
    EXPECT_EQ(events[0].data, cur_bank().percussion_defs[60].data);
    EXPECT_EQ(events[1].data, cur_bank().percussion_defs[60].data);
    ASSERT_NE(events[0].data, nullptr);
    EXPECT_STREQ(cur_bank().percussion_defs[60].name, "kick");
}

TEST_F(Loader, AnEmptyListStillScalesTheWheel) {
    cur_events().max_sample_index = 777;
    std::vector<control_message> wheel = {{3, 12288, 400, 0, 0.0f}};
    cur_events().control_messages = wheel.data();
    cur_events().num_control_messages = 1;
    cur_settings().tempo = 0.5f;
    load();
    EXPECT_EQ(cur_events().max_sample_index, 777u);
    EXPECT_EQ(wheel[0].scaled_position, 200);
    EXPECT_NEAR(wheel[0].ratio, std::pow(2.0, 1.0 / 12.0), 1e-6);
    EXPECT_EQ(cur_bank().first_time, 0);   // the tables were prepared all the same
}

TEST_F(Loader, WheelChangesPastTheIntRangeStayAtTheirPlaceInTheSong) {
    // The list builder keeps a wheel change's step in an int, so one beyond 2^31 steps
    // (a very long song) arrives there as a negative number. It is still a position near
    // the end of the song, never one at its start.
    struct far_case {
        unsigned step;
        float tempo;
    };
    const far_case cases[] = {{2296875000u, 0.5f}, {2296875000u, 1.0f}, {4294967295u, 0.25f}, {2147483648u, 2.0f}};
    for (const far_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.step << " at tempo " << c.tempo);
        std::vector<control_message> wheel = {{0, 9000, static_cast<int>(c.step), 0, 0.0f}};
        cur_events().control_messages = wheel.data();
        cur_events().num_control_messages = 1;
        cur_settings().tempo = c.tempo;
        load();
        const double scaled = static_cast<double>(static_cast<float>(c.step) * c.tempo);
        const int expected = scaled >= 2147483647.0 ? 2147483647 : static_cast<int>(scaled);
        EXPECT_EQ(wheel[0].scaled_position, expected);
    }
}

TEST_F(Loader, ProgramsSharingAPatchShareItsWaves) {
    std::strcpy(cur_bank().gus_stuff[PIANO + 10], "piano");
    note(PIANO, 60);
    note(PIANO + 10, 60);
    load();
    EXPECT_EQ(cur_bank().loaded_instruments[PIANO], 1);
    EXPECT_EQ(cur_bank().loaded_instruments[PIANO + 10], 1);
    EXPECT_EQ(events[0].data, events[1].data);   // read once, one copy in memory
    EXPECT_STREQ(cur_bank().instrument_defs[PIANO + 10].name, "Music Box");
}

}  // namespace
}  // namespace vornu
