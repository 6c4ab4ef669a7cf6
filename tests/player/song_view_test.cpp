// The window's views through the player: the play list's stepping over a list its owner
// holds (which lines play, in which order, passes, broken lines), each engine keeping its
// own place in its list, and the runs of programs a channel's notes use.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "player/play_list.h"
#include "player/player.h"
#include "player/song_view.h"
#include "support/fresh_engine.h"
#include "support/midi_writer.h"
#include "support/pat_writer.h"

namespace vornu {
namespace {

using test::MidiFile;
using test::MidiTrack;

test::bytes one_note_song() {
    MidiTrack t;
    t.tempo(0, 500000).note_on(0, 0, 60, 100).note_off(480, 0, 60);
    return MidiFile{480, {t}}.build();
}

// A list whose lines are fixed, "*" before a name marking it selected; it records what
// the player tells it.
class script_list final : public play_list_source {
public:
    explicit script_list(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    int count() const override { return static_cast<int>(lines_.size()); }
    bool selected(int line) const override { return lines_[line - 1][0] == '*'; }
    const char* text(int line) const override { return lines_[line - 1].c_str() + 1; }
    void loading(bool running) override {
        EXPECT_NE(running, loading_) << "loads are told in pairs";
        loading_ = running;
        if (running) loads++;
    }
    void broken(const std::string& path, const std::string&) override { broken_paths.push_back(path); }
    void deselect_all() {
        for (std::string& l : lines_) l[0] = ' ';
    }

    int loads = 0;
    std::vector<std::string> broken_paths;

private:
    std::vector<std::string> lines_;
    bool loading_ = false;
};

class SongViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::write_file(dir.file("a.mid"), one_note_song()));
        ASSERT_TRUE(test::write_file(dir.file("b.mid"), one_note_song()));
        ASSERT_TRUE(test::write_file(dir.file("broken.mid"), {'M', 'T', 'h', 'd', 0, 0}));
    }
    test::scoped_temp_dir dir;
    test::scoped_chdir in_dir{dir.path()};
};

// Each step gives the next selected line whose song loads; the steps end with 0 when the
// list has ended (and it no longer runs).
TEST_F(SongViewTest, StepsPlayTheSelectedLinesThatLoad) {
    struct step_case {
        const char* name;
        std::vector<std::string> lines;
        bool continuous;
        std::vector<int> steps;   // what each step returns, the last one 0
        std::vector<std::string> broken;
    };
    const step_case cases[] = {
        {"in_order", {"*a.mid", " b.mid", "*b.mid"}, false, {1, 3, 0}, {}},
        {"unreadable_and_broken_skipped", {"*none.mid", "*broken.mid", "*a.mid"}, false, {3, 0}, {"broken.mid"}},
        {"continuous_starts_again", {" a.mid", "*b.mid"}, true, {2, 2, 2}, {}},
        {"nothing_selected", {"a.mid", "b.mid"}, true, {0}, {}},
        {"only_unreadable", {"*none.mid"}, true, {0}, {}},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.name);
        test::scoped_engine engine;
        script_list list(c.lines);
        StartPlayList();
        std::vector<int> steps;
        for (size_t i = 0; i < c.steps.size(); i++) {
            const int line = StepPlayList(list, c.continuous);
            steps.push_back(line);
            EXPECT_EQ(PlayListRunning(), line > 0 ? 1 : 0);
            EXPECT_EQ(PlayListPlayingLine(), line);
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(list.broken_paths, c.broken);
    }
}

// A pass that started a song goes round again; one that started nothing ends the list.
TEST_F(SongViewTest, AContinuousPassThatPlaysNothingEndsTheList) {
    script_list list({"*a.mid", " b.mid"});
    StartPlayList();
    EXPECT_EQ(StepPlayList(list, true), 1);
    list.deselect_all();
    const int loads = list.loads;
    EXPECT_EQ(StepPlayList(list, true), 0);
    EXPECT_EQ(list.loads, loads) << "no line selected: nothing loads";
    EXPECT_EQ(PlayListRunning(), 0);
}

// Two engines keep their own place: stepping or stopping one leaves the other's list.
TEST_F(SongViewTest, EachEngineKeepsItsOwnPlaceInItsList) {
    script_list list({"*a.mid", "*b.mid"});
    test::scoped_engine first;
    StartPlayList();
    ASSERT_EQ(StepPlayList(list, false), 1);
    {
        test::scoped_engine second;
        EXPECT_EQ(PlayListRunning(), 0);
        EXPECT_FALSE(ResumePlayListAt(2)) << "no song loaded in this engine";
        ASSERT_EQ(LoadSongFromPath("b.mid"), 1);
        EXPECT_TRUE(ResumePlayListAt(2));
        EXPECT_EQ(PlayListPlayingLine(), 2);
        EXPECT_EQ(StepPlayList(list, false), 0);
    }
    EXPECT_EQ(PlayListPlayingLine(), 1);
    EXPECT_EQ(StepPlayList(list, false), 2);
    StopPlayList();
    EXPECT_EQ(PlayListPlayingLine(), 0);
}

// The channel map's lines: a run per program change in song order, other channels and
// repeats of the same program left out; a program change rewrites the matching notes.
TEST_F(SongViewTest, ChannelProgramsFollowTheNotesAndTheirReplacement) {
    MidiTrack t1, t2;
    t1.tempo(0, 500000).program(0, 0, 5);
    t1.note_on(0, 0, 60, 100).note_off(240, 0, 60).note_on(0, 0, 62, 100).note_off(240, 0, 62);
    t1.program(0, 0, 7).note_on(0, 0, 64, 100).note_off(240, 0, 64);
    t1.program(0, 0, 5).note_on(0, 0, 65, 100).note_off(240, 0, 65);
    t2.program(0, 1, 40).note_on(120, 1, 48, 100).note_off(240, 1, 48);
    ASSERT_TRUE(test::write_file(dir.file("c.mid"), MidiFile{480, {t1, t2}}.build()));
    ASSERT_EQ(LoadSongFromPath("c.mid"), 1);

    auto runs = [](int channel) {
        std::vector<std::pair<int, int>> r;
        for (const channel_program& run : ChannelPrograms(channel)) r.emplace_back(run.program, run.track);
        return r;
    };
    using runs_t = std::vector<std::pair<int, int>>;
    EXPECT_EQ(runs(0), (runs_t{{5, 0}, {7, 0}, {5, 0}}));
    EXPECT_EQ(runs(1), (runs_t{{40, 1}}));
    EXPECT_EQ(runs(2), runs_t{});

    EXPECT_EQ(ReplaceChannelProgram(0, 5, 9), 0);
    EXPECT_EQ(runs(0), (runs_t{{9, 0}, {7, 0}, {9, 0}}));
    EXPECT_EQ(runs(1), (runs_t{{40, 1}})) << "another channel keeps its program";
    EXPECT_EQ(ReplaceChannelProgram(2, 0, 9), -1) << "a channel without notes";
}

}  // namespace
}  // namespace vornu
