// Callbacks of the main window's controls: Load mid, Play and Stop, the song position
// buttons, the volume dial, the polyphony counter, the channel buttons, the display and
// output switches, Tempo and Exit.
#include "ui/main_controls.h"

#include <cstdlib>
#include <string>

#include "core/settings.h"
#include "core/stop.h"
#include "player/player.h"
#include "player/transport.h"
#include "ui/dialog_kit.h"
#include "ui/dialogs.h"
#include "ui/event_loop.h"
#include "ui/load_song.h"
#include "ui/main_window.h"
#include "ui/playback.h"
#include "ui/qwerty_controls.h"

namespace vornu {

namespace {

// A flip of one of the switches, drawn once.
void flip(int* flag) {
    fl_freeze_form(vornu_keyboard_form);
    *flag = !*flag;
    fl_unfreeze_form(vornu_keyboard_form);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Load mid, Play, Stop.

void keyboard_load_callback(FL_OBJECT*, long) {
    if (ShowHelpInHelpMode(help_load_form, nullptr)) return;
    if (song_load_running_flag) return;
    // A load frees the list a playing song walks: stop first; a choice that loads nothing
    // lets the stopped song play on.
    const stopped_song was = StopSongForControl();

    song_load_running_flag = 1;   // the selector below runs the toolkit's loop
    fl_freeze_form(vornu_keyboard_form);
    const int interrupted_before = stop_flag;
    const char* chosen = fl_show_file_selector("Open Midi File", "", "*.mid", "");
    std::string path, reason;
    bool song_unchanged = true;
    // An interrupt that arrived while the selector was open abandons the load.
    if (chosen && !(stop_flag && !interrupted_before)) {
        path = chosen;
        // A file that does not open leaves the song as it was (its name is kept).
        song_unchanged = !LoadSongFromPath(path.c_str(), {}, &reason) && reason.empty();
    }
    fl_unfreeze_form(vornu_keyboard_form);
    song_load_running_flag = 0;
    if (!reason.empty()) ShowBrokenSong(path, reason);
    if (song_unchanged) PlayOn(was);
}

void PrepareToPlay() {
    fl_freeze_form(vornu_keyboard_form);
    ShowSongSliders(0);
    ShowTwin(keyboard_stop_button, keyboard_stop_button_grayed, 1);
    fl_set_button(keyboard_play_button, 1);
    fl_deactivate_object(keyboard_play_button);

    ReadyNotesForPlay();
    SetAllKeysIdle();
    fl_unfreeze_form(vornu_keyboard_form);
}

void keyboard_play_callback(FL_OBJECT*, long) {
    // Refused while a load waits in its file selector and while a song of the play list
    // plays (while Play's own song plays the button is inactive and cannot call back): the
    // button goes back up.
    if (song_load_running_flag || SongPlaying()) {
        fl_set_button(keyboard_play_button, 0);
        return;
    }
    // Playing ends the computer-keyboard mode first.
    EndQwertyMode();
    PrepareToPlay();
    // The event loop plays the song from here on.
    StartSong(playing_kind::play);
}

void keyboard_stop_callback(FL_OBJECT*, long) { StopSong(); }

// ---------------------------------------------------------------------------------------
// Song position.

void keyboard_set_time_left_callback(FL_OBJECT*, long fast) {
    if (ShowHelpInHelpMode(help_set_time_form, nullptr)) return;
    if (!SongLoaded()) return;   // no song: nothing to move
    ShowPlayingTime(StepPositionBack(fast != 0));
}

void keyboard_set_time_right_callback(FL_OBJECT*, long fast) {
    if (ShowHelpInHelpMode(help_set_time_form, nullptr)) return;
    if (!SongLoaded()) return;
    ShowPlayingTime(StepPositionForward(fast != 0));
}

// ---------------------------------------------------------------------------------------
// Value controls.

void keyboard_volume_callback(FL_OBJECT*, long) {
    const float value = fl_get_dial_value(keyboard_volume_dial_on);
    for (float& v : cur_settings().channel_volume) v = value;
}

void keyboard_max_polyphony_callback(FL_OBJECT*, long) {
    if (ShowHelpInHelpMode(help_max_polyphony_form, nullptr)) return;
    SetPolyphonyLimit(static_cast<int>(fl_get_counter_value(keyboard_max_polyphony_counter_on)));
}

void keyboard_tempo_callback(FL_OBJECT*, long) {
    if (ShowHelpInHelpMode(help_tempo_form, nullptr)) return;
    kit::reshow(tempo_adjust_form, "Tempo");
}

// ---------------------------------------------------------------------------------------
// Switches.

void keyboard_channel_callback(FL_OBJECT* obj, long channel) {
    if (ShowHelpInHelpMode(help_track_form, obj)) return;
    if (channel < 1 || channel > 16) return;
    flip(&cur_settings().keyboard_play_flags[channel - 1]);
}

void keyboard_sync_callback(FL_OBJECT* obj, long) {
    if (ShowHelpInHelpMode(help_sync_form, obj)) return;
    flip(&cur_settings().keyboard_sync_flag);
}

void keyboard_mute_callback(FL_OBJECT*, long) { flip(&cur_settings().keyboard_mute_flag); }

void keyboard_filter_callback(FL_OBJECT* obj, long) {
    if (ShowHelpInHelpMode(help_filter_form, obj)) return;
    flip(&cur_settings().keyboard_filter_flag);
}

void keyboard_trace_callback(FL_OBJECT* obj, long) {
    if (ShowHelpInHelpMode(help_trace_form, obj)) return;
    flip(&cur_settings().keyboard_trace_flag);
}

void keyboard_stereo_callback(FL_OBJECT* obj, long) {
    if (ShowHelpInHelpMode(help_stereo_form, obj)) return;
    flip(&cur_settings().keyboard_stereo_flag);
    // The port opens again at once with the new channel count, whether a song plays or
    // not; the next song opens its own anyway.
    ReopenSongPort();
}

void keyboard_on_callback(FL_OBJECT* obj, long) {
    if (ShowHelpInHelpMode(help_on_form, obj)) return;
    fl_freeze_form(vornu_keyboard_form);
    cur_settings().keyboard_on_flag = !cur_settings().keyboard_on_flag;
    ShowOnLook(cur_settings().keyboard_on_flag);
    fl_unfreeze_form(vornu_keyboard_form);
}

// ---------------------------------------------------------------------------------------

// Exit ends the process at once, without stopping a playing song first.
void keyboard_exit_callback(FL_OBJECT*, long) {
    CloseQwertyModeForExit();
    fl_hide_form(vornu_keyboard_form);
    std::exit(0);
}

}  // namespace vornu
