// Global and per-channel settings with their values at program start.
#include "core/settings.h"

namespace vornu {

int sample_rate;
float tempo;
int transpose;
float volume;
int max_polyphony;
int humanize_flag;
int ch10_drums_flag;
int master_reverb_flag;
int spatialize_flag;
int spatialize_left_delay;
int spatialize_right_delay;
int keyboard_stereo_flag;
int keyboard_sync_flag;
int keyboard_mute_flag;
int keyboard_filter_flag;
int keyboard_trace_flag;
int keyboard_on_flag;
int filter_mid_flag;
int filter_cfg_flag;
int filter_all_flag;
int output_raw_flag;
int qwerty_play_flag;
int current_qwerty_play_section;
int back_tracking_flag;
int white_key_bkg;
int channel_colors[16];

float channel_volume[16];
float channel_pan[16];
float channel_transpose[16];
float channel_finetune[16];
int percussion_flags[16];
int lock_pan_flags[16];
int channel_play_flags[16];
int keyboard_play_flags[16];
int channel_reverb_flags[16];

void reset_settings() {
    sample_rate = 44100;
    tempo = 1.0f;
    transpose = 0;
    volume = 0.5f;
    max_polyphony = 8;
    humanize_flag = 0;
    ch10_drums_flag = 1;
    master_reverb_flag = 0;
    spatialize_flag = 0;
    spatialize_left_delay = 1;
    spatialize_right_delay = 50;
    keyboard_stereo_flag = 0;
    keyboard_sync_flag = 0;
    keyboard_mute_flag = 0;
    keyboard_filter_flag = 0;
    keyboard_trace_flag = 0;
    keyboard_on_flag = 0;
    filter_mid_flag = 1;
    filter_cfg_flag = 1;
    filter_all_flag = 0;
    output_raw_flag = 0;
    qwerty_play_flag = 0;
    current_qwerty_play_section = 1;
    back_tracking_flag = 0;
    white_key_bkg = 51;
    for (int i = 0; i < 16; i++) {
        // Start-up records the real colours from the window's channel buttons; these
        // stand in where there is no window.
        channel_colors[i] = DEFAULT_CHANNEL_COLORS[i];
        channel_volume[i] = 0.5f;
        channel_pan[i] = 0.0f;
        channel_transpose[i] = 0.0f;
        channel_finetune[i] = 0.0f;
        percussion_flags[i] = 0;
        lock_pan_flags[i] = 0;
        channel_play_flags[i] = 0;
        keyboard_play_flags[i] = 0;
        channel_reverb_flags[i] = 0;
    }
}

void ResetChannelsForSongLoad() {
    for (int i = 0; i < 16; i++) {
        percussion_flags[i] = 0;
        channel_transpose[i] = 0.0f;
        channel_pan[i] = (i % 2 == 0) ? 0.3f : 0.7f;
        channel_play_flags[i] = 1;
        keyboard_play_flags[i] = 1;
        channel_finetune[i] = 0.0f;
        lock_pan_flags[i] = 0;
        channel_reverb_flags[i] = 0;
    }
}

namespace {
// The settings hold their start values before main runs.
struct InitSettings {
    InitSettings() { reset_settings(); }
} init_settings;
}  // namespace

}  // namespace vornu
