// The window's hooks of the song load sequence, the song-loaded look, and the messages
// about songs that could not be read.
#include "ui/load_song.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/hooks.h"
#include "core/settings.h"
#include "ui/desktop.h"
#include "ui/dialogs.h"
#include "ui/event_loop.h"
#include "ui/main_window.h"

namespace vornu {

int song_load_running_flag = 0;

namespace {

// Every channel's Map button goes back to its grayed twin and its settings to their
// state for a new song (the volume stays); the reader shows the Map buttons of the
// channels that have note-ons again.
void reset_channels() {
    fl_freeze_form(vornu_keyboard_form);
    fl_freeze_form(channel_map_form);
    for (int ch = 0; ch < 16; ch++) {
        fl_hide_object(keyboard_map_button[ch]);
        fl_show_object(keyboard_map_button_grayed[ch]);
    }
    fl_unfreeze_form(vornu_keyboard_form);
    fl_unfreeze_form(channel_map_form);
}

// A new song plays at its own speed and pitch: the sliders and their twins show it.
void show_tempo_and_transpose() {
    fl_set_slider_value(tempo_slider_grayed, 1.0f);
    fl_set_slider_value(tempo_slider, 1.0f);
    fl_set_slider_value(transpose_slider, 0.0f);
    fl_set_slider_value(transpose_slider_grayed, 0.0f);
}

}  // namespace

void ShowSongTotalTime() {
    // Two seconds per sample_rate steps, the division first; tempo is 1 after a load.
    ShowTotalTime(SongLength());
}

void ShowSongLoadedLook() {
    fl_freeze_form(vornu_keyboard_form);
    ShowTwin(keyboard_zero_on, keyboard_zero_off, 1);
    ShowTwin(keyboard_nine_on, keyboard_nine_off, 1);
    ShowTwin(keyboard_volume_dial_on, keyboard_volume_dial_off, 1);
    ShowTwin(keyboard_total_time_on, keyboard_total_time_off, 1);
    ShowTwin(keyboard_playing_time_on, keyboard_playing_time_off, 1);
    ShowTwin(keyboard_total_time_text_on, keyboard_total_time_text_off, 1);
    ShowTwin(keyboard_playing_time_text_on, keyboard_playing_time_text_off, 1);
    ShowTwin(keyboard_min_sec1_on, keyboard_min_sec1_off, 1);
    ShowTwin(keyboard_min_sec2_on, keyboard_min_sec2_off, 1);
    // Loads never run while a song plays, so the sliders are the usable twins.
    ShowSongSliders(1);
    ShowTwin(keyboard_play_button, keyboard_play_button_grayed, 1);
    ShowTwin(keyboard_tempo_button, keyboard_tempo_button_grayed, 1);
    ShowTwin(keyboard_transpose_button, keyboard_transpose_button_grayed, 1);
    ShowTwin(keyboard_info_button, keyboard_info_button_grayed, 1);
    fl_activate_object(keyboard_set_time_right);
    fl_activate_object(keyboard_set_time_left);
    // The load showed every channel on the keyboard again; the buttons say so.
    for (int ch = 0; ch < 16; ch++) fl_set_button(keyboard_channel_button[ch], cur_settings().keyboard_play_flags[ch]);
    // The position is back at the start of the new song, and none of its notes sounds yet.
    ShowPlayingTime(SongPosition());
    SetAllKeysIdle();
    fl_unfreeze_form(vornu_keyboard_form);
}

namespace {

// The lines of the first thing the engine gave up on during the load under way: a broken
// file's read error, or no memory for part of the song.
struct reported_failure {
    bool kept = false;
    std::string title, text, third;
};
reported_failure reported;

void keep_failure(const char* title, const char* text, const char* third) {
    if (reported.kept) return;
    reported = {true, title ? title : "", text ? text : "", third ? third : ""};
}

void load_starts() {
    song_load_running_flag++;
    reported = {};
    reset_channels();
    fl_show_form(loading_file_form, FORM_PLACE_MOUSE, FORM_FULLBORDER, "WAIT...");
}

void load_ends(int loaded) {
    if (song_load_running_flag > 0) song_load_running_flag--;
    if (!loaded) {
        // The read freed the song before this one and none took its place.
        fl_hide_form(loading_file_form);
        ShowNoSongLook();
        ShowNoSongOnDesktop();
        if (channel_map_shown_flag) RefreshChannelMap();
        return;
    }
    show_tempo_and_transpose();
    fl_hide_form(loading_file_form);
    ShowSongLoadedLook();
    ShowLoadedSongOnDesktop();

    if (channel_map_shown_flag) {
        fl_hide_form(channel_map_form);
        fl_show_form(channel_map_form, FORM_PLACE_MOUSE, FORM_FULLBORDER, "Map Channels");
    }
    ShowSongTotalTime();
    // The song loaded without something that could not be stored: say what.
    if (reported.kept) {
        fl_show_message(reported.title.c_str(), reported.text.c_str(), reported.third.c_str());
        reported = {};
    }
}

std::string base_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A track section may have made a channel percussion: an open channel map shows it.
void tracks_configured() {
    if (channel_map_shown_flag) RefreshChannelMap();
}

}  // namespace

void ShowBrokenSong(const std::string& path, const std::string& reason) {
    // The read error's own lines, as the reader reported them.
    const std::string title = reported.kept ? reported.title : "Error";
    const std::string text = reported.kept ? reported.text : "Error while reading midi file";
    const std::string third = reported.kept ? reported.third : " ";
    reported = {};
    const std::string file_line = base_name(path) + ": " + reason;
    fl_show_message(title.c_str(), text.c_str(), third.c_str(), file_line.c_str());
}

int LoadNamedSong(const std::string& path) {
    song_load_running_flag = 1;
    fl_freeze_form(vornu_keyboard_form);
    std::string reason;
    const int loaded = LoadSongFromPath(path.c_str(), {}, &reason);
    fl_unfreeze_form(vornu_keyboard_form);
    song_load_running_flag = 0;
    if (!loaded && reason.empty())
        std::fprintf(stderr, "vornu: cannot open %s\n", path.c_str());
    else if (!loaded)
        ShowBrokenSong(path, reason);
    return loaded;
}

void PrintBrokenSong(const std::string& path, const std::string& reason) {
    reported = {};
    std::printf("Error while reading midi file %s: %s\n", path.c_str(), reason.c_str());
    std::fflush(stdout);
}

void InstallLoadSongHooks() {
    cur_hooks().fatal = keep_failure;
    cur_hooks().song_load_starts = load_starts;
    cur_hooks().song_load_ends = load_ends;
    cur_hooks().tracks_configured = tracks_configured;
}

}  // namespace vornu
