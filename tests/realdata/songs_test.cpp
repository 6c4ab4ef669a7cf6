// Real songs with real patches: every openttd-openmsx song reads and builds, every one of
// its notes gets a wave from the freepats patch set, and its last note starts where
// another player's rendering of the song ends (allowing for that player's release tail).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "core/hooks.h"
#include "core/settings.h"
#include "instruments/instruments.h"
#include "player/player.h"
#include "song/event_list.h"
#include "song/tables.h"
#include "support/pat_writer.h"
#include "support/fresh_engine.h"

namespace vornu {
namespace {

constexpr const char* SONG_DIR = "/usr/share/games/openttd/baseset/openmsx";
constexpr const char* FREEPATS = "/usr/share/midi/freepats";

// Length in seconds of each song as rendered by TiMidity++ 2.14 with the freepats patches
// (timidity -c /etc/timidity/freepats.cfg -Ow -o song.wav song.mid; soxi -D song.wav),
// measured once. TiMidity ends a rendering when the last note's release has died away, so
// these run past the last note-off: by about 2 s for a sustained piano note, about 0.3 s
// for a drum hit.
struct song_length {
    const char* file;
    double seconds;
};
const song_length songs[] = {
    {"5432gone_redfarn.mid", 62.00},
    {"be_sharp_bw_redfarn.mid", 141.36},
    {"boogi_marabi_redfarn.mid", 102.50},
    {"busy_schedule.mid", 132.65},
    {"careless_perc_redfarn.mid", 159.50},
    {"chemistry_lab.mid", 132.33},
    {"chuggachugga.mid", 87.37},
    {"city_blues_redfarn.mid", 78.50},
    {"coconut_run2.mid", 70.00},
    {"flying_scotsman.mid", 94.92},
    {"harp_harmony.mid", 134.92},
    {"keep_on_rolling.mid", 197.01},
    {"linns_basket.mid", 242.00},
    {"midnight_snow_run.mid", 143.64},
    {"mighty_giant_run.mid", 113.34},
    {"modern_motion.mid", 155.01},
    {"moo_redfarn.mid", 146.50},
    {"mosey_along_redfarn.mid", 77.43},
    {"no_work_song_redfarn.mid", 132.76},
    {"relax_song.mid", 194.50},
    {"run_for_your_life.mid", 246.77},
    {"say_what_redfarn.mid", 89.27},
    {"slow_neasy_redfarn.mid", 76.67},
    {"the_fast_route.mid", 165.00},
    {"the_hobo_redfarn.mid", 139.14},
    {"train_filled_with_cash.mid", 71.72},
    {"ttsong_iii_imuh3.mid", 69.00},
    {"ttsong_iv_imuh3.mid", 117.87},
    {"tttheme2.mid", 83.70},
    {"ultimate_run.mid", 75.60},
    {"wood_whistles.mid", 124.00},
};

int fatal_calls = 0;
void count_fatal(const char*, const char*, const char*) { ++fatal_calls; }

// The player's load sequence, with the window's hooks left at their defaults.
bool load_song(const std::string& path) { return LoadSongFromPath(path.c_str()) == 1; }

class RealSong : public ::testing::TestWithParam<song_length> {
protected:
    void SetUp() override {
        if (!std::filesystem::is_directory(SONG_DIR)) GTEST_SKIP() << "openttd-openmsx is not installed";
        if (!std::filesystem::is_directory(FREEPATS)) GTEST_SKIP() << "freepats is not installed";
        test::renew(cur_settings());
        test::renew_song();
        test::renew_bank();
        fatal_calls = 0;
        cur_hooks().fatal = count_fatal;
        ASSERT_EQ(symlink(FREEPATS, play.file("freepats").c_str()), 0);
        // Read in the play directory, as the player and vornu-render read it: its names
        // are found from there.
        test::scoped_chdir in(play.path());
        LoadIniFile(VORNU_SOURCE_DIR "/data/freepats.ini");
    }
    void TearDown() override {
        cur_hooks().fatal = [](const char*, const char*, const char*) {};
        test::renew_song();
        test::renew_bank();
        test::renew(cur_settings());
    }

    test::scoped_temp_dir play;
};

TEST_P(RealSong, ReadsBuildsAndEveryNoteHasAWave) {
    const song_length& song = GetParam();
    std::string path = std::string(SONG_DIR) + "/" + song.file;
    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    std::string printed;
    {
        test::scoped_chdir in(play.path());
        testing::internal::CaptureStdout();
        bool loaded = load_song(path);
        printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(loaded);
    }
    EXPECT_EQ(fatal_calls, 0);
    EXPECT_EQ(printed, "");   // no patch failed to open or convert

    int notes = 0, drums = 0;
    unsigned last_start = 0;
    std::set<int> programs;
    for (const m_event* e = FirstMEvent(); e; e = e->next) {
        ++notes;
        drums += e->percussion ? 1 : 0;
        if (!e->percussion) programs.insert(e->program);
        ASSERT_NE(e->data, nullptr) << "note " << e->note << " program " << e->program << " drum " << e->percussion;
        ASSERT_GT(e->sample_end, 0u) << "note " << e->note << " program " << e->program;
        ASSERT_GT(e->step_size, 0.0f);
        ASSERT_GE(e->start, last_start);   // listed in start order
        last_start = e->start;
    }
    ASSERT_GT(notes, 0);
    EXPECT_EQ(last_start, cur_events().orig_max_sample_index);
    EXPECT_EQ(cur_events().max_sample_index, last_start);   // tempo 1.0

    // Steps of two output samples.
    double last_start_seconds = 2.0 * last_start / cur_settings().sample_rate;
    EXPECT_LE(last_start_seconds, song.seconds);
    EXPECT_GE(last_start_seconds, song.seconds - 10.0);
    RecordProperty("notes", notes);
    RecordProperty("drum_notes", drums);
    std::printf("%s: %d notes (%d drum), %zu programs, last note at %.2f s, rendered elsewhere %.2f s\n", song.file,
                notes, drums, programs.size(), last_start_seconds, song.seconds);
}

INSTANTIATE_TEST_SUITE_P(Openmsx, RealSong, ::testing::ValuesIn(songs), [](const auto& info) {
    std::string name = info.param.file;
    name = name.substr(0, name.find('.'));
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

TEST(RealSongs, TheTableListsEverySongOfThePackage) {
    if (!std::filesystem::is_directory(SONG_DIR)) GTEST_SKIP() << "openttd-openmsx is not installed";
    std::set<std::string> installed, listed;
    for (const auto& entry : std::filesystem::directory_iterator(SONG_DIR))
        if (entry.path().extension() == ".mid") installed.insert(entry.path().filename().string());
    for (const auto& s : songs) listed.insert(s.file);
    EXPECT_EQ(installed, listed);
}

}  // namespace
}  // namespace vornu
