// The player on a desktop: a song file dropped on the main window (through the toolkit's
// paste event, as a drop delivers it), the title naming the song, and the information
// window telling of notes without a patch.
#include <string>

#include "controls_fixture.h"
#include "ui/desktop.h"

namespace vornu::controls_test {
namespace {

class DesktopTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        if (HasFatalFailure()) return;
        InstallDesktopIntegration();
        fl_show_form(vornu_keyboard_form, FORM_PLACE_POSITION, FORM_FULLBORDER, "Vornu");
    }
    void TearDown() override {
        fl_set_form_title(vornu_keyboard_form, "Vornu");
        ControlsTest::TearDown();
    }
    bool info_has(const std::string& text) {
        for (int i = 1; i <= fl_get_browser_maxline(info_browser); i++)
            if (std::string(fl_get_browser_line(info_browser, i)).find(text) != std::string::npos) return true;
        return false;
    }
};

TEST(DroppedPath, TakesTheFirstLocalFile) {
    struct drop_case {
        const char* text;
        const char* path;
    };
    const drop_case cases[] = {
        {"file:///home/u/a.mid", "/home/u/a.mid"},
        {"file:///home/u/my%20song.mid\r\nfile:///b.mid\r\n", "/home/u/my song.mid"},
        {"file://localhost/x/y.mid", "/x/y.mid"},
        {"/plain/path.mid\n", "/plain/path.mid"},
        {"/plain/100%25.mid", "/plain/100%25.mid"},   // a plain path is not decoded
        {"file:///end%41", "/endA"},
        {"file:///odd%2", "/odd%2"},   // a cut escape stays as it is
        {"file:///nul%00.mid", ""},     // no NUL inside a path
        {"http://example.org/a.mid", ""},
        {"relative.mid", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DroppedPath(c.text), c.path) << c.text;
    EXPECT_EQ(DroppedPath(nullptr), "");
}

TEST_F(DesktopTest, ADroppedSongLoadsAndNamesTheWindow) {
    ASSERT_TRUE(test::write_file(file("my song.mid"), standard_song(12)));
    std::string uri = "file://" + dir_.path() + "/my%20song.mid\r\n";
    EXPECT_EQ(fl_drop_text_on_form(vornu_keyboard_form, uri.c_str()), 1);

    EXPECT_EQ(fatal_seen.calls, 0);
    ASSERT_NE(cur_song().current_midi_file_name, nullptr);
    EXPECT_EQ(std::string(cur_song().current_midi_file_name), file("my song.mid"));
    EXPECT_GE(count_notes(), 12);
    EXPECT_TRUE(visible(keyboard_play_button));   // the song-loaded look
    EXPECT_STREQ(fl_get_form_title(vornu_keyboard_form), "Vornu - my song.mid");
    EXPECT_EQ(selector_calls, 0);   // no file selector on the way

    // Load mid names the window after its song as well.
    load_through_button("song.mid");
    EXPECT_STREQ(fl_get_form_title(vornu_keyboard_form), "Vornu - song.mid");
}

TEST_F(DesktopTest, ADropThatNamesNoFileKeepsTheSong) {
    load_through_button("song.mid");
    const int notes = count_notes();
    fl_drop_text_on_form(vornu_keyboard_form, ("file://" + dir_.path() + "/absent.mid").c_str());
    fl_drop_text_on_form(vornu_keyboard_form, "http://example.org/a.mid");
    EXPECT_EQ(count_notes(), notes);
    EXPECT_EQ(fatal_seen.calls, 0);
    EXPECT_STREQ(fl_get_form_title(vornu_keyboard_form), "Vornu - song.mid");
}

TEST_F(DesktopTest, ADropWhilePlayingStopsThenLoads) {
    ASSERT_TRUE(test::write_file(file("other.mid"), standard_song(7)));
    load_through_button("song.mid");
    const std::string uri = "file://" + dir_.path() + "/other.mid";
    bool playing_after_drop = true;
    on_poll = [&](int count) {
        if (count == 5) {
            fl_drop_text_on_form(vornu_keyboard_form, uri.c_str());
            playing_after_drop = SongPlaying();
        }
    };
    press_play();
    // The drop stopped the song, then loaded its own (the fixture sees no load while a song
    // plays); nothing plays after it.
    EXPECT_EQ(poll_count, 5);
    EXPECT_FALSE(playing_after_drop);
    EXPECT_EQ(std::string(cur_song().current_midi_file_name), file("other.mid"));
    EXPECT_STREQ(fl_get_form_title(vornu_keyboard_form), "Vornu - other.mid");
    EXPECT_EQ(cur_mixer().cur_event_ptr, FirstMEvent());
}

TEST_F(DesktopTest, NotesWithoutAPatchAreToldInTheInformationWindow) {
    // The play directory has a patch for program 0 only: the drums have none.
    load_through_button("song.mid");
    ASSERT_GT(cur_bank().notes_without_patch, 0);
    // Red, with the format codes ended before the text: a number or an "@" in it would
    // otherwise be read as part of them.
    EXPECT_TRUE(info_has("@C1@.No patch for " + std::to_string(cur_bank().notes_without_patch) + " notes"));
    EXPECT_TRUE(info_has("@C1@.  " + cur_bank().missing_patches.front()));
    // What each program and drum note plays: a patch file, or "-" for none.
    EXPECT_TRUE(info_has("@C7@.Instruments:"));
    EXPECT_TRUE(info_has(std::string("@C7@.    0 ") + instrument_names[0] + ": " + PatchTakenFor(0)));
    EXPECT_FALSE(PatchTakenFor(0).empty());
    EXPECT_TRUE(info_has(": -"));

    // With every patch there, nothing is said missing, and the drums name theirs.
    test::pat_file pat;
    pat.waves.push_back(test::pat_wave::ramp(1000));
    const std::vector<std::string> were_missing = cur_bank().missing_patches;
    for (const std::string& m : were_missing) ASSERT_TRUE(test::write_pat(file(m), pat));
    load_through_button("song.mid");
    EXPECT_EQ(cur_bank().notes_without_patch, 0);
    EXPECT_FALSE(info_has("No patch for"));
    EXPECT_FALSE(info_has(": -"));
    EXPECT_TRUE(info_has(": " + were_missing.front()));
}

}  // namespace
}  // namespace vornu::controls_test
