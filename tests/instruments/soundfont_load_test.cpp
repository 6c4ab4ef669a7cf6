// Songs played from a SoundFont bank: the patch-set line "SoundFont=PATH" and the slots it
// fills (those without an entry), the patches that stand behind what the bank lacks (the
// built-in name, then the default set), a bank chosen as a patch set, a bank that cannot
// be read, the pitch steps and loop counts the loader gives its notes, and which samples
// a song reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "core/settings.h"
#include "instruments/instruments.h"
#include "instruments/soundfont.h"
#include "song/event_list.h"
#include "support/pat_writer.h"
#include "support/sf2_writer.h"
#include "support/fresh_engine.h"

namespace vornu {
namespace {

using namespace test;

constexpr uint32_t LOW_LENGTH = 3000, HIGH_LENGTH = 5000, KICK_LENGTH = 700;
// The test patches are ramps (their first sample -5000) of at least 10000 samples, which
// the patch reader keeps at their length.
constexpr int16_t RAMP_START = -5000;

// Program 0 "Piano": keys 0-59 play a looping sample of 1000s rooted at 60, keys 60 up one
// of 2000s rooted at 72 and recorded at 22050 Hz. Program 1 "Other": one zone. The kit
// (bank 128, program 0) has a kick on key 36, tuned a semitone up. No other program.
sf2_file test_bank() {
    sf2_file f;
    f.samples.push_back(sf2_sample::constant("low", 1000, LOW_LENGTH));
    f.samples.back().loop_start = 100;
    f.samples.back().loop_end = 1100;
    f.samples.push_back(sf2_sample::constant("high", 2000, HIGH_LENGTH));
    f.samples.back().original_pitch = 72;
    f.samples.back().rate = 22050;
    f.samples.push_back(sf2_sample::constant("kick", 3000, KICK_LENGTH));
    f.instruments.push_back({"Piano",
                             {sf2_zone{{key_range(0, 59), gen(SF2_SAMPLE_MODES, 1)}, 0},
                              sf2_zone{{key_range(60, 127)}, 1}}});
    f.instruments.push_back({"Other", {sf2_zone{{}, 1}}});
    f.instruments.push_back({"Kick", {sf2_zone{{key_range(35, 36), gen(SF2_COARSE_TUNE, 1)}, 2}}});
    f.presets.push_back({"Piano", 0, 0, {sf2_zone{{}, 0}}});
    f.presets.push_back({"Other", 1, 0, {sf2_zone{{}, 1}}});
    f.presets.push_back({"Standard", 0, 128, {sf2_zone{{}, 2}}});
    return f;
}

class SoundFontLoading : public ::testing::Test {
protected:
    void SetUp() override {
        test::renew_bank();
        test::renew(cur_settings());
        saved_max = cur_events().max_sample_index;
        ASSERT_TRUE(write_sf2(dir.file("bank.sf2"), test_bank()));
        // The default set of this test: program 2 and drum note 40 have a patch there.
        pat_file fallback;
        fallback.waves.push_back(pat_wave::ramp(14321));
        ASSERT_TRUE(write_pat(set.file("fb.pat"), fallback));
        write_text(set.file("default.ini"),
                   "[Melodic]\nPatchDir=" + set.path() + "/\n2=fb\n[Drum]\nPatchDir=" + set.path() + "/\n40=fb\n");
        ASSERT_EQ(ReadDefaultPatchSet(set.file("default.ini").c_str()), 1);
    }

    void TearDown() override {
        cur_events().max_sample_index = saved_max;
        test::renew_bank();
        test::renew(cur_settings());
    }

    static void write_text(const std::string& path, const std::string& text) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }

    void write_patch(const std::string& name, size_t length) {
        pat_file pat;
        pat.waves.push_back(pat_wave::ramp(length));
        ASSERT_TRUE(write_pat(dir.file(name), pat));
    }

    void read_patch_set(const std::string& text) {
        write_text(dir.file("set.ini"), text);
        scoped_chdir in(dir.path());
        LoadIniFile("set.ini");
    }

    m_event& note(int program, int pitch, unsigned duration = 44100, int percussion = 0) {
        m_event e{};
        e.program = program;
        e.note = pitch;
        e.duration = duration;
        e.percussion = percussion;
        events.push_back(e);
        for (size_t i = 0; i + 1 < events.size(); ++i) events[i].next = &events[i + 1];
        events.back().next = nullptr;
        return events.back();
    }

    std::string load() {
        scoped_chdir in(dir.path());
        testing::internal::CaptureStdout();
        LoadInstruments(events.empty() ? nullptr : &events.front());
        return testing::internal::GetCapturedStdout();
    }

    // The step of a note `semitones` from the pitch of a wave recorded at rate Hz.
    static double step_for(double semitones, double rate) {
        return std::pow(2.0, semitones / 12.0) * 2.0 * rate / cur_settings().sample_rate;
    }

    scoped_temp_dir dir, set;
    std::deque<m_event> events;
    unsigned saved_max = 0;
};

TEST_F(SoundFontLoading, TheBankPlaysEverySlotWithoutAnEntryAndPatchesTheRest) {
    write_patch("own.pat", 16000);     // program 1's entry in the patch set
    write_patch("honky.pat", 17000);   // program 3's built-in name, here in the play directory
    read_patch_set("SoundFont=bank.sf2\n[Melodic]\n1=own\n");
    ASSERT_NE(NamedSoundFont(), nullptr) << SoundFontProblem();
    EXPECT_EQ(cur_bank().patch_sets_read, 1);

    note(0, 40);
    note(0, 75);
    note(1, 60);
    note(2, 60);
    note(3, 60);
    note(0, 36, 100, 1);
    note(0, 40, 100, 1);
    note(0, 38, 100, 1);   // neither the kit nor a patch: silent
    const std::string printed = load();
    EXPECT_NE(printed.find("snare1.pat"), std::string::npos) << printed;

    struct slot_case {
        int slot;
        std::string preset, patch;
        int16_t first;       // first sample of the wave the note plays
        uint32_t length;
        double step;
    };
    const std::string fb = set.file("fb.pat");
    const slot_case cases[] = {
        {0, "Piano", "", 1000, LOW_LENGTH, step_for(40 - 60, 44100)},
        {0, "Piano", "", 2000, HIGH_LENGTH, step_for(75 - 72, 22050)},
        {1, "", "./own.pat", RAMP_START, 16000, step_for(0, 44100)},
        {2, "", fb, RAMP_START, 14321, step_for(0, 44100)},
        {3, "", "./honky.pat", RAMP_START, 17000, step_for(0, 44100)},
        {DRUM_NAME_BASE + DrumSlot(36), "Standard / Kick", "", 3000, KICK_LENGTH, step_for(36 + 1 - 60, 44100)},
        // A drum patch plays at its recorded rate whatever the note.
        {DRUM_NAME_BASE + DrumSlot(40), "", fb, RAMP_START, 14321, step_for(0, 44100)},
        {DRUM_NAME_BASE + DrumSlot(38), "", "", 0, 0, 0.0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const slot_case& c = cases[i];
        const m_event& e = events[i];
        SCOPED_TRACE(testing::Message() << "note " << i << " slot " << c.slot);
        EXPECT_EQ(PresetTakenFor(c.slot), c.preset);
        EXPECT_EQ(PatchTakenFor(c.slot), c.patch);
        EXPECT_EQ(e.sample_end, c.length);
        if (c.length == 0) continue;
        ASSERT_NE(e.data, nullptr);
        EXPECT_EQ(e.data[0], c.first);
        EXPECT_NEAR(e.step_size, c.step, c.step * 1e-4);
    }
    EXPECT_EQ(cur_bank().missing_patches, std::vector<std::string>{"./snare1.pat"});
}

TEST_F(SoundFontLoading, ALoopingNoteLastsAsLongAsTheSongSaysAsWithAPatch) {
    // The same looping wave as a patch, for program 5 (an entry of the patch set).
    pat_file pat;
    pat.waves.push_back(pat_wave::from_samples(std::vector<int16_t>(LOW_LENGTH, 1000)));
    pat.waves[0].loop_start = 2 * 100;
    pat.waves[0].loop_end = 2 * 1100;
    pat.waves[0].modes = 1 | 4;
    pat.waves[0].root_frequency = note_frequency(60);
    ASSERT_TRUE(write_pat(dir.file("same.pat"), pat));
    read_patch_set("SoundFont=bank.sf2\n[Melodic]\n5=same\n");
    for (unsigned duration : {5000u, 44100u, 88200u}) {
        note(0, 50, duration);
        note(5, 50, duration);
    }
    load();
    for (size_t i = 0; i < events.size(); i += 2) {
        const m_event& bank = events[i];
        const m_event& patch = events[i + 1];
        SCOPED_TRACE(bank.duration);
        EXPECT_EQ(bank.looping, 1);
        EXPECT_EQ(bank.loop_start, 100u);
        EXPECT_EQ(bank.loop_end, 1100u);
        EXPECT_EQ(bank.loop_count, static_cast<int>(bank.duration / 1000));
        EXPECT_EQ(bank.loop_count, patch.loop_count);
        EXPECT_EQ(bank.looping, patch.looping);
        EXPECT_NEAR(bank.step_size, patch.step_size, patch.step_size * 1e-4);
    }
}

TEST_F(SoundFontLoading, ASongReadsOnlyTheWavesItsNotesPlay) {
    read_patch_set("SoundFont=bank.sf2\n");
    soundfont* bank = NamedSoundFont();
    ASSERT_NE(bank, nullptr) << SoundFontProblem();
    note(0, 30);
    note(0, 45);
    load();
    EXPECT_EQ(bank->sample_bytes_read(), 2u * LOW_LENGTH);
    ASSERT_NE(events[0].data, nullptr);
    EXPECT_EQ(events[0].data, events[1].data);
    // A transposition that reaches the upper zone reads its wave at the next load, with
    // the program still loaded.
    cur_settings().transpose = 24;
    load();
    EXPECT_EQ(cur_bank().loaded_instruments[0], 1);
    EXPECT_EQ(bank->sample_bytes_read(), 2u * (LOW_LENGTH + HIGH_LENGTH));
    ASSERT_NE(events[1].data, nullptr);
    EXPECT_EQ(events[1].data[0], 2000);
    EXPECT_EQ(events[0].data[0], 1000);   // 30 + 24 is still below the upper zone
    // Naming the same bank again (Load ini twice) reloads every slot but reads nothing.
    read_patch_set("SoundFont=" + dir.file("bank.sf2") + "\n");
    EXPECT_EQ(NamedSoundFont(), bank);
    EXPECT_EQ(cur_bank().loaded_instruments[0], 0);
    load();
    EXPECT_EQ(bank->sample_bytes_read(), 2u * (LOW_LENGTH + HIGH_LENGTH));
    EXPECT_EQ(events[1].data[0], 2000);
}

TEST_F(SoundFontLoading, ABankChosenAsAPatchSetIsThatBank) {
    {
        scoped_chdir in(dir.path());
        LoadIniFile("bank.sf2");
    }
    ASSERT_NE(NamedSoundFont(), nullptr) << SoundFontProblem();
    // Found from the working directory of the moment, like the patch set's own names.
    EXPECT_TRUE(std::filesystem::equivalent(NamedSoundFont()->path(), dir.file("bank.sf2")));
    EXPECT_EQ(NamedSoundFont()->path()[0], '/');
    EXPECT_EQ(cur_bank().patch_sets_read, 1);
    note(1, 72);
    EXPECT_EQ(load(), "");
    EXPECT_EQ(PresetTakenFor(1), "Other");
}

TEST_F(SoundFontLoading, ABankThatCannotBeReadLeavesEverySlotToItsPatch) {
    write_text(dir.file("broken.sf2"), std::string("RIFF\x64\x00\x00\x00sfbk", 12));
    write_patch("acpiano.pat", 16000);
    struct bad_case {
        const char* line;
        const char* reason;
    };
    const bad_case cases[] = {{"SoundFont=absent.sf2", "absent.sf2: No such file or directory"},
                              {"SoundFont=broken.sf2", "broken.sf2: truncated: its RIFF header claims 108 bytes"}};
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.line);
        read_patch_set(std::string(c.line) + "\n");
        EXPECT_EQ(NamedSoundFont(), nullptr);
        EXPECT_NE(SoundFontProblem().find(c.reason), std::string::npos) << SoundFontProblem();
        events.clear();
        note(0, 60);
        load();
        EXPECT_EQ(PatchTakenFor(0), "./acpiano.pat");
        EXPECT_EQ(events[0].sample_end, 16000u);
    }
}

TEST_F(SoundFontLoading, PatchSetsWithoutTheLineNameNoBankAndAnEmptyLineNamesNone) {
    write_patch("acpiano.pat", 16000);
    read_patch_set("[Melodic]\n7=acpiano\n");
    EXPECT_EQ(NamedSoundFont(), nullptr);
    EXPECT_TRUE(SoundFontProblem().empty());
    read_patch_set("SoundFont=bank.sf2\n");
    ASSERT_NE(NamedSoundFont(), nullptr);
    note(0, 60);
    load();
    EXPECT_EQ(PresetTakenFor(0), "Piano");
    read_patch_set("SoundFont=\n");
    EXPECT_EQ(NamedSoundFont(), nullptr);
    EXPECT_EQ(cur_bank().loaded_instruments[0], 0);
    load();
    EXPECT_EQ(PresetTakenFor(0), "");
    EXPECT_EQ(PatchTakenFor(0), "./acpiano.pat");
}

// The default set stands behind a bank even when a patch set was read: the bank's own
// patch set is one.
TEST(SoundFontDefaultSet, NamingABankBringsInTheDefaultSet) {
    test::renew_bank();
    if (DefaultPatchSetPath().empty()) GTEST_SKIP() << "no default patch set installed or in the source tree";
    scoped_temp_dir dir;
    ASSERT_TRUE(write_sf2(dir.file("bank.sf2"), test_bank()));
    ASSERT_EQ(LoadSoundFontFile(dir.file("bank.sf2").c_str()), 1) << SoundFontProblem();
    EXPECT_EQ(cur_bank().patch_sets_read, 1);
    EXPECT_TRUE(DefaultPatchSetRead());
    EXPECT_FALSE(FallbackPatchPath(2).empty());
    test::renew_bank();
}

// The patch sets installed beside the freepats sets: one line each, naming a system bank.
TEST(SoundFontPatchSets, EachNamesItsSystemBank) {
    struct set_case {
        const char* file;
        const char* bank;
    };
    const set_case cases[] = {{"fluidr3-gm.ini", "/usr/share/sounds/sf2/FluidR3_GM.sf2"},
                              {"timgm6mb.ini", "/usr/share/sounds/sf2/TimGM6mb.sf2"}};
    for (const set_case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(VORNU_SOURCE_DIR) + "/data/" + c.file;
        std::FILE* f = std::fopen(path.c_str(), "r");
        ASSERT_NE(f, nullptr);
        char text[256] = {};
        const size_t n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        EXPECT_EQ(std::string(text, n), std::string("SoundFont=") + c.bank + "\n");
        if (!std::filesystem::is_regular_file(c.bank)) continue;   // the bank is not installed
        test::renew_bank();
        LoadIniFile(path.c_str());
        ASSERT_NE(NamedSoundFont(), nullptr) << SoundFontProblem();
        EXPECT_EQ(NamedSoundFont()->path(), c.bank);
        EXPECT_GE(NamedSoundFont()->find_preset(0, 0), 0);
        EXPECT_GE(NamedSoundFont()->find_preset(SOUNDFONT_DRUM_BANK, 0), 0);
        test::renew_bank();
    }
}

}  // namespace
}  // namespace vornu
