// The file panel (configuration and patch-set files, the door to the play list), the play
// list of the working directory's songs, the directory list that changes the working
// directory, and the "WAIT..." form shown while a song loads.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/settings.h"
#include "instruments/instruments.h"
#include "song/event_list.h"
#include "song/tables.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/selector_rule.h"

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

void add_background(float w, float h) {
    FL_OBJECT* obj = fl_add_box(FORM_UP_BOX, 0, 0, w, h, "");
    fl_set_object_color(obj, 35, 47);
}

void add_title(float y, float w, const char* label) {
    FL_OBJECT* obj = fl_add_text(FORM_NORMAL_TEXT, 5, y, w - 10, 22, label);
    fl_set_object_lcol(obj, FORM_YELLOW);
    fl_set_object_lsize(obj, 12);
    fl_set_object_lstyle(obj, FORM_BOLD_STYLE);
    fl_set_object_align(obj, FORM_ALIGN_CENTER);
}

FL_OBJECT* add_button(int type, float x, float y, float w, float h, const char* label,
                      FL_CALLBACKPTR callback, int col2 = 58) {
    FL_OBJECT* obj = fl_add_button(type, x, y, w, h, label);
    fl_set_object_color(obj, 47, col2);
    fl_set_object_lsize(obj, 10);
    if (callback)
        fl_set_call_back(obj, callback, 0);
    return obj;
}

void freeze(FL_FORM* form) {
    if (form)
        fl_freeze_form(form);
}
void unfreeze(FL_FORM* form) {
    if (form)
        fl_unfreeze_form(form);
}

void reshow(FL_FORM* form, const char* title) {
    fl_hide_form(form);
    fl_show_form(form, FORM_PLACE_MOUSE, FORM_FULLBORDER, title);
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
    file_form = fl_bgn_form(FORM_NO_BOX, 130, 205);
    add_background(130, 205);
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
    loading_file_form = fl_bgn_form(FORM_NO_BOX, 235, 80);
    add_background(235, 80);
    FL_OBJECT* obj = fl_add_box(FORM_FRAME_BOX, 10, 10, 215, 60, "Loading File...");
    fl_set_object_color(obj, 35, 47);
    fl_set_object_lcol(obj, FORM_YELLOW);
    fl_set_object_lsize(obj, 20);
    fl_set_object_lstyle(obj, FORM_ITALIC_STYLE);
    fl_end_form();
}

void create_form_playlist_form() {
    playlist_form = fl_bgn_form(FORM_NO_BOX, 385, 530);
    add_background(385, 530);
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
    fl_set_button(filter_cfg_button, filter_cfg_flag);
    fl_set_button(filter_mid_button, filter_mid_flag);
    fl_set_button(filter_all_button, filter_all_flag);
    fl_end_form();
}

void create_form_dirlist_form() {
    dirlist_form = fl_bgn_form(FORM_NO_BOX, 160, 265);
    add_background(160, 265);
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
        if (filter_mid_flag && ends_with(name, "mid"))
            fl_add_browser_line(playlist_browser, name);
        if (filter_cfg_flag && ends_with(name, "cfg"))
            fl_add_browser_line(playlist_browser, name);
        if (filter_all_flag)
            fl_add_browser_line(playlist_browser, name);
    }
    free_entries(entries, n);
    unfreeze(playlist_form);
    unfreeze(dirlist_form);
}

void keyboard_file_callback(FL_OBJECT*, long) {
    freeze(vornu_keyboard_form);
    reshow(file_form, "File");
    unfreeze(vornu_keyboard_form);
}

void keyboard_load_cfg_callback(FL_OBJECT*, long) {
    if (ShowHelpInHelpMode(help_load_cfg_form, nullptr))
        return;
    // TODO(load cfg): reading a configuration file loads the song its "M" record names
    // with LoadSongFromOpenFile(file, path, 1) and applies its "T" records with
    // ConfigureTracks, which the player does not have yet (vornu-render has a reader of
    // its own). Like every loader it must go through DeferLoadWhilePlaying first, since a
    // load frees the list the mixer reads.
}

static void write_cfg_file(const char* chosen);

void keyboard_write_cfg_callback(FL_OBJECT* obj, long arg) {
    // Writing changes nothing the song depends on: a stopped song plays on afterwards.
    if (DeferSelectorWhilePlaying(keyboard_write_cfg_callback, obj, arg))
        return;
    write_cfg_file(fl_show_file_selector("Write Config File", "", "*.cfg", ""));
    PlayOnAfterSelector(true);
}

static void write_cfg_file(const char* chosen) {
    if (!chosen || !current_midi_file_name)
        return;
    // An existing file is never replaced: create it exclusively.
    const int fd = open(chosen, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            std::printf("Warning: cannot overwrite:\n %s\n", chosen);
        return;
    }
    FILE* out = fdopen(fd, "w");
    if (!out) {
        close(fd);
        return;
    }
    std::fprintf(out, "M\n%s\nT\n%d\n", current_midi_file_name, cur_track);
    if (m_event* first = FirstMEvent()) {
        // Per track the program of its first note, -1 for percussion, 0 without notes.
        for (int track = 0; track < cur_track; ++track) {
            m_event* e = first;
            while (e && e->track != track)
                e = e->next;
            if (!e)
                std::fprintf(out, "%d  0\n", track + 1);
            else if (e->percussion)
                std::fprintf(out, "%d  -1\n", track + 1);
            else
                std::fprintf(out, "%d  %d\n", track + 1, e->program);
        }
    }
    std::fclose(out);
}

void load_ini_callback(FL_OBJECT* obj, long arg) {
    if (DeferSelectorWhilePlaying(load_ini_callback, obj, arg))
        return;
    // A cancelled choice passes null, which LoadIniFile ignores; a song stopped for the
    // selector then plays on. A new patch set waits for the user's Play.
    const char* chosen = fl_show_file_selector("Open Ini File", "", "*.ini", "");
    LoadIniFile(chosen);
    PlayOnAfterSelector(chosen == nullptr);
}

void playlist_callback(FL_OBJECT*, long) { reshow(playlist_form, "Play List"); }

void done_file_callback(FL_OBJECT*, long) { fl_hide_form(file_form); }
void done_playlist_callback(FL_OBJECT*, long) { fl_hide_form(playlist_form); }
void done_dirlist_callback(FL_OBJECT*, long) { fl_hide_form(dirlist_form); }

void filter_mid_callback(FL_OBJECT*, long) {
    filter_mid_flag = !filter_mid_flag;
    refill_unless_alone(filter_cfg_flag, filter_all_flag);
}

void filter_cfg_callback(FL_OBJECT*, long) {
    filter_cfg_flag = !filter_cfg_flag;
    refill_unless_alone(filter_mid_flag, filter_all_flag);
}

void filter_all_callback(FL_OBJECT*, long) {
    filter_all_flag = !filter_all_flag;
    refill_unless_alone(filter_mid_flag, filter_cfg_flag);
}

void change_dir_button_callback(FL_OBJECT*, long) {
    reshow(dirlist_form, "Directory List");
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

void play_playlist_callback(FL_OBJECT*, long) {
    if (fl_get_browser_maxline(playlist_browser) == 0)
        return;
    // TODO(play list): each selected line is loaded with LoadSongFromOpenFile (or, for a
    // "cfg" line, read as Load cfg does) and played with PlayMEvents(1). The driver must
    // go through DeferLoadWhilePlaying first, leave its loop as soon as stop_flag is set,
    // and end after a pass that played nothing.
}

}  // namespace vornu
