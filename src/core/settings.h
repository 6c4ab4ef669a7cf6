// Global and per-channel settings of the player, read directly by every module.
#pragma once

namespace vornu {

// The output rates the player offers, fastest first (the order of the rate buttons).
constexpr int SAMPLE_RATES[6] = {44100, 32000, 22050, 16000, 11025, 8000};

// Colours of the channel buttons' labels, which are also the colours their notes light.
constexpr int DEFAULT_CHANNEL_COLORS[16] = {58, 1, 4, 3, 100, 180, 174, 13, 10, 42, 45, 55, 55, 55, 55, 55};

// Global values.
extern int sample_rate;          // output rate in Hz, one of SAMPLE_RATES
extern float tempo;              // 1 / tempo-slider value; a larger value plays slower
extern int transpose;            // semitones, -60..60
extern float volume;             // gain of every voice of the computer-keyboard synthesizer
extern int max_polyphony;        // voices the mixer sounds at once, 1..16
extern int humanize_flag;
extern int ch10_drums_flag;
extern int master_reverb_flag;
extern int spatialize_flag;
extern int spatialize_left_delay;
extern int spatialize_right_delay;
extern int keyboard_stereo_flag;
extern int keyboard_sync_flag;
extern int keyboard_mute_flag;
extern int keyboard_filter_flag;
extern int keyboard_trace_flag;
extern int keyboard_on_flag;
extern int filter_mid_flag;
extern int filter_cfg_flag;
extern int filter_all_flag;
extern int output_raw_flag;
extern int qwerty_play_flag;
extern int current_qwerty_play_section;
extern int back_tracking_flag;
extern int white_key_bkg;        // idle colour of a white key
extern int channel_colors[16];   // colour in which each channel lights the keys

// Per-channel settings, index 0..15 for MIDI channels 1..16.
extern float channel_volume[16];
extern float channel_pan[16];
extern float channel_transpose[16];
extern float channel_finetune[16];
extern int percussion_flags[16];
extern int lock_pan_flags[16];
extern int channel_play_flags[16];
extern int keyboard_play_flags[16];
extern int channel_reverb_flags[16];

// Puts every setting back to its value at program start (used by tests).
void reset_settings();

// The per-channel reset that every song load performs; channel_volume is kept.
void ResetChannelsForSongLoad();

}  // namespace vornu
