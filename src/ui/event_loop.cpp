// The event loop and what it does on a signal, and the window's looks: the idle look
// after playback and the look with no song loaded.
#include "ui/event_loop.h"

#include <cstdlib>
#include <initializer_list>

#include "core/settings.h"
#include "core/stop.h"
#include "player/transport.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/main_window.h"
#include "ui/playback.h"
#include "ui/qwerty_controls.h"

namespace vornu {

void ShowSongSliders(int usable) {
    ShowTwin(tempo_slider, tempo_slider_grayed, usable);
    ShowTwin(tempo_text, tempo_text_grayed, usable);
    ShowTwin(transpose_slider, transpose_slider_grayed, usable);
    ShowTwin(transpose_text, transpose_text_grayed, usable);
    ShowTwin(channel_transpose_slider, channel_transpose_slider_grayed, usable);
}

void RestoreIdleControls() {
    fl_freeze_form(vornu_keyboard_form);
    ShowSongSliders(1);
    ShowTwin(keyboard_load_button, keyboard_load_button_grayed, 1);
    ShowTwin(keyboard_load_cfg_button, keyboard_load_cfg_button_grayed, 1);
    fl_set_button(keyboard_play_button, 0);
    ShowTwin(keyboard_stop_button, keyboard_stop_button_grayed, 0);
    fl_unfreeze_form(vornu_keyboard_form);
    fl_activate_object(keyboard_play_button);
}

void ActOnSignals() {
    if (end_flag) EndAfterSignal();
    if (!stop_flag) return;
    ClearStop();
    if (SongPlaying()) {
        StopSong();
    } else {
        // Idle: the port (Stereo opens it) and the raw file close, and the controls show
        // their idle look, as after a stop.
        CloseSongOutputs();
        RestoreIdleControls();
    }
    EndQwertyMode();
}

void EndAfterSignal() {
    // SIGTERM or SIGHUP: the raw file keeps the whole blocks written so far.
    CloseAllOutputs();
    fl_hide_form(vornu_keyboard_form);
    std::exit(0);
}

void RunEventLoop() {
    for (;;) {
        // The signals' wake-up pipe ends the wait at once; without it a signal is looked
        // for ten times a second.
        if (stop_wakeup_fd() >= 0)
            fl_do_forms();
        else
            fl_wait_forms(0.1);
        AfterEachWait();
    }
}

void AfterEachWait() {
    ActOnSignals();
    ReleaseLostQwertyKeys();
}

namespace {
// The displays that need a song (dial, volume digits, times) show their _off looks, with
// no time on them.
void show_song_displays_off() {
    ShowTwin(keyboard_zero_on, keyboard_zero_off, 0);
    ShowTwin(keyboard_nine_on, keyboard_nine_off, 0);
    ShowTwin(keyboard_volume_dial_on, keyboard_volume_dial_off, 0);
    ShowTwin(keyboard_total_time_on, keyboard_total_time_off, 0);
    ShowTwin(keyboard_playing_time_on, keyboard_playing_time_off, 0);
    ShowTwin(keyboard_total_time_text_on, keyboard_total_time_text_off, 0);
    ShowTwin(keyboard_playing_time_text_on, keyboard_playing_time_text_off, 0);
    ShowTwin(keyboard_min_sec1_on, keyboard_min_sec1_off, 0);
    ShowTwin(keyboard_min_sec2_on, keyboard_min_sec2_off, 0);
    for (FL_OBJECT* t : {keyboard_total_time_on, keyboard_total_time_off, keyboard_playing_time_on,
                         keyboard_playing_time_off})
        fl_set_object_label(t, "00: 00");
}
}  // namespace

void ShowNoSongLook() {
    fl_freeze_form(vornu_keyboard_form);
    ShowTwin(keyboard_play_button, keyboard_play_button_grayed, 0);
    ShowTwin(keyboard_info_button, keyboard_info_button_grayed, 0);
    ShowTwin(keyboard_tempo_button, keyboard_tempo_button_grayed, 0);
    ShowTwin(keyboard_transpose_button, keyboard_transpose_button_grayed, 0);
    fl_deactivate_object(keyboard_set_time_left);
    for (int i = 0; i < 16; i++) ShowTwin(keyboard_map_button[i], keyboard_map_button_grayed[i], 0);
    // The grayed dial shows the volume the channels have.
    fl_set_dial_value(keyboard_volume_dial_off, fl_get_dial_value(keyboard_volume_dial_on));
    show_song_displays_off();
    SetAllKeysIdle();
    fl_unfreeze_form(vornu_keyboard_form);
}

void SetUpNoSongLook() {
    fl_freeze_form(vornu_keyboard_form);

    // The computer keyboard's letter rows show only while it plays.
    for (int s = 0; s < 4; s++) {
        fl_hide_object(qwerty_synth_black_letters[s]);
        fl_hide_object(qwerty_synth_white_letters[s]);
    }
    fl_set_button(filter_mid_button, cur_settings().filter_mid_flag);
    fl_set_button(filter_cfg_button, cur_settings().filter_cfg_flag);
    fl_set_button(filter_all_button, cur_settings().filter_all_flag);

    // Transport: what needs a song is grayed and insensitive.
    ShowTwin(keyboard_file_button, keyboard_file_button_grayed, 1);
    ShowTwin(keyboard_load_button, keyboard_load_button_grayed, 1);
    ShowTwin(keyboard_load_cfg_button, keyboard_load_cfg_button_grayed, 1);
    ShowTwin(keyboard_play_button, keyboard_play_button_grayed, 0);
    ShowTwin(keyboard_stop_button, keyboard_stop_button_grayed, 0);
    ShowTwin(keyboard_info_button, keyboard_info_button_grayed, 0);
    ShowTwin(keyboard_tempo_button, keyboard_tempo_button_grayed, 0);
    ShowTwin(keyboard_transpose_button, keyboard_transpose_button_grayed, 0);
    for (FL_OBJECT* twin : {keyboard_play_button_grayed, tempo_slider_grayed, channel_transpose_slider_grayed,
                            transpose_slider_grayed, keyboard_load_button_grayed, keyboard_load_cfg_button_grayed,
                            keyboard_stop_button_grayed, keyboard_info_button_grayed,
                            keyboard_transpose_button_grayed, keyboard_tempo_button_grayed})
        fl_deactivate_object(twin);
    // No song plays, so the sliders and their captions show their active twins.
    ShowSongSliders(1);

    // Value controls.
    for (FL_OBJECT* s : {tempo_slider, tempo_slider_grayed}) {
        fl_set_slider_bounds(s, 0.25f, 4.0f);
        fl_set_slider_step(s, 0.05f);
        fl_set_slider_precision(s, 2);
        fl_set_slider_value(s, 1.0f);
    }
    fl_set_slider_bounds(channel_finetune_slider, -1.0f, 1.0f);
    fl_set_slider_step(channel_finetune_slider, 0.001f);
    fl_set_slider_precision(channel_finetune_slider, 4);
    fl_set_slider_value(channel_finetune_slider, 0.0f);
    for (FL_OBJECT* s : {channel_transpose_slider, transpose_slider, transpose_slider_grayed}) {
        fl_set_slider_bounds(s, -60.0f, 60.0f);
        fl_set_slider_step(s, 1.0f);
        fl_set_slider_precision(s, 0);
        fl_set_slider_value(s, 0.0f);
    }
    fl_set_slider_bounds(channel_transpose_slider_grayed, -60.0f, 60.0f);
    fl_set_slider_precision(channel_transpose_slider_grayed, 0);
    fl_set_slider_value(channel_transpose_slider_grayed, 0.0f);
    fl_set_dial_value(keyboard_volume_dial_on, 0.5f);
    fl_set_dial_value(keyboard_volume_dial_off, 0.5f);
    fl_set_counter_bounds(keyboard_max_polyphony_counter_on, 1.0f, 16.0f);
    fl_set_counter_step(keyboard_max_polyphony_counter_on, 1.0f, 1.0f);
    fl_set_counter_precision(keyboard_max_polyphony_counter_on, 0);
    fl_set_counter_value(keyboard_max_polyphony_counter_on, 8.0f);
    fl_set_counter_value(keyboard_max_polyphony_counter_off, 8.0f);
    fl_deactivate_object(keyboard_volume_dial_off);
    fl_deactivate_object(keyboard_max_polyphony_counter_off);
    fl_activate_object(keyboard_set_time_right);
    fl_deactivate_object(keyboard_set_time_left);

    // The keyboard only displays; its idle white is the first key's colour.
    for (FL_OBJECT* k : key) fl_deactivate_object(k);
    for (FL_OBJECT* k : ik) fl_deactivate_object(k);
    cur_settings().white_key_bkg = fl_get_object_col1(key[0]);

    // Every channel shows on the keyboard, in the colour of its number.
    for (int i = 0; i < 16; i++) {
        fl_set_button(keyboard_channel_button[i], 1);
        cur_settings().channel_colors[i] = fl_get_object_lcol(keyboard_channel_button[i]);
        fl_deactivate_object(keyboard_map_button_grayed[i]);
        ShowTwin(keyboard_map_button[i], keyboard_map_button_grayed[i], 0);
        cur_settings().channel_volume[i] = 0.5f;
        cur_settings().channel_reverb_flags[i] = 0;
    }

    // Displays that need a song show their _off looks; the name, its lines and the channel
    // strip follow the On switch.
    show_song_displays_off();
    ShowTwin(keyboard_max_polyphony_counter_on, keyboard_max_polyphony_counter_off, 1);
    ShowOnLook(cur_settings().keyboard_on_flag);

    // Switches show their settings (Stereo too: the preferences may have set it).
    fl_set_button(keyboard_mute_button, cur_settings().keyboard_mute_flag);
    fl_set_button(keyboard_sync_button, cur_settings().keyboard_sync_flag);
    fl_set_button(keyboard_filter_button, cur_settings().keyboard_filter_flag);
    fl_set_button(keyboard_trace_button, cur_settings().keyboard_trace_flag);
    fl_set_button(keyboard_on_button, cur_settings().keyboard_on_flag);
    fl_set_button(keyboard_stereo_button, cur_settings().keyboard_stereo_flag);
    fl_set_button(ch10_drums_button, cur_settings().ch10_drums_flag);
    fl_set_button(humanize_toggle_button, cur_settings().humanize_flag);
    fl_set_button(master_reverb_button, cur_settings().master_reverb_flag);
    fl_set_button(spatialize_toggle_button, cur_settings().spatialize_flag);
    fl_set_button(keyboard_play_button, 0);
    fl_set_button(keyboard_play_button_grayed, 0);

    fl_unfreeze_form(vornu_keyboard_form);
}

}  // namespace vornu
