// The play list and directory list of the working directory: which names are listed under
// which Show buttons, when a Show button refills the lists, Select All, and Write cfg.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "instruments/instruments.h"
#include "instruments/soundfont.h"
#include "song/event_list.h"
#include "song/tables.h"
#include "support/pat_writer.h"
#include "support/sf2_writer.h"
#include "ui/create_forms.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/forms.h"
#include "forms_fixture.h"
#include "support/fresh_engine.h"

namespace vornu {
namespace {

// The lines of a browser in name order (directory order is the file system's).
std::vector<std::string> sorted_lines_of(FL_OBJECT* browser) {
    std::vector<std::string> out = lines_of(browser);
    std::sort(out.begin(), out.end());
    return out;
}

using Names = std::vector<std::string>;

// A directory with songs, configuration files, short names, case variants and a
// subdirectory whose name looks like a song.
class FileListTest : public ::testing::Test {
protected:
    void SetUp() override {
        build_dialogs_once();
        test::renew(cur_settings());
        reset_dialogs();
        for (const char* name : {"song.mid", "tune.MID", "x.Mid", "map.cfg", "notamid", "mid",
                                 "a.c", "readme.txt"})
            std::ofstream(dir.file(name)) << "x";
        mkdir(dir.file("dir.mid").c_str(), 0755);
    }
    void TearDown() override {
        fl_set_file_responder(nullptr);
        for (FL_FORM* f : {playlist_form, dirlist_form})
            fl_hide_form(f);
        reset_dialogs();
        test::renew(cur_settings());
    }
    void set_filters(int mid, int cfg, int all) {
        cur_settings().filter_mid_flag = mid;
        cur_settings().filter_cfg_flag = cfg;
        cur_settings().filter_all_flag = all;
    }

    test::scoped_temp_dir dir;
};

TEST_F(FileListTest, ShowButtonsChooseTheListedNames) {
    test::scoped_chdir in(dir.path());
    struct Case {
        int mid, cfg, all;
        Names expected;
    };
    const Names every = {"map.cfg", "notamid", "readme.txt", "song.mid", "tune.MID", "x.Mid"};
    const Case cases[] = {
        {1, 0, 0, {"notamid", "song.mid"}},   // case-sensitive: MID and Mid are not songs
        {0, 1, 0, {"map.cfg"}},
        {1, 1, 0, {"map.cfg", "notamid", "song.mid"}},
        {0, 0, 1, every},
        // The tests are independent: Show all with Show mid lists each song twice.
        {1, 0, 1, {"map.cfg", "notamid", "notamid", "readme.txt", "song.mid", "song.mid",
                   "tune.MID", "x.Mid"}},
        {0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mid " << c.mid << " cfg " << c.cfg << " all " << c.all);
        set_filters(c.mid, c.cfg, c.all);
        fill_file_browser();
        EXPECT_EQ(sorted_lines_of(playlist_browser), c.expected);
        // Directories only, and every one of them, in the directory list.
        EXPECT_EQ(sorted_lines_of(dirlist_browser), (Names{"D .", "D ..", "D dir.mid"}));
    }
}

TEST_F(FileListTest, AShowButtonRefillsOnlyWhenAnotherFilterIsInUse) {
    test::scoped_chdir in(dir.path());
    struct Case {
        const char* name;
        FL_OBJECT* button;
        int mid, cfg, all;     // before the click
        int* flag;
        bool refilled;
    };
    const Case cases[] = {
        {"mid alone", filter_mid_button, 1, 0, 0, &cur_settings().filter_mid_flag, false},
        {"mid with cfg", filter_mid_button, 1, 1, 0, &cur_settings().filter_mid_flag, true},
        {"mid with all", filter_mid_button, 0, 0, 1, &cur_settings().filter_mid_flag, true},
        {"cfg alone", filter_cfg_button, 0, 0, 0, &cur_settings().filter_cfg_flag, false},
        {"cfg with all", filter_cfg_button, 0, 1, 1, &cur_settings().filter_cfg_flag, true},
        {"all alone", filter_all_button, 0, 0, 1, &cur_settings().filter_all_flag, false},
        {"all with mid", filter_all_button, 1, 0, 0, &cur_settings().filter_all_flag, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_filters(c.mid, c.cfg, c.all);
        fl_clear_browser(playlist_browser);
        fl_add_browser_line(playlist_browser, "stale line");
        const int before = *c.flag;
        fl_call_object_callback(c.button);
        EXPECT_EQ(*c.flag, !before);
        const Names now = lines_of(playlist_browser);
        if (c.refilled) {
            EXPECT_EQ(std::count(now.begin(), now.end(), "stale line"), 0);
            EXPECT_FALSE(now.empty());
        } else {
            EXPECT_EQ(now, (Names{"stale line"}));
        }
    }
}

TEST_F(FileListTest, DirectoryButtonAndSelectAll) {
    test::scoped_chdir in(dir.path());
    std::snprintf(current_dir_name, sizeof current_dir_name, "elsewhere");
    set_filters(1, 1, 0);
    change_dir_button_callback(change_dir_button, 0);
    EXPECT_TRUE(fl_form_is_visible(dirlist_form));
    EXPECT_STREQ(fl_get_form_title(dirlist_form), "Directory List");
    EXPECT_STREQ(current_dir_name, ".");
    EXPECT_EQ(sorted_lines_of(playlist_browser), (Names{"map.cfg", "notamid", "song.mid"}));
    EXPECT_EQ(sorted_lines_of(dirlist_browser), (Names{"D .", "D ..", "D dir.mid"}));

    select_all_playlist_callback(select_all_playlist, 0);
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(fl_isselected_browser_line(playlist_browser, i)) << "line " << i;

    EXPECT_EQ(continuous_play_flag, 0);
    continuous_playlist_callback(stop_playlist, 0);
    EXPECT_EQ(continuous_play_flag, 1);
    continuous_playlist_callback(stop_playlist, 0);
    EXPECT_EQ(continuous_play_flag, 0);
}

// Write cfg: one line per track, the program of the track's first note, -1 for a
// percussion track and 0 for a track without notes; an existing file is left alone.
TEST_F(FileListTest, WriteCfgWritesTrackProgramsAndNeverOverwrites) {
    test::scoped_chdir in(dir.path());
    m_event head{}, a{}, b{}, c{}, d{};
    // Track 0: programs 48 then 5; track 2: percussion first, then melodic; track 1 empty.
    a.track = 0, a.program = 48;
    b.track = 2, b.program = 9, b.percussion = 1;
    c.track = 0, c.program = 5;
    d.track = 2, d.program = 7;
    head.next = &a, a.next = &b, b.next = &c, c.next = &d;
    cur_events().m_event_list_head = &head;
    char song[] = "songs/piece.mid";
    cur_song().current_midi_file_name = song;
    cur_song().cur_track = 3;
    fl_set_file_responder([](const char*, const char*, const char*, const char*) -> const char* {
        return "out.cfg";
    });

    keyboard_write_cfg_callback(keyboard_write_cfg_button, 0);
    std::stringstream written;
    written << std::ifstream(dir.file("out.cfg")).rdbuf();
    EXPECT_EQ(written.str(), "M\nsongs/piece.mid\nT\n3\n1  48\n2  0\n3  -1\n");

    a.program = 1;
    testing::internal::CaptureStdout();
    keyboard_write_cfg_callback(keyboard_write_cfg_button, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Warning: cannot overwrite:\n"), std::string::npos);
    std::stringstream again;
    again << std::ifstream(dir.file("out.cfg")).rdbuf();
    EXPECT_EQ(again.str(), written.str());

    // Without a song nothing is written.
    cur_song().current_midi_file_name = nullptr;
    fl_set_file_responder([](const char*, const char*, const char*, const char*) -> const char* {
        return "none.cfg";
    });
    keyboard_write_cfg_callback(keyboard_write_cfg_button, 0);
    struct stat st;
    EXPECT_NE(stat(dir.file("none.cfg").c_str(), &st), 0);

    cur_events().m_event_list_head = nullptr;
    cur_song().cur_track = 0;
}

// Load ini offers patch sets and SoundFont banks; a bank chosen is the patch set naming it,
// and one that cannot be read is said so.
TEST_F(FileListTest, LoadIniTakesAPatchSetOrASoundFontBank) {
    test::scoped_chdir in(dir.path());
    test::sf2_file bank;
    bank.samples.push_back(test::sf2_sample::constant("s", 1, 100));
    bank.instruments.push_back({"I", {test::sf2_zone{{}, 0}}});
    bank.presets.push_back({"P", 0, 0, {test::sf2_zone{{}, 0}}});
    ASSERT_TRUE(test::write_sf2(dir.file("bank.sf2"), bank));
    const std::string broken("RIFF\x10\x00\x00\x00sfbk", 12);   // claims 24 bytes, holds 12
    std::ofstream(dir.file("broken.sf2"), std::ios::binary).write(broken.data(), broken.size());
    test::renew_bank();
    static std::string pattern, answer;
    fl_set_file_responder([](const char*, const char*, const char* offered, const char*) -> const char* {
        pattern = offered;
        return answer.c_str();
    });
    answer = "bank.sf2";
    load_ini_callback(nullptr, 0);
    EXPECT_EQ(pattern, "*.{ini,sf2}");
    ASSERT_NE(NamedSoundFont(), nullptr) << SoundFontProblem();
    EXPECT_EQ(NamedSoundFont()->bank_name(), "Test bank");
    EXPECT_EQ(cur_bank().patch_sets_read, 1);

    answer = "broken.sf2";
    testing::internal::CaptureStdout();
    load_ini_callback(nullptr, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(NamedSoundFont(), nullptr);
    EXPECT_NE(out.find("Warning: cannot read the SoundFont:\n " + dir.file("broken.sf2") + ": truncated"),
              std::string::npos)
        << out;
    test::renew_bank();
}

// A real click on a directory line (through the display) makes it the working directory
// and refills both lists from there.
TEST_F(FileListTest, ClickingADirectoryLineChangesIntoIt) {
    if (std::system("command -v xdotool > /dev/null") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    mkdir(dir.file("sub").c_str(), 0755);
    std::ofstream(dir.file("sub/inner.mid")) << "x";
    test::scoped_chdir in(dir.path());
    set_filters(1, 0, 0);

    fl_set_form_position(dirlist_form, 0, 0);
    fl_show_form(dirlist_form, FORM_PLACE_POSITION, FORM_NOBORDER, "Directory List");
    fl_clear_browser(dirlist_browser);
    fl_add_browser_line(dirlist_browser, "D sub");
    for (int i = 0; i < 20; ++i) {
        fl_check_forms();
        usleep(10000);
    }
    // The browser's first line lies just inside its top-left corner (form y 235 of 265).
    char command[160];
    std::snprintf(command, sizeof command,
                  "xdotool mousemove --window %lu 40 38 click 1", fl_get_form_window(dirlist_form));
    ASSERT_EQ(std::system(command), 0);
    for (int i = 0; i < 200 && std::strcmp(current_dir_name, "sub") != 0; ++i) {
        fl_check_forms();
        usleep(10000);
    }
    EXPECT_STREQ(current_dir_name, "sub");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), dir.file("sub"));
    EXPECT_EQ(sorted_lines_of(playlist_browser), (Names{"inner.mid"}));
    EXPECT_EQ(sorted_lines_of(dirlist_browser), (Names{"D .", "D .."}));
}

}  // namespace
}  // namespace vornu
