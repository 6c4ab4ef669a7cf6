// A song played from the event loop's timer through the mixer's pull call; Stop; the rule
// for the controls that stop a playing song first.
#include "ui/playback.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "core/hooks.h"
#include "core/settings.h"
#include "core/stop.h"
#include "song/event_list.h"
#include "synth/audio_out.h"
#include "synth/mixer.h"
#include "ui/dialogs.h"
#include "ui/event_loop.h"
#include "ui/forms.h"
#include "ui/main_controls.h"
#include "ui/main_window.h"
#include "ui/qwerty_controls.h"

namespace vornu {

double playback_slice_seconds = 0.005;
double playback_end_wait_seconds = 5.0;

namespace {

using clock_type = std::chrono::steady_clock;

// With Sync the keys follow the sound: the timer runs at least this often while changes
// wait for it.
constexpr double SYNC_TICK_SECONDS = 0.01;
// Pacing by the clock starts again rather than rushing after a stretch this much behind.
constexpr double PACE_RESTART_SECONDS = 0.5;
// The timer never comes back sooner than this when it waits for room or for the clock.
constexpr double SHORTEST_WAIT_SECONDS = 0.001;

playing_kind playing = playing_kind::nothing;
bool draining = false;   // the last block is out; the port plays what it holds
clock_type::time_point drain_started;

// Pacing by the clock without a port: the time the next block is due.
bool pace_started = false;
clock_type::time_point next_block_due;

bool timer_set = false;
int16_t block[MIXER_BLOCK_SAMPLES];

double seconds_since(clock_type::time_point t) {
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

int output_channels() { return cur_settings().keyboard_stereo_flag ? 2 : 1; }

double output_rate() { return cur_settings().sample_rate > 0 ? cur_settings().sample_rate : 44100; }

void on_timer(void*);

void set_timer(double seconds) {
    if (timer_set) return;
    timer_set = true;
    fl_add_timeout(seconds, on_timer, nullptr);
}

void on_timer(void*) {
    timer_set = false;
    const double next = PlaybackTick();
    if (next >= 0.0) set_timer(next);
}

// The stream sample the listener hears now: what the pull calls gave less what the port
// still holds.
long long heard_samples() { return MixerPulledSamples() - ALgetfilled(cur_output().audio_port); }

// The key colours and playing times the mixer kept: with Sync where the sound has reached
// them, else (and while muted, when nothing is heard) all of them at once.
void pass_on_shows() {
    const bool in_step = cur_settings().keyboard_sync_flag && !cur_settings().keyboard_mute_flag;
    MixerApplyShows(in_step ? heard_samples() : std::numeric_limits<long long>::max());
}

// Seconds until the next block may be rendered: 0 now. Muted, nothing is sent and the song
// renders as fast as it can; a port takes a block once its queue has room for it (a
// sound server may take nothing for a second or more, then much at once: the song waits,
// no block is dropped); without one, blocks leave as the clock plays them (or flat out,
// mixer_pace_flag off).
double wait_for_next_block() {
    if (cur_settings().keyboard_mute_flag) return 0.0;
    if (cur_output().audio_port) {
        const long over = ALgetfilled(cur_output().audio_port) + MIXER_BLOCK_SAMPLES - AUDIO_PORT_QUEUE_SAMPLES;
        if (over <= 0) return 0.0;
        return static_cast<double>(over) / output_channels() / output_rate();
    }
    if (!cur_mixer().mixer_pace_flag) return 0.0;
    const auto now = clock_type::now();
    if (!pace_started || std::chrono::duration<double>(now - next_block_due).count() > PACE_RESTART_SECONDS) {
        pace_started = true;
        next_block_due = now;
    }
    return std::max(0.0, std::chrono::duration<double>(next_block_due - now).count());
}

// One block of the song to the port (it has room), the raw file and the block sink.
// False when the pull gave none: a muted block, the end of the song, or an interrupt that
// waits for the loop.
bool send_block() {
    const int channels = output_channels();
    const long samples = MixerRender(block, MIXER_BLOCK_SAMPLES / channels) * channels;
    if (samples <= 0) return false;
    if (cur_output().audio_port) ALwritesamps(cur_output().audio_port, block, samples);
    if (cur_output().fp_out_raw) {
        const size_t written = std::fwrite(block, sizeof(int16_t), static_cast<size_t>(samples), cur_output().fp_out_raw);
        (void)written;   // write errors on the raw file are ignored
    }
    if (cur_mixer().mixer_block_sink) cur_mixer().mixer_block_sink(block, samples);
    if (pace_started)
        next_block_due += std::chrono::duration_cast<clock_type::duration>(
            std::chrono::duration<double>(static_cast<double>(samples) / channels / output_rate()));
    return true;
}

// Closes what the song opened: the raw file, the port, the mixer's pull.
void close_song() {
    CloseRawOutput();
    if (cur_output().audio_port) CloseAudio();
    MixerEnd();
    cur_mixer().mixer_keep_shows_flag = 0;
    playing = playing_kind::nothing;
    draining = false;
}

// No note sounds any more: every key idle, and the time shows where the song stands.
void show_song_at_rest() {
    SetAllKeysIdle();
    ShowPlayingTime(cur_mixer().cur_sample_index);
}

// The song has played to its end (the mixer has rewound it): the window goes idle through
// the hook that marks the end of a song played whole (the engine's own whole-song play
// calls it too), and a play list goes on with its next line.
void end_song() {
    MixerApplyShows(std::numeric_limits<long long>::max());
    const playing_kind kind = playing;
    close_song();
    cur_hooks().restore_idle_controls();
    show_song_at_rest();
    if (kind == playing_kind::play_list) PlayListSongEnded();
}

// After the last block the port plays what it holds, the keys following the sound.
double drain_tick() {
    pass_on_shows();
    if (cur_output().audio_port) {
        const double left = playback_end_wait_seconds - seconds_since(drain_started);
        if (left > 0.0) return std::min(left, SYNC_TICK_SECONDS * 2);
    }
    end_song();
    return SongPlaying() ? 0.0 : -1.0;
}

}  // namespace

playing_kind NowPlaying() { return playing; }

void StartSong(playing_kind kind) {
    if (kind == playing_kind::nothing) return;
    if (cur_settings().output_raw_flag) OpenRawOutput();
    if (cur_mixer().mixer_port_flag) InitAudio();
    cur_mixer().mixer_keep_shows_flag = 1;
    MixerBegin();
    playing = kind;
    draining = false;
    pace_started = false;
    set_timer(0.0);
}

void StopSong() {
    if (playing == playing_kind::nothing) return;
    // The port is still open: what it holds is what was not heard.
    StepBackToHeardPosition();
    const playing_kind kind = playing;
    close_song();
    if (kind == playing_kind::play_list) EndPlayList();
    RestoreIdleControls();
    show_song_at_rest();
}

double PlaybackTick() {
    if (playing == playing_kind::nothing) return -1.0;
    if (draining) return drain_tick();
    const auto started = clock_type::now();
    double next = 0.0;
    for (;;) {
        // An interrupt waits for the loop, which stops the song.
        if (stop_flag) {
            next = SYNC_TICK_SECONDS;
            break;
        }
        next = wait_for_next_block();
        if (next > 0.0) {
            next = std::max(next, SHORTEST_WAIT_SECONDS);
            break;
        }
        send_block();
        if (MixerPullEnded()) {
            draining = true;
            drain_started = clock_type::now();
            return drain_tick();
        }
        if (seconds_since(started) >= playback_slice_seconds) {
            next = 0.0;
            break;
        }
    }
    pass_on_shows();
    if (cur_settings().keyboard_sync_flag && MixerKeptShows() > 0) next = std::min(next, SYNC_TICK_SECONDS);
    return next;
}

stopped_song StopSongForControl() {
    stopped_song was{playing, playing == playing_kind::play_list ? PlayListLine() : 0};
    StopSong();
    EndQwertyMode();
    return was;
}

void PlayOn(const stopped_song& was) {
    if (!FirstMEvent() || SongPlaying()) return;
    if (was.kind == playing_kind::play) {
        fl_set_button(keyboard_play_button, 1);   // as the click leaves it
        keyboard_play_callback(keyboard_play_button, 0);
    } else if (was.kind == playing_kind::play_list) {
        ResumePlayList(was.list_line);
    }
}

}  // namespace vornu
