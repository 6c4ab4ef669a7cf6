// Start-up as the player runs it, on a real display, in a working directory with songs and
// a preferences file; then the idle look, the play list and the recovery after a stop.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/preferences.h"
#include "app/startup.h"
#include "core/hooks.h"
#include "core/settings.h"
#include "core/stop.h"
#include "synth/audio_out.h"
#include "synth/mixer.h"
#include "ui/dialogs.h"
#include "ui/event_loop.h"
#include "ui/forms.h"
#include "ui/main_window.h"
#include "player/engine.h"

namespace vornu {
namespace {

// mkdtemp fills in the XXXXXX of the local array in place, so the name is copied into the returned
// string before the array goes away; an empty string means no directory could be made, and every
// caller asserts against that.
std::string make_temp_dir() {
    char path[] = "/tmp/vornu_startup_XXXXXX";
    return mkdtemp(path) ? std::string(path) : std::string();
}

// Opening with "w" creates an empty file or empties an existing one; a failed open is passed over,
// so a file that could not be made shows up later only as a name missing from a play list.
void touch(const std::string& dir, const char* name) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "w");
    if (f) std::fclose(f);
}

// Both the scan test and the suite's working directory get these files, so the play-list
// expectations below are the names among them that pass IsStartUpPlaylistName.
const char* const dir_entries[] = {"a.mid", "B.MID", "c.cfg", "Mid.Mid", "notamid", "xy", "mid", "x.Cfg", "song.midi"};

// Going by these cases, a name is listed when its last three characters are exactly "mid", "MID"
// or "cfg": no dot is needed (notamid, mid), mixed case is refused (Mid.Mid, x.Cfg), capital CFG
// is refused, and names shorter than three characters (xy, the empty name) never match.
TEST(StartUpPlaylist, NameRule) {
    struct {
        const char* name;
        bool listed;
    } cases[] = {
        {"a.mid", true}, {"B.MID", true}, {"c.cfg", true}, {"notamid", true}, {"mid", true},
        {"Mid.Mid", false}, {"x.Cfg", false}, {"xy", false}, {"", false}, {"song.midi", false},
        {"x.CFG", false}, {"MID", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsStartUpPlaylistName(c.name), c.listed) << c.name;
}

TEST(StartUpPlaylist, ScansADirectoryInItsOrder) {
    std::string dir = make_temp_dir();
    ASSERT_FALSE(dir.empty());
    for (const char* name : dir_entries) touch(dir, name);
    mkdir((dir + "/sub.mid").c_str(), 0700);   // the start-up rule does not look at the type

    std::vector<std::string> names;
    // The scan yields the directory's own order, which the file system decides, so the names are
    // sorted before comparing; std::sort compares bytes, which puts "B.MID" ahead of "a.mid".
    ASSERT_TRUE(ScanStartUpPlaylist(dir.c_str(), &names));
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"B.MID", "a.mid", "c.cfg", "mid", "notamid", "sub.mid"}));

    std::vector<std::string> none;
    // A directory that cannot be opened makes the scan return false.
    EXPECT_FALSE(ScanStartUpPlaylist((dir + "/missing").c_str(), &none));
    std::system(("rm -rf " + dir).c_str());
}

// The player started once in this process, with -raw and a preferences file.
class StartUpTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so StartUp is called a single time per process and
    // every test shares one window and one engine; what a test leaves behind is what the next one
    // sees, which is why several tests restore what they change.
    static void SetUpTestSuite() {
        // The player's engine for the whole suite: every test looks at what start-up left.
        started = std::make_unique<engine>();
        // This binding lasts only until the function returns; each test makes its own in SetUp.
        engine_binding bound(*started);
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        for (const char* name : dir_entries) touch(dir, name);
        FILE* prefs = std::fopen((dir + "/vornu.preferences").c_str(), "w");
        ASSERT_NE(prefs, nullptr);
        // The keys are written in different forms (STEREO in capitals, "mute:1" with no space),
        // and the switch tests expect each of them to have taken effect.
        std::fputs("keyboard_on: 1\nSTEREO: 1\nsample_rate: 22050\nreverb: 1\nmute:1\nhumanize: 1\n", prefs);
        std::fclose(prefs);
        // StartUp reads the preferences and builds the play list from the working directory, so
        // the suite moves into the temporary one first.
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // Static so the strings and the array outlive this function; argc is 4, leaving out the
        // terminating null as a real main's argv does. The tests expect -raw to set
        // output_raw_flag and the unknown option not to stop start-up.
        static char arg0[] = "vornu", arg1[] = "-v", arg2[] = "-raw", arg3[] = "--unknown";
        static char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
        result = StartUp(4, argv);
    }
    static void TearDownTestSuite() {
        // Leaving the directory before removing it keeps the process out of a deleted working
        // directory.
        if (chdir("/") == 0 && !dir.empty()) std::system(("rm -rf " + dir).c_str());
    }
    void SetUp() override {
        bound.emplace(*started);
        // Checked here rather than in SetUpTestSuite so each test fails with the hint when no
        // display could be opened.
        ASSERT_EQ(result, STARTUP_READY) << "no display (run under xvfb-run)";
    }

    static std::string dir;
    static StartUpResult result;
    static std::unique_ptr<engine> started;
    std::optional<engine_binding> bound;
};
std::unique_ptr<engine> StartUpTest::started;
std::string StartUpTest::dir;
// Starts as STARTUP_NO_DISPLAY, so if an ASSERT in SetUpTestSuite returns before StartUp runs,
// every test reports that instead of running against a window that was never made.
StartUpResult StartUpTest::result = STARTUP_NO_DISPLAY;

// The XForms queries return an int 1 or 0, which the expectations compare directly.
int visible(FL_OBJECT* o) { return fl_object_is_visible(o); }
int active(FL_OBJECT* o) { return fl_object_is_active(o); }

TEST_F(StartUpTest, WindowIsShownAsVornu) {
    EXPECT_EQ(fl_form_is_visible(vornu_keyboard_form), 1);
    EXPECT_STREQ(fl_get_form_title(vornu_keyboard_form), "Vornu");
    EXPECT_EQ(fl_form_is_frozen(vornu_keyboard_form), 0);
    EXPECT_EQ(cur_settings().output_raw_flag, 1);
}

// Each control comes as a pair of objects, and exactly one of each pair should be visible;
// normal_shown says which one.
TEST_F(StartUpTest, TransportHasTheNoSongLook) {
    struct Twin {
        const char* name;
        FL_OBJECT* normal;
        FL_OBJECT* grayed;
        bool normal_shown;
    } twins[] = {
        {"Play", keyboard_play_button, keyboard_play_button_grayed, false},
        {"Stop", keyboard_stop_button, keyboard_stop_button_grayed, false},
        {"Info", keyboard_info_button, keyboard_info_button_grayed, false},
        {"Tempo", keyboard_tempo_button, keyboard_tempo_button_grayed, false},
        {"Transpose...", keyboard_transpose_button, keyboard_transpose_button_grayed, false},
        {"Load mid", keyboard_load_button, keyboard_load_button_grayed, true},
        {"Load cfg", keyboard_load_cfg_button, keyboard_load_cfg_button_grayed, true},
        {"File", keyboard_file_button, keyboard_file_button_grayed, true},
        // No song plays: the sliders and captions show their active twins only.
        {"tempo slider", tempo_slider, tempo_slider_grayed, true},
        {"tempo text", tempo_text, tempo_text_grayed, true},
        {"transpose slider", transpose_slider, transpose_slider_grayed, true},
        {"transpose text", transpose_text, transpose_text_grayed, true},
        {"channel transpose", channel_transpose_slider, channel_transpose_slider_grayed, true},
        // Displays that need a song show their _off twins.
        {"volume dial", keyboard_volume_dial_on, keyboard_volume_dial_off, false},
        {"0", keyboard_zero_on, keyboard_zero_off, false},
        {"9", keyboard_nine_on, keyboard_nine_off, false},
        {"total time", keyboard_total_time_on, keyboard_total_time_off, false},
        {"playing time", keyboard_playing_time_on, keyboard_playing_time_off, false},
        {"Total Time", keyboard_total_time_text_on, keyboard_total_time_text_off, false},
        {"Playing Time", keyboard_playing_time_text_on, keyboard_playing_time_text_off, false},
        {"min sec 1", keyboard_min_sec1_on, keyboard_min_sec1_off, false},
        {"min sec 2", keyboard_min_sec2_on, keyboard_min_sec2_off, false},
        // The preferences turned On on: name, lines and channel strip have the on look.
        {"name", keyboard_vornu_name_on, keyboard_vornu_name_off, true},
        {"line 1", keyboard_vornu_line1_on, keyboard_vornu_line1_off, true},
        {"line 2", keyboard_vornu_line2_on, keyboard_vornu_line2_off, true},
        {"channel strip", channel_light_on, channel_light_off, true},
    };
    for (const Twin& t : twins) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(visible(t.normal), t.normal_shown ? 1 : 0);
        EXPECT_EQ(visible(t.grayed), t.normal_shown ? 0 : 1);
    }
    // The grayed and _off objects are also inactive, so clicks on them do nothing; of the two
    // set-time objects only the right one takes input.
    for (FL_OBJECT* o : {keyboard_play_button_grayed, keyboard_stop_button_grayed, keyboard_info_button_grayed,
                         keyboard_tempo_button_grayed, keyboard_transpose_button_grayed, keyboard_load_button_grayed,
                         keyboard_load_cfg_button_grayed, tempo_slider_grayed, transpose_slider_grayed,
                         channel_transpose_slider_grayed, keyboard_volume_dial_off,
                         keyboard_max_polyphony_counter_off, keyboard_set_time_left})
        EXPECT_EQ(active(o), 0);
    EXPECT_EQ(active(keyboard_set_time_right), 1);
    EXPECT_EQ(active(keyboard_play_button), 1);
    // The sixteen channel map buttons start grayed; the engine's show_map_button hook brings one
    // back, as EngineHooksReachTheWindow checks.
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(visible(keyboard_map_button[i]), 0) << i;
        EXPECT_EQ(visible(keyboard_map_button_grayed[i]), 1) << i;
        EXPECT_EQ(active(keyboard_map_button_grayed[i]), 0) << i;
    }
    for (int s = 0; s < 4; s++) {
        EXPECT_EQ(visible(qwerty_synth_white_letters[s]), 0);
        EXPECT_EQ(visible(qwerty_synth_black_letters[s]), 0);
    }
    for (FL_OBJECT* t : {keyboard_total_time_on, keyboard_total_time_off, keyboard_playing_time_on,
                         keyboard_playing_time_off})
        EXPECT_STREQ(fl_get_object_label(t), "00: 00");
    EXPECT_FLOAT_EQ(fl_get_slider_value(tempo_slider), 1.0f);
    EXPECT_FLOAT_EQ(fl_get_counter_value(keyboard_max_polyphony_counter_on), 8.0f);
    EXPECT_FLOAT_EQ(fl_get_dial_value(keyboard_volume_dial_on), 0.5f);
}

TEST_F(StartUpTest, SwitchesShowThePreferences) {
    EXPECT_EQ(cur_settings().sample_rate, 22050);
    // The 22050 Hz read from the preferences selects sample_rate_button[2], and the first radio
    // button is off.
    EXPECT_EQ(fl_get_button(sample_rate_button[2]), 1);
    EXPECT_EQ(fl_get_button(sample_rate_button[0]), 0);
    EXPECT_EQ(fl_get_button(keyboard_on_button), 1);
    EXPECT_EQ(fl_get_button(keyboard_stereo_button), 1);
    EXPECT_EQ(fl_get_button(keyboard_mute_button), 1);
    // Switches the preferences file does not mention keep their start-up values: sync off,
    // channel-10 drums on, the mid and cfg filters on.
    EXPECT_EQ(fl_get_button(keyboard_sync_button), 0);
    EXPECT_EQ(fl_get_button(master_reverb_button), 1);
    EXPECT_EQ(fl_get_button(humanize_toggle_button), 1);
    EXPECT_EQ(fl_get_button(ch10_drums_button), 1);
    EXPECT_EQ(fl_get_button(keyboard_play_button), 0);
    EXPECT_EQ(fl_get_button(filter_mid_button), 1);
    EXPECT_EQ(fl_get_button(filter_cfg_button), 1);
    EXPECT_EQ(fl_get_button(filter_all_button), 0);
}

TEST_F(StartUpTest, KeyboardOnlyDisplaysAndChannelColoursComeFromTheButtons) {
    // The piano keys and the ik objects are inactive: the keyboard only displays notes and takes
    // no clicks.
    for (int i = 0; i < 88; i++) EXPECT_EQ(active(key[i]), 0) << i;
    for (int i = 0; i < 52; i++) EXPECT_EQ(active(ik[i]), 0) << i;
    EXPECT_EQ(cur_settings().white_key_bkg, 51);
    const int expected[16] = {58, 1, 4, 3, 100, 180, 174, 13, 10, 42, 45, 55, 55, 55, 55, 55};
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(cur_settings().channel_colors[i], expected[i]) << i;
        EXPECT_EQ(fl_get_button(keyboard_channel_button[i]), 1) << i;
        EXPECT_FLOAT_EQ(cur_settings().channel_volume[i], 0.5f);
    }
    // Black keys are black, white note displays take the white key colour.
    EXPECT_EQ(fl_get_object_col1(key[1]), 0);
    EXPECT_EQ(fl_get_object_col1(key[87]), 51);
    // SetKeyColor gives both colours of the key the channel's colour; SetAllKeysIdle then gives
    // each key back whatever KeyIdleColor reports for it.
    SetKeyColor(40, cur_settings().channel_colors[2]);
    EXPECT_EQ(fl_get_object_col1(key[40]), 4);
    EXPECT_EQ(fl_get_object_col2(key[40]), 4);
    SetAllKeysIdle();
    EXPECT_EQ(fl_get_object_col1(key[40]), KeyIdleColor(40));
}

TEST_F(StartUpTest, PlayListHoldsTheSongFilesOfTheDirectory) {
    std::vector<std::string> expected;
    ASSERT_TRUE(ScanStartUpPlaylist(".", &expected));
    // Browser lines count from 1, so line i + 1 holds scan entry i; the list must match the scan's
    // order, not only its contents.
    ASSERT_EQ(fl_get_browser_maxline(playlist_browser), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_EQ(fl_get_browser_line(playlist_browser, static_cast<int>(i + 1)), expected[i]);
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    // vornu.preferences has none of the listed endings and this directory has no sub.mid, so five
    // of the nine entries make the list.
    EXPECT_EQ(sorted, (std::vector<std::string>{"B.MID", "a.mid", "c.cfg", "mid", "notamid"}));
}

TEST_F(StartUpTest, InterruptWhileIdleIsRecoveredInTheLoop) {
    // The look of a playing song, and a raw file open.
    fl_hide_object(tempo_slider);
    fl_show_object(tempo_slider_grayed);
    fl_hide_object(keyboard_load_button);
    fl_show_object(keyboard_load_button_grayed);
    fl_show_object(keyboard_stop_button);
    fl_hide_object(keyboard_stop_button_grayed);
    fl_set_button(keyboard_play_button, 1);
    fl_deactivate_object(keyboard_play_button);
    // A raw output file left open; the recovery is expected to clear the pointer.
    cur_output().fp_out_raw = std::tmpfile();
    ASSERT_NE(cur_output().fp_out_raw, nullptr);

    std::raise(SIGINT);   // a terminal interrupt: the handler only raises the flag
    EXPECT_EQ(stop_flag, 1);
    fl_do_forms();        // the stop pipe wakes the loop at once
    // The wake-up alone leaves the flag set; ActOnSignals is what clears it, as checked below.
    ASSERT_EQ(stop_flag, 1);
    ActOnSignals();       // what the loop does after each wake-up

    EXPECT_EQ(stop_flag, 0);
    EXPECT_EQ(cur_output().fp_out_raw, nullptr);
    EXPECT_EQ(visible(tempo_slider), 1);
    EXPECT_EQ(visible(tempo_slider_grayed), 0);
    EXPECT_EQ(visible(keyboard_load_button), 1);
    EXPECT_EQ(visible(keyboard_load_button_grayed), 0);
    EXPECT_EQ(visible(keyboard_stop_button), 0);
    EXPECT_EQ(visible(keyboard_stop_button_grayed), 1);
    EXPECT_EQ(fl_get_button(keyboard_play_button), 0);
    EXPECT_EQ(active(keyboard_play_button), 1);
    EXPECT_EQ(fl_form_is_frozen(vornu_keyboard_form), 0);
}

TEST_F(StartUpTest, EngineHooksReachTheWindow) {
    cur_hooks().show_map_button(3);
    EXPECT_EQ(visible(keyboard_map_button[3]), 1);
    EXPECT_EQ(visible(keyboard_map_button_grayed[3]), 0);
    cur_hooks().show_map_button(16);   // not a channel: nothing happens
    cur_hooks().show_map_button(-1);
    // The window is shared by the whole suite, so the map button goes back to its grayed look for
    // the tests that follow.
    fl_hide_object(keyboard_map_button[3]);
    fl_show_object(keyboard_map_button_grayed[3]);

    cur_hooks().clear_info_lines();
    // The browser keeps the line exactly as given, format prefix included.
    cur_hooks().add_info_line("@C3 1____Title");
    EXPECT_EQ(fl_get_browser_maxline(info_browser), 1);
    EXPECT_STREQ(fl_get_browser_line(info_browser, 1), "@C3 1____Title");
    cur_hooks().clear_info_lines();
    EXPECT_EQ(fl_get_browser_maxline(info_browser), 0);

    // Freezing holds both the keyboard form and the info form, and unfreezing releases both.
    cur_hooks().freeze_song_forms();
    EXPECT_EQ(fl_form_is_frozen(vornu_keyboard_form), 1);
    EXPECT_EQ(fl_form_is_frozen(info_form), 1);
    cur_hooks().unfreeze_song_forms();
    EXPECT_EQ(fl_form_is_frozen(vornu_keyboard_form), 0);
    EXPECT_EQ(fl_form_is_frozen(info_form), 0);

    cur_hooks().set_key_color(87, 8);
    EXPECT_EQ(fl_get_object_col1(key[87]), 8);
    cur_hooks().set_key_color(88, 8);   // beyond the keyboard: ignored
    SetAllKeysIdle();
    // The playing time shows where the music heard stands (nothing waits at a port here).
    const unsigned position_before = cur_mixer().cur_sample_index;
    // The hook's text argument is passed over: the time shown comes from the mixer's position. 31
    // × sample_rate steps at two samples a step are 62 seconds, shown as "01: 02". The old
    // position is put back before the check so a failure cannot leave the mixer moved.
    cur_mixer().cur_sample_index = 31u * static_cast<unsigned>(cur_settings().sample_rate);
    cur_hooks().show_playing_time("00: 00");
    cur_mixer().cur_sample_index = position_before;
    EXPECT_STREQ(fl_get_object_label(keyboard_playing_time_on), "01: 02");
    // Restores the label so later tests see the idle text.
    fl_set_object_label(keyboard_playing_time_on, "00: 00");

    int lines = fl_get_browser_maxline(general_midi_instrument_browser);
    cur_hooks().add_program_name("Acoustic Grand");
    // Each program name adds one line to the instrument browser.
    EXPECT_EQ(fl_get_browser_maxline(general_midi_instrument_browser), lines + 1);

    cur_hooks().prefs_sample_rate_button(4);
    EXPECT_EQ(fl_get_button(sample_rate_button[4]), 1);
    EXPECT_EQ(fl_get_button(sample_rate_button[2]), 0);
    // Putting the 22050 Hz button back keeps the window matching the preferences for the tests
    // that follow.
    cur_hooks().prefs_sample_rate_button(2);
    cur_hooks().prefs_spatialize_button(1);
    EXPECT_EQ(fl_get_button(spatialize_toggle_button), 1);
    cur_hooks().prefs_spatialize_button(0);
}

TEST_F(StartUpTest, TimeBoxesShowSongTimes) {
    // The tempo is part of the shared settings, so it is set back to 1.0 at the end.
    cur_settings().tempo = 1.5f;
    ShowTotalTime(static_cast<unsigned>(cur_settings().sample_rate) * 40);   // 80 s, slowed to 120 s
    EXPECT_STREQ(fl_get_object_label(keyboard_total_time_on), "02: 00");
    // 4 × sample_rate steps are 8 seconds; the 7 extra steps make less than a second and are
    // dropped, and unlike the total time the playing time is not scaled by the tempo of 1.5.
    ShowPlayingTime(static_cast<unsigned>(cur_settings().sample_rate) * 4 + 7);
    EXPECT_STREQ(fl_get_object_label(keyboard_playing_time_on), "00: 08");
    cur_settings().tempo = 1.0f;
}

}  // namespace
}  // namespace vornu
