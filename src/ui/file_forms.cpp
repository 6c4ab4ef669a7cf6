// The file panel (configuration and patch-set files, the door to the play list), the play
// list of the working directory's songs, the directory list that changes the working
// directory, and the "WAIT..." form shown while a song loads.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "core/stop.h"
#include "player/play_list.h"
#include "player/player.h"
#include "player/song_view.h"
#include "ui/dialog_kit.h"
#include "ui/dialogs.h"
#include "ui/load_song.h"
#include "ui/main_controls.h"
#include "ui/main_window.h"
#include "ui/playback.h"

namespace vornu {

FL_FORM* file_form = nullptr;
FL_OBJECT* keyboard_load_cfg_button = nullptr;
FL_OBJECT* keyboard_load_cfg_button_grayed = nullptr;
FL_OBJECT* keyboard_write_cfg_button = nullptr;
FL_OBJECT* load_ini_button = nullptr;
FL_OBJECT* playlist_button = nullptr;
FL_OBJECT* done_file = nullptr;

FL_FORM* playlist_form = nullptr;
FL_OBJECT* playlist_browser = nullptr;
FL_OBJECT* select_all_playlist = nullptr;
FL_OBJECT* filter_cfg_button = nullptr;
FL_OBJECT* filter_mid_button = nullptr;
FL_OBJECT* filter_all_button = nullptr;
FL_OBJECT* change_dir_button = nullptr;
FL_OBJECT* stop_playlist = nullptr;
FL_OBJECT* play_playlist = nullptr;
FL_OBJECT* done_playlist = nullptr;

FL_FORM* dirlist_form = nullptr;
FL_OBJECT* dirlist_browser = nullptr;
FL_OBJECT* done_dirlist_button = nullptr;

FL_FORM* loading_file_form = nullptr;

int continuous_play_flag = 0;
char current_dir_name[256] = ".";

namespace {

// The file dialogs are a shade darker than the others.
constexpr int FILE_DIALOG_COLOR = 35;

FL_FORM* begin_file_dialog(float w, float h) { return kit::begin_dialog(w, h, FILE_DIALOG_COLOR); }

void add_title(float y, float w, const char* label) { kit::add_title(5, y, w - 10, 22, label, 12); }

using kit::add_button;

void freeze(FL_FORM* form) {
    if (form)
        fl_freeze_form(form);
}
void unfreeze(FL_FORM* form) {
    if (form)
        fl_unfreeze_form(form);
}

bool ends_with(const char* name, const char* tail) {
    const size_t n = std::strlen(name), t = std::strlen(tail);
    return n >= t && std::memcmp(name + n - t, tail, t) == 0;
}

bool is_directory(const char* name) {
    struct stat st;
    return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads the working directory in directory order; null (after the message) on failure.
int scan_working_directory(struct dirent*** entries) {
    const int n = scandir(".", entries, nullptr, nullptr);
    if (n < 0) {
        fl_show_message("Cannot open:", current_dir_name, "for reading.");
        if (dirlist_browser)
            fl_clear_browser(dirlist_browser);
    }
    return n;
}

void free_entries(struct dirent** entries, int n) {
    for (int i = 0; i < n; ++i)
        std::free(entries[i]);
    std::free(entries);
}

// A filter button refills the lists only when another filter is in use besides its own.
void refill_unless_alone(int other1, int other2) {
    if (other1 || other2)
        fill_file_browser();
}

}  // namespace

void create_form_file_form() {
    file_form = begin_file_dialog(130, 205);
    add_title(178, 130, "File");
    FL_OBJECT* obj = fl_add_box(FORM_FRAME_BOX, 10, 45, 110, 130, "");
    fl_set_object_color(obj, 35, 47);
    keyboard_load_cfg_button =
        add_button(FORM_NORMAL_BUTTON, 20, 142, 90, 25, "Load cfg", keyboard_load_cfg_callback);
    keyboard_load_cfg_button_grayed =
        add_button(FORM_NORMAL_BUTTON, 20, 142, 90, 25, "Load cfg", nullptr);
    fl_set_object_lcol(keyboard_load_cfg_button_grayed, 39);
    fl_deactivate_object(keyboard_load_cfg_button_grayed);
    fl_hide_object(keyboard_load_cfg_button_grayed);
    keyboard_write_cfg_button =
        add_button(FORM_NORMAL_BUTTON, 20, 112, 90, 25, "Write cfg", keyboard_write_cfg_callback);
    load_ini_button = add_button(FORM_NORMAL_BUTTON, 20, 82, 90, 25, "Load ini", load_ini_callback);
    playlist_button = add_button(FORM_NORMAL_BUTTON, 20, 52, 90, 25, "Play List", playlist_callback);
    done_file = add_button(FORM_NORMAL_BUTTON, 25, 10, 80, 28, "Done", done_file_callback);
    fl_end_form();
}

void create_form_loading_file_form() {
    loading_file_form = begin_file_dialog(235, 80);
    FL_OBJECT* obj = fl_add_box(FORM_FRAME_BOX, 10, 10, 215, 60, "Loading File...");
    fl_set_object_color(obj, 35, 47);
    fl_set_object_lcol(obj, FORM_YELLOW);
    fl_set_object_lsize(obj, 20);
    fl_set_object_lstyle(obj, FORM_ITALIC_STYLE);
    fl_end_form();
}

void create_form_playlist_form() {
    playlist_form = begin_file_dialog(385, 530);
    add_title(503, 385, "Play List");
    playlist_browser = fl_add_browser(FORM_MULTI_BROWSER, 10, 82, 365, 418, "");
    fl_set_object_boxtype(playlist_browser, FORM_FRAME_BOX);
    fl_set_object_color(playlist_browser, FORM_BLACK, FORM_BLUE);
    fl_set_browser_textcolor(playlist_browser, FORM_YELLOW);
    fl_set_browser_fontsize(playlist_browser, 10);

    // Top row: selection and the three filters (push buttons show colour 39 while pressed).
    select_all_playlist = add_button(FORM_NORMAL_BUTTON, 10, 46, 86, 28, "Select All",
                                     select_all_playlist_callback);
    filter_cfg_button =
        add_button(FORM_PUSH_BUTTON, 103, 46, 86, 28, "Show cfg", filter_cfg_callback, 39);
    filter_mid_button =
        add_button(FORM_PUSH_BUTTON, 196, 46, 86, 28, "Show mid", filter_mid_callback, 39);
    filter_all_button =
        add_button(FORM_PUSH_BUTTON, 289, 46, 86, 28, "Show all", filter_all_callback, 39);
    // Bottom row.
    change_dir_button = add_button(FORM_NORMAL_BUTTON, 10, 10, 86, 28, "Directory",
                                   change_dir_button_callback);
    stop_playlist = add_button(FORM_PUSH_BUTTON, 103, 10, 86, 28, "Continuous",
                               continuous_playlist_callback, 39);
    play_playlist = add_button(FORM_NORMAL_BUTTON, 196, 10, 86, 28, "Play", play_playlist_callback);
    done_playlist = add_button(FORM_NORMAL_BUTTON, 289, 10, 86, 28, "Done", done_playlist_callback);
    fl_set_button(filter_cfg_button, cur_settings().filter_cfg_flag);
    fl_set_button(filter_mid_button, cur_settings().filter_mid_flag);
    fl_set_button(filter_all_button, cur_settings().filter_all_flag);
    fl_end_form();
}

void create_form_dirlist_form() {
    dirlist_form = begin_file_dialog(160, 265);
    add_title(238, 160, "Directory List");
    dirlist_browser = fl_add_browser(FORM_SELECT_BROWSER, 10, 50, 140, 185, "");
    fl_set_object_boxtype(dirlist_browser, FORM_FRAME_BOX);
    fl_set_object_color(dirlist_browser, FORM_BLACK, FORM_BLUE);
    fl_set_browser_textcolor(dirlist_browser, FORM_YELLOW);
    fl_set_browser_fontsize(dirlist_browser, 10);
    fl_set_call_back(dirlist_browser, dirlist_browser_callback, 0);
    done_dirlist_button =
        add_button(FORM_NORMAL_BUTTON, 40, 10, 80, 28, "Done", done_dirlist_callback);
    fl_end_form();
}

void fill_file_browser() {
    struct dirent** entries = nullptr;
    int n = scan_working_directory(&entries);
    if (n < 0)
        return;
    freeze(dirlist_form);
    fl_clear_browser(dirlist_browser);
    char line[300];
    for (int i = 0; i < n; ++i) {
        if (is_directory(entries[i]->d_name)) {
            std::snprintf(line, sizeof line, "D %s", entries[i]->d_name);
            fl_add_browser_line(dirlist_browser, line);
        }
    }
    free_entries(entries, n);

    // The directory is read a second time for the play list, as it may have changed.
    n = scan_working_directory(&entries);
    if (n < 0) {
        unfreeze(dirlist_form);
        return;
    }
    freeze(playlist_form);
    fl_clear_browser(playlist_browser);
    for (int i = 0; i < n; ++i) {
        const char* name = entries[i]->d_name;
        if (std::strlen(name) <= 3 || is_directory(name))
            continue;
        // Independent tests: with Show all and Show mid both on, a song is listed twice.
        if (cur_settings().filter_mid_flag && ends_with(name, "mid"))
            fl_add_browser_line(playlist_browser, name);
        if (cur_settings().filter_cfg_flag && ends_with(name, "cfg"))
            fl_add_browser_line(playlist_browser, name);
        if (cur_settings().filter_all_flag)
            fl_add_browser_line(playlist_browser, name);
    }
    free_entries(entries, n);
    unfreeze(playlist_form);
    unfreeze(dirlist_form);
}

void keyboard_file_callback(FL_OBJECT*, long) {
    freeze(vornu_keyboard_form);
    kit::reshow(file_form, "File");
    unfreeze(vornu_keyboard_form);
}

void keyboard_load_cfg_callback(FL_OBJECT*, long) {
    if (ShowHelpInHelpMode(help_load_cfg_form, nullptr))
        return;
    if (song_load_running_flag)
        return;
    const stopped_song was = StopSongForControl();
    song_load_running_flag = 1;   // the selector below runs the toolkit's loop
    freeze(vornu_keyboard_form);
    const int interrupted_before = stop_flag;
    const char* chosen = fl_show_file_selector("Open Config File", "", "*.cfg", "");
    song_config_result result;
    bool song_unchanged = true;
    if (!chosen) {
        std::printf("WARNING: could not find config file\n");
    } else if (!stop_flag || interrupted_before) {   // an interrupt while the selector was open abandons the load
        if (FILE* file = std::fopen(chosen, "r")) {
            result = LoadSongConfig(file);
            std::fclose(file);
            song_unchanged = result.songs_loaded == 0 && result.track_sections == 0 && !result.failed;
        } else {
            std::printf("WARNING: could not open config file\n");
        }
    }
    std::fflush(stdout);
    unfreeze(vornu_keyboard_form);
    song_load_running_flag = 0;
    if (result.failed)
        ShowBrokenSong(result.broken_song, result.reason);
    // A cancelled choice, or one that loaded nothing, lets the stopped song play on.
    if (song_unchanged)
        PlayOn(was);
}

static void write_cfg_file(const char* chosen);

void keyboard_write_cfg_callback(FL_OBJECT*, long) {
    // Writing changes nothing the song depends on: a stopped song plays on afterwards.
    const stopped_song was = StopSongForControl();
    write_cfg_file(fl_show_file_selector_to_write("Write Config File", "", "*.cfg", ""));
    PlayOn(was);
}

static void write_cfg_file(const char* chosen) {
    if (!chosen || !CurrentSongName())
        return;
    std::string error;
    switch (WriteSongConfigFile(chosen, &error)) {
    case write_config_status::written:
        break;
    case write_config_status::exists:
        std::printf("Warning: cannot overwrite:\n %s\n", chosen);
        break;
    case write_config_status::failed:
        // Nothing is left behind; the reason goes where the other warnings go.
        std::printf("Warning: cannot write:\n %s\n %s\n", chosen, error.c_str());
        break;
    }
    std::fflush(stdout);
}

void load_ini_callback(FL_OBJECT*, long) {
    const stopped_song was = StopSongForControl();
    // A cancelled choice passes null, which LoadIniFile ignores, and a file that does not
    // open is not read: a song stopped for the selector then plays on. A new patch set
    // waits for the user's Play. A SoundFont bank may be chosen too: it is the patch set
    // "SoundFont=" that bank, and one that cannot be read is not read either.
    const char* chosen = fl_show_file_selector("Open Ini File", "", "*.{ini,sf2}", "");
    std::string problem;
    const bool read = ReadPatchSet(chosen, &problem);
    if (!problem.empty()) {
        std::printf("Warning: cannot read the SoundFont:\n %s\n", problem.c_str());
        std::fflush(stdout);
    }
    if (!read)
        PlayOn(was);
}

void playlist_callback(FL_OBJECT*, long) { kit::reshow(playlist_form, "Play List"); }

void done_file_callback(FL_OBJECT*, long) { fl_hide_form(file_form); }
void done_playlist_callback(FL_OBJECT*, long) { fl_hide_form(playlist_form); }
void done_dirlist_callback(FL_OBJECT*, long) { fl_hide_form(dirlist_form); }

void filter_mid_callback(FL_OBJECT*, long) {
    cur_settings().filter_mid_flag = !cur_settings().filter_mid_flag;
    refill_unless_alone(cur_settings().filter_cfg_flag, cur_settings().filter_all_flag);
}

void filter_cfg_callback(FL_OBJECT*, long) {
    cur_settings().filter_cfg_flag = !cur_settings().filter_cfg_flag;
    refill_unless_alone(cur_settings().filter_mid_flag, cur_settings().filter_all_flag);
}

void filter_all_callback(FL_OBJECT*, long) {
    cur_settings().filter_all_flag = !cur_settings().filter_all_flag;
    refill_unless_alone(cur_settings().filter_mid_flag, cur_settings().filter_cfg_flag);
}

void change_dir_button_callback(FL_OBJECT*, long) {
    kit::reshow(dirlist_form, "Directory List");
    std::snprintf(current_dir_name, sizeof current_dir_name, ".");
    fill_file_browser();
}

void dirlist_browser_callback(FL_OBJECT*, long) {
    int line = fl_get_browser(dirlist_browser);
    if (line < 0)
        line = -line;   // a second click on a line deselects it; it is still the line chosen
    const char* text = fl_get_browser_line(dirlist_browser, line);
    if (!text)
        return;
    if (std::strncmp(text, "D ", 2) == 0)
        text += 2;
    std::snprintf(current_dir_name, sizeof current_dir_name, "%s", text);
    // A failure leaves the working directory as it was; the lists are read again anyway.
    if (chdir(current_dir_name) != 0) {
    }
    fill_file_browser();
}

void select_all_playlist_callback(FL_OBJECT*, long) {
    freeze(playlist_form);
    const int last = fl_get_browser_maxline(playlist_browser);
    for (int i = 1; i <= last; ++i)
        fl_select_browser_line(playlist_browser, i);
    unfreeze(playlist_form);
}

void continuous_playlist_callback(FL_OBJECT*, long) {
    continuous_play_flag = !continuous_play_flag;
}

namespace {

// The play list's lines as the list browser holds them now; a line loads with Play held.
class browser_lines final : public play_list_source {
public:
    int count() const override { return fl_get_browser_maxline(playlist_browser); }
    bool selected(int line) const override { return fl_isselected_browser_line(playlist_browser, line); }
    const char* text(int line) const override { return fl_get_browser_line(playlist_browser, line); }
    void loading(bool running) override { song_load_running_flag = running ? 1 : 0; }
    // On standard output: a message box would hold the list until someone answers it.
    void broken(const std::string& path, const std::string& reason) override { PrintBrokenSong(path, reason); }
};

// Plays the loaded song as a line of the list, with the Play button's steps.
void play_list_song() {
    PrepareToPlay();
    StartSong(playing_kind::play_list);
}

// The selected lines from the next one on, until one gives a song, which plays; after
// the last line another pass with Continuous; else the list ends.
void play_next_line() {
    browser_lines lines;
    if (StepPlayList(lines, continuous_play_flag != 0) > 0)
        play_list_song();
}

}  // namespace

void play_playlist_callback(FL_OBJECT*, long) {
    if (song_load_running_flag)
        return;
    // While any song plays, this list's own included, Play stops it (as every loader
    // does) and starts the list again from its first selected line.
    StopSongForControl();
    if (fl_get_browser_maxline(playlist_browser) == 0)
        return;
    StartPlayList();
    play_next_line();
}

void PlayListSongEnded() {
    if (PlayListRunning())
        play_next_line();
}

void EndPlayList() { StopPlayList(); }

int PlayListLine() { return PlayListPlayingLine(); }

void ResumePlayList(int line) {
    if (song_load_running_flag || SongPlaying())
        return;
    if (ResumePlayListAt(line))
        play_list_song();
}

}  // namespace vornu
