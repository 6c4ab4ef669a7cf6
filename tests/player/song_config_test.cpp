// The load sequence and song configuration files applied to the loaded song: write then
// load, track-only files, several song sections, paths, refusing to overwrite, failed
// writes, and the edges of track lines.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "core/settings.h"
#include "instruments/instruments.h"
#include "player/player.h"
#include "song/event_list.h"
#include "song/song_config.h"
#include "song/tables.h"
#include "support/midi_writer.h"
#include "support/pat_writer.h"
#include "synth/mixer.h"
#include "support/fresh_engine.h"

namespace vornu {
namespace {

using test::MidiFile;
using test::MidiTrack;

// Three tracks: track 1 on channel 1 with the default program 0, track 2 on channel 2
// with program 10, track 3 drums on channel 10. `notes` per track, a quarter note each.
test::bytes three_track_song(int notes = 4) {
    MidiTrack t1, t2, t3;
    t1.tempo(0, 500000);
    t2.program(0, 1, 10);
    for (int i = 0; i < notes; i++) {
        t1.note_on(0, 0, 60, 100).note_off(480, 0, 60);
        t2.note_on(0, 1, 64, 100).note_off(480, 1, 64);
        t3.note_on(0, 9, 36, 100).note_off(480, 9, 36);
    }
    return MidiFile{480, {t1, t2, t3}}.build();
}

std::string read_text(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// Program of each track's notes (-1 when percussion); -2 when a track mixes them.
std::map<int, int> programs_by_track() {
    std::map<int, int> seen;
    for (m_event* e = FirstMEvent(); e; e = e->next) {
        const int p = e->percussion ? -1 : e->program;
        auto [it, fresh] = seen.emplace(e->track + 1, p);
        if (!fresh && it->second != p) it->second = -2;
    }
    return seen;
}

class SongConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::renew(cur_settings());
        test::renew_song();
        test::renew_bank();
        test::renew(cur_mixer());
        ASSERT_TRUE(test::write_file(dir.file("song.mid"), three_track_song()));
    }
    void TearDown() override {
        test::renew_song();
        test::renew_bank();
        test::renew(cur_mixer());
        test::renew(cur_settings());
    }
    song_config_result load_config(const std::string& text, const song_config_options& options = {}) {
        const std::string path = dir.file("in.cfg");
        std::ofstream(path) << text;
        FILE* f = std::fopen(path.c_str(), "r");
        EXPECT_NE(f, nullptr);
        if (!f) return {};
        song_config_result r = LoadSongConfig(f, options);
        std::fclose(f);
        return r;
    }

    test::scoped_temp_dir dir;
    test::scoped_chdir in_dir{dir.path()};
};

// The user maps track 2 to program 48 and writes the file; later, with channel 10 no
// longer taken as drums, loading the file brings back program 48 and the drum track.
TEST_F(SongConfigTest, WriteThenLoadRestoresProgramsAndPercussion) {
    ASSERT_EQ(LoadSongFromPath("song.mid"), 1);
    EXPECT_EQ(programs_by_track(), (std::map<int, int>{{1, 0}, {2, 10}, {3, -1}}));
    ApplyTrackPrograms({{2, 48}});

    ASSERT_EQ(WriteSongConfigFile("song.cfg"), write_config_status::written);
    EXPECT_EQ(read_text("song.cfg"), "M\nsong.mid\nT\n3\n1  0\n2  48\n3  -1\n");

    cur_settings().ch10_drums_flag = 0;
    cur_settings().tempo = 2.0f;
    cur_settings().transpose = 5;
    const song_config_result r = load_config(read_text("song.cfg"));
    EXPECT_EQ(r.songs_loaded, 1);
    EXPECT_EQ(r.track_sections, 1);
    EXPECT_EQ(programs_by_track(), (std::map<int, int>{{1, 0}, {2, 48}, {3, -1}}));
    EXPECT_STREQ(cur_song().current_midi_file_name, "song.mid");
    EXPECT_EQ(cur_settings().tempo, 1.0f);
    EXPECT_EQ(cur_settings().transpose, 0);
    // The drum track's notes are on channel 10: that channel shows as percussion.
    EXPECT_EQ(cur_settings().percussion_flags[9], 1);
    EXPECT_EQ(cur_settings().percussion_flags[2], 0);
}

// A file with only a track section maps the song that is loaded and forgets its name, so
// a following Write cfg writes nothing. Lines for missing tracks, track 0 and programs
// above 127 change nothing.
TEST_F(SongConfigTest, TrackOnlyFileMapsTheLoadedSongAndForgetsItsName) {
    ASSERT_EQ(LoadSongFromPath("song.mid"), 1);
    const song_config_result r = load_config("T 5\n1 5\n2 -1\n3 200\n0 7\n9 7\n");
    EXPECT_EQ(r.songs_loaded, 0);
    EXPECT_EQ(r.track_sections, 1);
    EXPECT_EQ(programs_by_track(), (std::map<int, int>{{1, 5}, {2, -1}, {3, -1}}));
    EXPECT_EQ(cur_song().current_midi_file_name, nullptr);
    EXPECT_EQ(WriteSongConfigFile("after.cfg"), write_config_status::failed);
    struct stat st;
    EXPECT_NE(stat("after.cfg", &st), 0);
}

// Sections act in file order: each song section loads its song (the one before is
// replaced), each track section maps the song loaded at that point; a track section before
// any song has nothing to map, and a song that cannot be opened leaves the one before.
TEST_F(SongConfigTest, TwoSongSectionsActInFileOrder) {
    MidiTrack solo;
    solo.program(0, 3, 20).note_on(0, 3, 50, 90).note_off(960, 3, 50);
    ASSERT_TRUE(test::write_file(dir.file("solo.mid"), MidiFile{480, {solo}}.build()));

    const song_config_result r = load_config(
        "T 1 1 33\n"
        "M song.mid T 3 1 40 2 41 3 42\n"
        "M solo.mid\nT\n1\n1  70\n"
        "M missing.mid\nT 1 1 71\n");
    EXPECT_EQ(r.songs_loaded, 2);
    EXPECT_EQ(r.songs_missing, 1);
    EXPECT_EQ(r.track_sections, 3);
    EXPECT_EQ(cur_song().cur_track, 1);
    EXPECT_EQ(programs_by_track(), (std::map<int, int>{{1, 71}}));
    EXPECT_STREQ(cur_song().current_midi_file_name, "solo.mid");
}

// An existing file is never replaced; a write that fails part-way leaves no file.
TEST_F(SongConfigTest, WriteRefusesAnExistingFileAndLeavesNothingWhenAWriteFails) {
    ASSERT_EQ(LoadSongFromPath("song.mid"), 1);
    std::ofstream("mine.cfg") << "my own notes\n";
    std::string why;
    EXPECT_EQ(WriteSongConfigFile("mine.cfg", &why), write_config_status::exists);
    EXPECT_EQ(read_text("mine.cfg"), "my own notes\n");

    // A file-size limit below the file's length makes the write fail at its flush.
    SetCurrentMidiFileName((std::string(3000, '/') + "song.mid").c_str());
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const write_config_status status = WriteSongConfigFile("big.cfg", &why);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(status, write_config_status::failed);
    struct stat st;
    EXPECT_NE(stat("big.cfg", &st), 0) << "a partial file was left behind";
}

// A song without notes still gets a line per track.
TEST_F(SongConfigTest, SongWithoutNotesGetsItsTrackLines) {
    MidiTrack a, b;
    a.tempo(0, 500000);
    b.program(0, 0, 5);
    ASSERT_TRUE(test::write_file(dir.file("quiet.mid"), MidiFile{480, {a, b}}.build()));
    ASSERT_EQ(LoadSongFromPath("quiet.mid"), 1);
    ASSERT_EQ(FirstMEvent(), nullptr);
    ASSERT_EQ(WriteSongConfigFile("quiet.cfg"), write_config_status::written);
    EXPECT_EQ(read_text("quiet.cfg"), "M\nquiet.mid\nT\n2\n1  0\n2  0\n");
}

// What the player writes loads again, blanks and quotes included; an old file with a blank
// in its path finds no song; a path longer than the limit is refused, never cut into a
// shorter path that names another file.
TEST_F(SongConfigTest, SongPathsAsWrittenLoadAgain) {
    ASSERT_EQ(mkdir("my songs", 0755), 0);
    ASSERT_TRUE(test::write_file(dir.file("my songs/a \"b\".mid"), three_track_song(1)));
    ASSERT_EQ(LoadSongFromPath("my songs/a \"b\".mid"), 1);
    ASSERT_EQ(WriteSongConfigFile("blank.cfg"), write_config_status::written);
    EXPECT_EQ(read_text("blank.cfg"), "M\n\"my songs/a \\\"b\\\".mid\"\nT\n3\n1  0\n2  10\n3  -1\n");
    test::renew_song();
    EXPECT_EQ(load_config(read_text("blank.cfg")).songs_loaded, 1);
    EXPECT_STREQ(cur_song().current_midi_file_name, "my songs/a \"b\".mid");

    EXPECT_EQ(load_config("M my songs/a.mid\n").songs_missing, 1);

    // "./" repeated, then songs.mid, makes a path of exactly the limit: it loads. One more
    // letter makes it too long; cut at the limit it would name songs.mid.
    ASSERT_TRUE(test::write_file(dir.file("songs.mid"), three_track_song(1)));
    std::string longest;
    while (longest.size() + 9 < SONG_CONFIG_PATH_MAX) longest += "./";
    longest += "songs.mid";
    ASSERT_EQ(longest.size(), SONG_CONFIG_PATH_MAX);
    test::renew_song();
    EXPECT_EQ(load_config("M " + longest + "\n").songs_loaded, 1);
    test::renew_song();
    const song_config_result r = load_config("M " + longest + "x T 1 1 5\n");
    EXPECT_EQ(r.songs_loaded, 0);
    EXPECT_EQ(r.songs_missing, 1);
    EXPECT_EQ(FirstMEvent(), nullptr);
}

// Track lines: a program line leaves percussion notes alone; a percussion line marks the
// channel of that track's notes, whatever the track's number.
TEST_F(SongConfigTest, TrackLinesMarkTheChannelOfTheirNotes) {
    MidiTrack t1, t2;
    t1.note_on(0, 5, 60, 100).note_off(480, 5, 60);
    t2.note_on(0, 9, 40, 100).note_off(480, 9, 40);
    ASSERT_TRUE(test::write_file(dir.file("two.mid"), MidiFile{480, {t1, t2}}.build()));
    ASSERT_EQ(LoadSongFromPath("two.mid"), 1);
    ApplyTrackPrograms({{1, -1}, {2, 30}});
    EXPECT_EQ(programs_by_track(), (std::map<int, int>{{1, -1}, {2, -1}}));
    EXPECT_EQ(cur_settings().percussion_flags[5], 1);
    EXPECT_EQ(cur_settings().percussion_flags[0], 0);
}

// The current name given back to itself stays (it used to be freed before it was copied).
TEST_F(SongConfigTest, CurrentNameGivenItselfStays) {
    SetCurrentMidiFileName("song.mid");
    SetCurrentMidiFileName(cur_song().current_midi_file_name);
    EXPECT_STREQ(cur_song().current_midi_file_name, "song.mid");
    SetCurrentMidiFileName(nullptr);
    EXPECT_EQ(cur_song().current_midi_file_name, nullptr);
}

// A broken song ends the load with the reader's reason and leaves no song: no notes, no
// name (so Write cfg writes nothing), no time; in a configuration file it ends the
// reading there and names the song. A file that does not open leaves the song loaded
// before and gives no reason.
TEST_F(SongConfigTest, ABrokenSongLeavesNoSongAndSaysWhy) {
    std::ofstream("text.mid") << "not a song\n";
    ASSERT_EQ(LoadSongFromPath("song.mid"), 1);
    std::string why = "left over";
    EXPECT_EQ(LoadSongFromPath("missing.mid", {}, &why), 0);
    EXPECT_EQ(why, "");
    EXPECT_NE(FirstMEvent(), nullptr);

    EXPECT_EQ(LoadSongFromPath("text.mid", {}, &why), 0);
    EXPECT_EQ(why, "missing MThd chunk");
    EXPECT_EQ(FirstMEvent(), nullptr);
    EXPECT_EQ(cur_song().current_midi_file_name, nullptr);
    EXPECT_EQ(cur_events().orig_max_sample_index, 0u);
    EXPECT_EQ(cur_events().max_sample_index, 0u);
    EXPECT_EQ(cur_mixer().cur_sample_index, 0u);
    EXPECT_EQ(WriteSongConfigFile("none.cfg"), write_config_status::failed);

    const song_config_result r = load_config("M song.mid\nM text.mid\nT 1 1 5\nM song.mid\n");
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.songs_loaded, 1);
    EXPECT_EQ(r.track_sections, 0);
    EXPECT_EQ(r.broken_song, "text.mid");
    EXPECT_EQ(r.reason, "missing MThd chunk");
    EXPECT_EQ(FirstMEvent(), nullptr);
}

// No load runs under a playing mixer: the list it walks stays as it is.
TEST_F(SongConfigTest, NothingLoadsWhileTheMixerPlays) {
    ASSERT_EQ(LoadSongFromPath("song.mid"), 1);
    m_event* first = FirstMEvent();
    cur_mixer().mixer_playing_flag = 1;
    EXPECT_EQ(LoadSongFromPath("song.mid"), 0);
    FILE* f = std::fopen("song.mid", "rb");
    EXPECT_EQ(LoadSongFromOpenFile(f, nullptr), 0);
    EXPECT_EQ(load_config("M song.mid\n").songs_loaded, 0);
    EXPECT_EQ(FirstMEvent(), first);
    cur_mixer().mixer_playing_flag = 0;
}

}  // namespace
}  // namespace vornu
