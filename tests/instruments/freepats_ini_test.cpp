// The shipped patch set for freepats: every program and every drum note names a patch
// that exists and that the reader accepts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include "instruments/instruments.h"
#include "support/pat_writer.h"
#include "support/fresh_engine.h"

namespace vornu {
namespace {

constexpr const char* FREEPATS = "/usr/share/midi/freepats";

TEST(FreepatsPatchSet, EveryProgramAndDrumNoteReadsARealPatch) {
    if (!std::filesystem::is_directory(FREEPATS)) GTEST_SKIP() << "freepats is not installed";
    test::renew_bank();
    test::scoped_temp_dir play;
    ASSERT_EQ(symlink(FREEPATS, play.file("freepats").c_str()), 0);
    LoadIniFile(VORNU_SOURCE_DIR "/data/freepats.ini");
    PrepareInstrumentTables();
    test::scoped_chdir in(play.path());

    for (int p = 0; p < 128; ++p) {
        SCOPED_TRACE(testing::Message() << "program " << p << " " << cur_bank().gus_stuff[p]);
        ASSERT_EQ(std::strncmp(cur_bank().gus_stuff[p], "freepats/Tone_000/", 18), 0);
        std::string path = PatchPath(".", cur_bank().gus_stuff[p]);
        ASSERT_TRUE(std::filesystem::is_regular_file(path));
        ASSERT_EQ(ConvertPAT(path.c_str(), p, 0), 1);
        const instrument_def& d = cur_bank().converted_instrument_def;
        ASSERT_GE(d.num_samples, 1);
        EXPECT_GT(d.rate, 0u);
        EXPECT_STREQ(d.name, instrument_names[p]);
        for (int w = 0; w < d.num_samples; ++w) {
            EXPECT_NE(d.data[w], nullptr);
            EXPECT_GT(d.length[w], 0u);
        }
    }
    for (int note = FIRST_DRUM_NOTE; note <= LAST_DRUM_NOTE; ++note) {
        const char* name = cur_bank().gus_stuff[DRUM_NAME_BASE + DrumSlot(note)];
        SCOPED_TRACE(testing::Message() << "drum note " << note << " " << name);
        ASSERT_EQ(std::strncmp(name, "freepats/Drum_000/", 18), 0);
        std::string path = PatchPath(".", name);
        ASSERT_TRUE(std::filesystem::is_regular_file(path));
        ASSERT_EQ(ConvertPAT(path.c_str(), DrumSlot(note), 1), 1);
        EXPECT_NE(cur_bank().converted_percussion_def.data, nullptr);
        EXPECT_GT(cur_bank().converted_percussion_def.length, 0u);
        EXPECT_GT(cur_bank().converted_percussion_def.rate, 0u);
    }
    test::renew_bank();
}

// The default set is the play-directory set with the freepats folder written out: the
// same entries, line for line, and found by the program from any working directory.
TEST(FreepatsPatchSet, TheDefaultSetIsTheSameSetWithAbsolutePaths) {
    if (!std::filesystem::is_directory(FREEPATS)) GTEST_SKIP() << "freepats is not installed";
    test::renew_bank();
    LoadIniFile(VORNU_SOURCE_DIR "/data/freepats.ini");
    std::vector<std::string> relative(std::begin(cur_bank().gus_stuff), std::end(cur_bank().gus_stuff));
    test::renew_bank();

    test::scoped_temp_dir elsewhere;
    test::scoped_chdir in(elsewhere.path());
    std::string found = DefaultPatchSetPath();
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(std::filesystem::equivalent(found, VORNU_SOURCE_DIR "/data/freepats-default.ini")) << found;
    EXPECT_EQ(LoadDefaultPatchSetIfNone(), 1);
    EXPECT_EQ(LoadDefaultPatchSetIfNone(), 0);   // read once
    for (int slot = 0; slot < 256; ++slot) {
        const std::string fallback = FallbackPatchPath(slot);
        SCOPED_TRACE(testing::Message() << "slot " << slot << " " << fallback);
        if (relative[slot].rfind("freepats/", 0) != 0) {
            EXPECT_EQ(fallback, "");
            continue;
        }
        EXPECT_EQ(PatchPath(".", (std::string(FREEPATS) + relative[slot].substr(8)).c_str()), fallback);
        // Read from here, far from any play directory.
        EXPECT_TRUE(std::filesystem::is_regular_file(fallback));
    }
    test::renew_bank();
}

// A patch set named before (by the preferences or the command line) wins.
TEST(FreepatsPatchSet, ANamedPatchSetKeepsTheDefaultAway) {
    test::renew_bank();
    test::scoped_temp_dir dir;
    {
        std::FILE* f = std::fopen(dir.file("mine.ini").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("[Melodic]\n0=mine\n", f);
        std::fclose(f);
    }
    LoadIniFile(dir.file("missing.ini").c_str());   // not opened: not a patch set read
    EXPECT_EQ(cur_bank().patch_sets_read, 0);
    LoadIniFile(dir.file("mine.ini").c_str());
    EXPECT_EQ(LoadDefaultPatchSetIfNone(), 0);
    EXPECT_STREQ(cur_bank().gus_stuff[0], "mine");
    test::renew_bank();
}

}  // namespace
}  // namespace vornu
