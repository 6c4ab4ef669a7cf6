// A song file the reader refuses, loaded in the window by every route (Load mid, the
// command line, a dropped file, Load cfg, the play list): the player goes on with no song
// loaded and with everything the user set, says which file and why, and the next good
// song plays. The window's own fatal hook is installed, so a load that ended the process
// would end this test. An empty file is a song with nothing in it.
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "controls_fixture.h"
#include "player/play_list.h"
#include "ui/desktop.h"

namespace vornu::controls_test {
namespace {

class BrokenSongTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        if (HasFatalFailure()) return;
        // The window's hooks as the player installs them, the fatal one included; the
        // loads are still watched.
        InstallWindowHooks();
        watch_loads();

        std::ofstream(file("text.mid")) << "MIDI songs are binary; this one is a text.\n";
        const test::bytes whole = standard_song();
        ASSERT_TRUE(test::write_file(file("cut.mid"), test::bytes(whole.begin(), whole.begin() + 300)));
        ASSERT_TRUE(test::write_file(file("empty.mid"), test::bytes{}));
        ASSERT_TRUE(test::write_file(file("a.mid"), two_note_song(1)));
        continuous_play_flag = 0;
    }
    void TearDown() override {
        fl_clear_browser(playlist_browser);
        ControlsTest::TearDown();
    }

    // Settings made in the window: the volume dial, the polyphony counter, the Filter
    // switch.
    static void make_settings() {
        fl_set_dial_value(keyboard_volume_dial_on, 0.8f);
        keyboard_volume_callback(keyboard_volume_dial_on, 0);
        fl_set_counter_value(keyboard_max_polyphony_counter_on, 5);
        keyboard_max_polyphony_callback(keyboard_max_polyphony_counter_on, 0);
        if (!cur_settings().keyboard_filter_flag) keyboard_filter_callback(keyboard_filter_button, 0);
    }
    static void expect_settings_kept() {
        for (float v : cur_settings().channel_volume) EXPECT_FLOAT_EQ(v, 0.8f);
        EXPECT_FLOAT_EQ(fl_get_dial_value(keyboard_volume_dial_on), 0.8f);
        EXPECT_EQ(cur_settings().max_polyphony, 5);
        EXPECT_FLOAT_EQ(fl_get_counter_value(keyboard_max_polyphony_counter_on), 5.0f);
        EXPECT_EQ(cur_settings().keyboard_filter_flag, 1);
    }
    static void expect_no_song_look() {
        EXPECT_EQ(FirstMEvent(), nullptr);
        EXPECT_EQ(cur_song().current_midi_file_name, nullptr);
        EXPECT_EQ(cur_mixer().cur_sample_index, 0u);
        EXPECT_EQ(visible(keyboard_play_button), 0);
        EXPECT_EQ(visible(keyboard_play_button_grayed), 1);
        EXPECT_EQ(visible(keyboard_info_button_grayed), 1);
        EXPECT_EQ(visible(keyboard_tempo_button_grayed), 1);
        EXPECT_EQ(visible(keyboard_total_time_off), 1);
        EXPECT_EQ(visible(keyboard_volume_dial_off), 1);
        EXPECT_FLOAT_EQ(fl_get_dial_value(keyboard_volume_dial_off), 0.8f);
        EXPECT_STREQ(fl_get_object_label(keyboard_total_time_on), "00: 00");
        EXPECT_STREQ(fl_get_form_title(vornu_keyboard_form), "Vornu");
        for (int ch = 0; ch < 16; ch++) EXPECT_EQ(visible(keyboard_map_button[ch]), 0) << ch;
        EXPECT_EQ(fl_get_browser_maxline(info_browser), 0);
        EXPECT_EQ(fl_form_is_visible(loading_file_form), 0);
        EXPECT_EQ(fl_form_is_frozen(vornu_keyboard_form), 0);
        EXPECT_EQ(song_load_running_flag, 0);
    }
    struct Route {
        const char* name;
        std::function<void(const std::string&)> load;   // loads a file of the play directory
    };
    std::vector<Route> routes() {
        return {
            {"Load mid",
             [](const std::string& name) {
                 selector_answer = name;
                 keyboard_load_callback(keyboard_load_button, 0);
             }},
            {"command line", [](const std::string& name) { LoadNamedSong(name); }},
            {"dropped on the window",
             [this](const std::string& name) { SongDropped(("file://" + file(name) + "\r\n").c_str()); }},
            {"Load cfg",
             [](const std::string& name) {
                 std::ofstream("route.cfg") << "M\n" << name << "\nT\n1\n1  0\n";
                 selector_answer = "route.cfg";
                 keyboard_load_cfg_callback(keyboard_load_cfg_button, 0);
             }},
        };
    }

    // The play list holds `lines`, every one selected, and plays once through.
    static void play_list(const std::vector<std::string>& lines) {
        fl_clear_browser(playlist_browser);
        for (const std::string& line : lines) {
            fl_add_browser_line(playlist_browser, line.c_str());
            fl_select_browser_line(playlist_browser, fl_get_browser_maxline(playlist_browser));
        }
        play_playlist_callback(play_playlist, 0);
        run_playback();
    }
};

TEST_F(BrokenSongTest, EveryRouteGoesOnWithNoSongAndTheSettings) {
    struct Broken {
        const char* name;
        const char* reason;
    } broken[] = {
        {"text.mid", "missing MThd chunk"},
        {"cut.mid", "premature end of file in track"},
    };
    make_settings();
    for (const Route& route : routes()) {
        for (const Broken& b : broken) {
            SCOPED_TRACE(std::string(route.name) + ", " + b.name);
            route.load("song.mid");
            ASSERT_NE(FirstMEvent(), nullptr);
            messages_shown.clear();

            route.load(b.name);
            EXPECT_EQ(messages_shown, std::vector<std::string>{std::string("Error|Error while reading midi file| |") +
                                                               b.name + ": " + b.reason});
            expect_no_song_look();
            expect_settings_kept();
            // No song: Play is grayed, and a Write cfg writes nothing.
            selector_answer = "after.cfg";
            keyboard_write_cfg_callback(keyboard_write_cfg_button, 0);
            std::ifstream written(file("after.cfg"));
            EXPECT_FALSE(written.good());

            // The next good song loads by the same route and plays to its end.
            route.load("a.mid");
            ASSERT_NE(FirstMEvent(), nullptr);
            EXPECT_EQ(visible(keyboard_play_button), 1);
            EXPECT_STREQ(fl_get_form_title(vornu_keyboard_form), "Vornu - a.mid");
            notes_passed = 0;
            press_play();
            EXPECT_EQ(notes_passed, count_notes());
            EXPECT_FALSE(SongPlaying());   // the end of a song played with Play
            EXPECT_EQ(active(keyboard_play_button), 1);
            expect_settings_kept();
        }
    }
}

// The play list goes on by itself: a broken line, or a configuration file naming a broken
// song, is skipped as an unreadable line is, with one line on standard output and no box
// to answer; the next line plays.
TEST_F(BrokenSongTest, ThePlayListSkipsABrokenLineAndSaysWhy) {
    std::ofstream(file("bad.cfg")) << "M\ncut.mid\nT\n1\n1  0\n";
    make_settings();
    struct Case {
        const char* line;
        const char* printed;
    } cases[] = {
        {"text.mid", "Error while reading midi file text.mid: missing MThd chunk\n"},
        {"cut.mid", "Error while reading midi file cut.mid: premature end of file in track\n"},
        {"bad.cfg", "Error while reading midi file cut.mid: premature end of file in track\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        messages_shown.clear();
        poll_count = 0;
        testing::internal::CaptureStdout();
        play_list({c.line, "a.mid"});
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        EXPECT_TRUE(messages_shown.empty());
        EXPECT_STREQ(cur_song().current_midi_file_name, "a.mid");
        EXPECT_GT(poll_count, 0);   // a.mid played
        EXPECT_FALSE(SongPlaying());
        EXPECT_EQ(PlayListRunning(), 0);
        expect_settings_kept();
    }
    // Only broken lines, with Continuous on: one pass, one line each, then the list ends.
    continuous_play_flag = 1;
    testing::internal::CaptureStdout();
    play_list({"text.mid", "cut.mid"});
    const std::string out = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (size_t at = out.find("Error while reading"); at != std::string::npos; at = out.find("Error while reading", at + 1))
        lines++;
    EXPECT_EQ(lines, 2u);
    expect_no_song_look();
}

// A file with no bytes is a song with nothing in it: no message, by any route; Play on it
// ends at once, and the next song plays.
TEST_F(BrokenSongTest, AnEmptyFileIsASongWithNothingInIt) {
    for (const Route& route : routes()) {
        SCOPED_TRACE(route.name);
        route.load("empty.mid");
        EXPECT_TRUE(messages_shown.empty());
        EXPECT_EQ(FirstMEvent(), nullptr);
        EXPECT_STREQ(fl_get_object_label(keyboard_total_time_on), "00: 00");
        poll_count = 0;
        press_play();
        EXPECT_LT(poll_count, 5);
        EXPECT_FALSE(SongPlaying());
        EXPECT_EQ(active(keyboard_play_button), 1);
        route.load("a.mid");
        notes_passed = 0;
        press_play();
        EXPECT_EQ(notes_passed, count_notes());
        EXPECT_FALSE(SongPlaying());
    }
    play_list({"empty.mid", "a.mid"});
    EXPECT_TRUE(messages_shown.empty());
    EXPECT_STREQ(cur_song().current_midi_file_name, "a.mid");
}

}  // namespace
}  // namespace vornu::controls_test
