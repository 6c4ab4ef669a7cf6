// Callbacks of the main window's controls: Load mid, Play and Stop, the song position
// buttons, the volume dial, the polyphony counter, the channel buttons, the display and
// output switches, Tempo and Exit.
#include "ui/main_controls.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/settings.h"
#include "core/stop.h"
#include "song/event_list.h"
#include "song/tables.h"
#include "synth/audio_out.h"
#include "synth/mixer.h"
#include "ui/dialog_kit.h"
#include "ui/dialogs.h"
#include "ui/event_loop.h"
#include "ui/load_song.h"
#include "ui/main_window.h"
#include "ui/playback.h"
#include "ui/qwerty_controls.h"

namespace vornu {

namespace {

// Every note back to its state after instrument loading: the mixer moved the positions
// and loop counts of the notes it played. With stop_at, the restore ends after the first
// note that starts at that step.
void restore_notes(const unsigned* stop_at) {
    for (m_event* e = FirstMEvent(); e; e = e->next) {
        e->position = e->saved_position;
        e->looping = e->saved_looping;
        e->loop_count = e->saved_loop_count;
        if (stop_at && e->scaled_start == *stop_at) break;
    }
}

// Moves the position to the first note that starts at or after `target`; with no such
// note the position stays. The next pitch-wheel message is the first one due at or after
// the new position, and the playing time shows it.
void seek_to(unsigned target) {
    for (m_event* e = FirstMEvent(); e; e = e->next) {
        if (e->scaled_start >= target) {
            cur_mixer().cur_sample_index = e->scaled_start;
            cur_mixer().cur_event_ptr = e;
            break;
        }
    }
    if (cur_events().control_messages) {
        for (int i = 0; i < cur_events().num_control_messages; i++) {
            if (cur_events().control_messages[i].scaled_position >= 0 &&
                static_cast<unsigned>(cur_events().control_messages[i].scaled_position) >= cur_mixer().cur_sample_index) {
                cur_mixer().cur_control_message_index = i;
                break;
            }
        }
    }
    ShowPlayingTime(cur_mixer().cur_sample_index);
}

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

    if (cur_settings().back_tracking_flag) {
        cur_settings().back_tracking_flag = 0;
        restore_notes(nullptr);
    }
    SetAllKeysIdle();
    cur_settings().back_tracking_flag = 1;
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
    if (!FirstMEvent()) return;   // no song: nothing to move
    // R steps are two seconds; positions are unsigned.
    const unsigned r = static_cast<unsigned>(cur_settings().sample_rate);
    const unsigned before = cur_mixer().cur_sample_index;
    uint64_t target = before;
    if (fast) {
        if (target > 5ull * r) target -= 5ull * r;
        if (target <= 6ull * r) target = 0;
    } else {
        if (target > 2ull * r) target -= r;
        if (target <= 2ull * r) target = 0;
    }
    // Notes already played go back to their loaded state, up to the one starting where
    // the position stood.
    cur_settings().back_tracking_flag = 0;
    restore_notes(&before);
    seek_to(static_cast<unsigned>(target));
}

void keyboard_set_time_right_callback(FL_OBJECT*, long fast) {
    if (ShowHelpInHelpMode(help_set_time_form, nullptr)) return;
    if (!FirstMEvent()) return;
    const uint64_t r = static_cast<unsigned>(cur_settings().sample_rate);
    uint64_t target = static_cast<uint64_t>(cur_mixer().cur_sample_index) + (fast ? 5 * r : r);
    // The last note's start is as far as the position goes, so it always lands on a note.
    if (target > cur_events().max_sample_index) target = cur_events().max_sample_index;
    seek_to(static_cast<unsigned>(target));
}

void MovePositionTo(unsigned target) { seek_to(target); }

unsigned HeardPosition() {
    const int channels = cur_output().audio_port ? ALgetchannels(cur_output().audio_port) : (cur_settings().keyboard_stereo_flag ? 2 : 1);
    // Two samples per step and channel.
    const long unheard_samples = ALgetfilled(cur_output().audio_port) + MixerStagedSamples(nullptr);
    const uint64_t unheard_steps = static_cast<uint64_t>(unheard_samples) / (2u * static_cast<unsigned>(channels));
    return unheard_steps >= cur_mixer().cur_sample_index ? 0u : cur_mixer().cur_sample_index - static_cast<unsigned>(unheard_steps);
}

void StepBackToHeardPosition() {
    // At a song's end the position is back at the start already, and nothing is unheard.
    if (!FirstMEvent() || cur_mixer().cur_sample_index == 0) return;
    const unsigned heard = HeardPosition();
    if (heard == cur_mixer().cur_sample_index) return;
    const unsigned before = cur_mixer().cur_sample_index;
    cur_settings().back_tracking_flag = 0;
    restore_notes(&before);
    seek_to(heard);
}

// ---------------------------------------------------------------------------------------
// Value controls.

void keyboard_volume_callback(FL_OBJECT*, long) {
    const float value = fl_get_dial_value(keyboard_volume_dial_on);
    for (float& v : cur_settings().channel_volume) v = value;
}

void keyboard_max_polyphony_callback(FL_OBJECT*, long) {
    if (ShowHelpInHelpMode(help_max_polyphony_form, nullptr)) return;
    // The mixer empties the slots above the new count and keeps its voice count and slot
    // cursor in line, so a song still ends.
    SetMaxPolyphony(static_cast<int>(fl_get_counter_value(keyboard_max_polyphony_counter_on)));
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
    // not (a port that cannot open says so now); the next song opens its own anyway.
    CloseAudio();
    InitAudio();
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
