// Global and per-channel settings of the player.
#pragma once
#include "core/engine_parts.h"

namespace vornu {

// The output rates the player offers, fastest first (the order of the rate buttons).
constexpr int SAMPLE_RATES[6] = {44100, 32000, 22050, 16000, 11025, 8000};

// Colours of the channel buttons' labels, which are also the colours their notes light.
constexpr int DEFAULT_CHANNEL_COLORS[16] = {58, 1, 4, 3, 100, 180, 174, 13, 10, 42, 45, 55, 55, 55, 55, 55};

// The settings of one engine. A fresh engine holds the start values.
struct settings_state {
    // Global values.
    int sample_rate = 44100;          // output rate in Hz, one of SAMPLE_RATES
    float tempo = 1.0f;              // 1 / tempo-slider value; a larger value plays slower
    int transpose = 0;            // semitones, -60..60
    float volume = 0.5f;             // gain of every voice of the computer-keyboard synthesizer
    int max_polyphony = 8;        // voices the mixer sounds at once, 1..16
    int humanize_flag = 0;
    int ch10_drums_flag = 1;
    int master_reverb_flag = 0;
    int spatialize_flag = 0;
    int spatialize_left_delay = 1;
    int spatialize_right_delay = 50;
    int keyboard_stereo_flag = 0;
    int keyboard_sync_flag = 0;
    int keyboard_mute_flag = 0;
    int keyboard_filter_flag = 0;
    int keyboard_trace_flag = 0;
    int keyboard_on_flag = 0;
    int filter_mid_flag = 1;
    int filter_cfg_flag = 1;
    int filter_all_flag = 0;
    int output_raw_flag = 0;
    int qwerty_play_flag = 0;
    int current_qwerty_play_section = 1;
    int back_tracking_flag = 0;
    int white_key_bkg = 51;        // idle colour of a white key
    // Colour in which each channel lights the keys. Start-up records the real colours from
    // the window's channel buttons; these stand in where there is no window.
    int channel_colors[16] = {58, 1, 4, 3, 100, 180, 174, 13, 10, 42, 45, 55, 55, 55, 55, 55};

    // Per-channel settings, index 0..15 for MIDI channels 1..16.
    float channel_volume[16] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    float channel_pan[16] = {};
    float channel_transpose[16] = {};
    float channel_finetune[16] = {};
    int percussion_flags[16] = {};
    int lock_pan_flags[16] = {};
    int channel_play_flags[16] = {};
    int keyboard_play_flags[16] = {};
    int channel_reverb_flags[16] = {};
};

// The settings of the engine bound to this thread.
inline settings_state& cur_settings() { return *bound_parts.settings; }

// The per-channel reset that every song load performs; channel_volume is kept.
void ResetChannelsForSongLoad();

}  // namespace vornu
