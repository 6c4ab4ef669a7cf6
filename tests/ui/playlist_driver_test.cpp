// The play list over a directory of small songs and a configuration file, played by the
// window's playback driver: the selected lines played in order, Continuous, unreadable
// lines, a pass that plays nothing, Stop in the middle, Play pressed again while a song of
// the list plays, the dialogs during playback; and Load cfg.
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "controls_fixture.h"
#include "player/play_list.h"
#include "player/player.h"
#include "ui/desktop.h"

namespace vornu::controls_test {
namespace {

// Each song that plays to its end (Play's or the list's), as "name:program of its first
// note".
std::vector<std::string> ended;
void (*window_restore)() = nullptr;
std::function<void()> on_song_end;

void record_song_end() {
    std::string played = cur_song().current_midi_file_name ? cur_song().current_midi_file_name : "(none)";
    if (m_event* e = FirstMEvent()) played += ":" + std::to_string(e->program);
    ended.push_back(played);
    if (on_song_end) on_song_end();
    window_restore();
}

class PlayListTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(test::write_file(file("a.mid"), two_note_song(1)));
        ASSERT_TRUE(test::write_file(file("b.mid"), two_note_song(1.5)));
        std::ofstream(file("c.cfg")) << "M\na.mid\nT\n1\n1  33\n";
        window_restore = cur_hooks().restore_idle_controls;
        cur_hooks().restore_idle_controls = record_song_end;
        ended.clear();
        on_song_end = nullptr;
        continuous_play_flag = 0;
    }
    void TearDown() override {
        cur_hooks().restore_idle_controls = window_restore;
        on_song_end = nullptr;
        continuous_play_flag = 0;
        fl_clear_browser(playlist_browser);
        ControlsTest::TearDown();
    }
    // The play list holds these lines; those marked with '*' are selected.
    void list(const std::vector<std::string>& lines) {
        fl_clear_browser(playlist_browser);
        for (const std::string& line : lines) {
            const bool selected = line[0] == '*';
            fl_add_browser_line(playlist_browser, line.c_str() + (selected ? 1 : 0));
            if (selected) fl_select_browser_line(playlist_browser, fl_get_browser_maxline(playlist_browser));
        }
    }
    // Presses the list's Play and runs the driver until nothing plays.
    void press_list_play() {
        play_playlist_callback(play_playlist, 0);
        run_playback();
    }
};

using Played = std::vector<std::string>;

// Once through the selected lines: a song, an unreadable line (skipped, nothing replayed),
// the configuration file's song with its program, another song; unselected lines stay.
TEST_F(PlayListTest, PlaysTheSelectedLinesOnceInOrder) {
    list({"*a.mid", "*missing.mid", "song.mid", "*c.cfg", "*b.mid", "*nothing.cfg"});
    press_list_play();
    EXPECT_EQ(ended, (Played{"a.mid:0", "a.mid:33", "b.mid:0"}));
    EXPECT_FALSE(SongPlaying());
    EXPECT_EQ(PlayListRunning(), 0);
    EXPECT_EQ(fatal_seen.calls, 0);
    // The window is back in its song-loaded look with the last song at its start.
    EXPECT_EQ(cur_mixer().cur_event_ptr, FirstMEvent());
    EXPECT_EQ(active(keyboard_play_button), 1);
}

// Continuous starts again from the top; the selection is read before every line, and a
// pass that plays nothing ends the driver instead of spinning without the toolkit.
TEST_F(PlayListTest, ContinuousEndsAfterAPassThatPlaysNothing) {
    continuous_play_flag = 1;
    list({"*a.mid", "*b.mid"});
    on_song_end = [] {
        if (ended.size() == 3) fl_deselect_browser(playlist_browser);
    };
    press_list_play();
    EXPECT_EQ(ended, (Played{"a.mid:0", "b.mid:0", "a.mid:0"}));
}

// Nothing to play: no song loaded yet and only an unreadable line, with Continuous on.
TEST_F(PlayListTest, NoSongAndAnUnreadableLinePlaysNothing) {
    continuous_play_flag = 1;
    list({"*missing.mid", "*missing.cfg", "unselected.mid"});
    press_list_play();
    EXPECT_TRUE(ended.empty());
    EXPECT_EQ(FirstMEvent(), nullptr);
    EXPECT_EQ(poll_count, 0);
}

// Stop during the second song ends the whole list at once.
TEST_F(PlayListTest, StopEndsTheWholeList) {
    continuous_play_flag = 1;
    list({"*a.mid", "*song.mid", "*b.mid"});
    // Stop pressed at the first run of the second song.
    on_poll = [](int) {
        if (ended.size() == 1 && SongPlaying()) keyboard_stop_callback(keyboard_stop_button, 0);
    };
    press_list_play();
    EXPECT_EQ(ended, (Played{"a.mid:0"}));
    EXPECT_FALSE(SongPlaying());
    EXPECT_EQ(PlayListRunning(), 0);
    EXPECT_EQ(cur_mixer().mixer_playing_flag, 0);
    EXPECT_STREQ(cur_song().current_midi_file_name, "song.mid");
    EXPECT_EQ(active(keyboard_play_button), 1);
}

// Play pressed while a song of the list plays stops it and starts the list again from its
// first selected line. Load cfg during the list works the same way: the list ends and the
// configuration file loads (the fixture sees no load while a song plays).
TEST_F(PlayListTest, PlayOrLoadCfgDuringTheListStopsItFirst) {
    list({"*song.mid", "*a.mid"});
    bool restarted = false;
    on_poll = [&](int count) {
        if (count != 3) return;
        play_playlist_callback(play_playlist, 0);
        restarted = SongPlaying() && cur_mixer().cur_sample_index == 0 && PlayListLine() == 1;
    };
    press_list_play();
    EXPECT_TRUE(restarted);
    // The first song was stopped, not played to its end; then the list played through.
    EXPECT_EQ(ended, (Played{"song.mid:0", "a.mid:0"}));
    EXPECT_EQ(PlayListRunning(), 0);

    selector_answer = "c.cfg";
    on_poll = [&](int count) {
        if (count == 3) keyboard_load_cfg_callback(keyboard_load_cfg_button, 0);
    };
    ended.clear();
    poll_count = 0;
    press_list_play();
    EXPECT_EQ(poll_count, 3);
    EXPECT_TRUE(ended.empty());
    EXPECT_FALSE(SongPlaying());
    EXPECT_EQ(PlayListRunning(), 0);
    EXPECT_EQ(selector_message, "Open Config File");
    EXPECT_STREQ(cur_song().current_midi_file_name, "a.mid");
    EXPECT_EQ(FirstMEvent()->program, 33);
}

// Every dialog that stops the song first follows one rule, during Play and during the play
// list: the dialog opens only once the song has stopped (where it was heard); where its
// choice changed nothing the song depends on, what was playing goes on from there (Play's
// song to its end; the list's song, then the list's next line); a choice that changed the
// song or its instruments leaves it stopped.
TEST_F(PlayListTest, DialogsDuringPlaybackFollowOneRule) {
    ASSERT_TRUE(test::write_file(file("set.ini"), test::bytes{'#', '\n'}));
    static int asked_while_playing = 0;
    fl_set_file_responder([](const char*, const char*, const char*, const char*) -> const char* {
        selector_calls++;
        if (SongPlaying() || cur_mixer().mixer_playing_flag) asked_while_playing++;
        return selector_answer.empty() ? nullptr : selector_answer.c_str();
    });
    auto selector = [](FL_CALLBACKPTR callback, FL_OBJECT* button) {
        return [callback, button] { callback(button, 0); };
    };
    auto rate = [](int index) { return [index] { sample_rate_set_callback(sample_rate_button[index], index); }; };
    struct dialog_case {
        const char* name;
        std::function<void()> press;
        const char* answer;   // the file selector's answer; "" cancels
        bool plays_on;
        bool asks = true;     // a file selector opens
    };
    const dialog_case cases[] = {
        {"Load mid cancelled", selector(keyboard_load_callback, keyboard_load_button), "", true},
        {"Load mid, a file that does not open", selector(keyboard_load_callback, keyboard_load_button), "none.mid", true},
        {"Load mid, a song", selector(keyboard_load_callback, keyboard_load_button), "b.mid", false},
        {"Load cfg cancelled", selector(keyboard_load_cfg_callback, keyboard_load_cfg_button), "", true},
        {"Load cfg, a file that does not open", selector(keyboard_load_cfg_callback, keyboard_load_cfg_button),
         "none.cfg", true},
        {"Load cfg", selector(keyboard_load_cfg_callback, keyboard_load_cfg_button), "c.cfg", false},
        {"Write cfg", selector(keyboard_write_cfg_callback, keyboard_write_cfg_button), "w.cfg", true},
        {"Write cfg cancelled", selector(keyboard_write_cfg_callback, keyboard_write_cfg_button), "", true},
        {"Load ini cancelled", selector(load_ini_callback, load_ini_button), "", true},
        {"Load ini", selector(load_ini_callback, load_ini_button), "set.ini", false},
        {"the rate it has", rate(0), "", true, false},
        {"another rate", rate(2), "", true, false},
    };
    for (const bool from_list : {false, true}) {
        for (const dialog_case& c : cases) {
            SCOPED_TRACE(std::string(from_list ? "play list, " : "Play, ") + c.name);
            ASSERT_EQ(LoadSongFromPath("song.mid"), 1);
            if (cur_settings().sample_rate != 44100) sample_rate_set_callback(sample_rate_button[0], 0);
            ended.clear();
            poll_count = 0;
            selector_calls = asked_while_playing = 0;
            selector_answer = c.answer;
            unsigned stopped_at = 0, resume_at = 0, first_after = 0;
            bool playing_after = false;
            on_poll = [&](int count) {
                if (count == 10) {
                    stopped_at = cur_mixer().cur_sample_index;
                    c.press();
                    playing_after = SongPlaying();
                    // Where the song stands once stopped and played on: nothing has run since.
                    resume_at = cur_mixer().cur_sample_index;
                }
                if (count == 11) first_after = cur_mixer().cur_sample_index;
            };
            if (from_list) {
                list({"*song.mid", "*a.mid"});
                press_list_play();
            } else {
                press_play();
            }
            EXPECT_EQ(selector_calls, c.asks ? 1 : 0);
            EXPECT_EQ(asked_while_playing, 0);
            EXPECT_EQ(playing_after, c.plays_on);
            if (c.plays_on) {
                EXPECT_GT(poll_count, 10);
                if (cur_settings().sample_rate == 44100) {   // (a new rate moves every position)
                    EXPECT_LE(resume_at, stopped_at);
                    EXPECT_GE(first_after, resume_at);
                    EXPECT_LE(first_after, stopped_at + R);
                }
                if (from_list) {
                    // The stopped song played to its end, then the list's next line.
                    ASSERT_EQ(ended.size(), 2u);
                    EXPECT_EQ(ended[1], "a.mid:0");
                } else {
                    EXPECT_EQ(ended.size(), 1u);   // Play's song played on to its end
                }
            } else {
                EXPECT_EQ(poll_count, 10);
                EXPECT_TRUE(ended.empty());
                EXPECT_EQ(fl_get_button(keyboard_play_button), 0);
                EXPECT_EQ(active(keyboard_play_button), 1);
            }
            EXPECT_FALSE(SongPlaying());
            EXPECT_EQ(PlayListRunning(), 0);
            EXPECT_EQ(cur_mixer().mixer_playing_flag, 0);
            on_poll = nullptr;
            fl_clear_browser(playlist_browser);
        }
    }
    if (cur_settings().sample_rate != 44100) sample_rate_set_callback(sample_rate_button[0], 0);
    struct stat written {};
    EXPECT_EQ(stat(file("w.cfg").c_str(), &written), 0);
}

// A dialog pressed while nothing plays does not start a song afterwards, even after one
// that stopped a song and played it on, and a drop that then stopped it for another load.
TEST_F(PlayListTest, ADialogWhileIdleStartsNothing) {
    ASSERT_EQ(LoadSongFromPath("song.mid"), 1);
    on_poll = [&](int count) {
        if (count == 5) {
            keyboard_write_cfg_callback(keyboard_write_cfg_button, 0);   // cancelled: plays on
            SongDropped(("file://" + file("a.mid")).c_str());            // stops it, loads a.mid
        }
    };
    press_play();
    on_poll = nullptr;
    EXPECT_STREQ(fl_get_form_title(vornu_keyboard_form), "Vornu - a.mid");
    EXPECT_TRUE(ended.empty());
    poll_count = 0;
    selector_answer = "";
    keyboard_write_cfg_callback(keyboard_write_cfg_button, 0);   // pressed later, nothing playing
    EXPECT_FALSE(SongPlaying());
    run_playback();
    EXPECT_EQ(poll_count, 0);
    EXPECT_EQ(cur_mixer().mixer_playing_flag, 0);
}

// Load cfg: the song and its programs in one step; a cancelled choice and an unreadable
// file say so and forget the current song name only when a file was opened.
TEST_F(PlayListTest, LoadCfgLoadsTheSongWithItsMappingOrSaysWhy) {
    struct Case {
        const char* answer;
        const char* output;
        const char* name_after;
        int program;
    } cases[] = {
        {"c.cfg", "", "a.mid", 33},
        {"", "WARNING: could not find config file\n", "song.mid", 0},
        {"none.cfg", "WARNING: could not open config file\n", "song.mid", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ASSERT_EQ(LoadSongFromPath("song.mid"), 1);
        selector_answer = c.answer;
        testing::internal::CaptureStdout();
        keyboard_load_cfg_callback(keyboard_load_cfg_button, 0);
        // Only the warnings: the patch loader reports the patches the directory lacks.
        std::string warnings, out = testing::internal::GetCapturedStdout();
        for (size_t at = out.find("WARNING"); at != std::string::npos; at = out.find("WARNING", at + 1))
            warnings += out.substr(at, out.find('\n', at) + 1 - at);
        EXPECT_EQ(warnings, c.output);
        EXPECT_STREQ(cur_song().current_midi_file_name, c.name_after);
        EXPECT_EQ(FirstMEvent()->program, c.program);
        EXPECT_EQ(song_load_running_flag, 0);
        EXPECT_EQ(fl_form_is_frozen(vornu_keyboard_form), 0);
    }
}

}  // namespace
}  // namespace vornu::controls_test
