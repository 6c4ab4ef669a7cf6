// A song played from the event loop's timer through the mixer's pull call; Stop; the rule
// for the controls that stop a playing song first.
#include "ui/playback.h"

#include <algorithm>
#include <chrono>

#include "core/hooks.h"
#include "core/settings.h"
#include "core/stop.h"
#include "player/player.h"
#include "player/transport.h"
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
// The timer never comes back sooner than this when it waits for room or for the clock.
constexpr double SHORTEST_WAIT_SECONDS = 0.001;

playing_kind playing = playing_kind::nothing;
bool draining = false;   // the last block is out; the port plays what it holds
clock_type::time_point drain_started;

// The playing song's stream to the outputs.
song_stream stream;

bool timer_set = false;

double seconds_since(clock_type::time_point t) {
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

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

// Closes what the song opened: the raw file, the port, the mixer's pull.
void close_song() {
    CloseSongStream();
    playing = playing_kind::nothing;
    draining = false;
}

// No note sounds any more: every key idle, and the time shows where the song stands.
void show_song_at_rest() {
    SetAllKeysIdle();
    ShowPlayingTime(SongPosition());
}

// The song has played to its end (the mixer has rewound it): the window goes idle through
// the hook that marks the end of a song played whole (the engine's own whole-song play
// calls it too), and a play list goes on with its next line.
void end_song() {
    PassOnAllKeptShows();
    const playing_kind kind = playing;
    close_song();
    cur_hooks().restore_idle_controls();
    show_song_at_rest();
    if (kind == playing_kind::play_list) PlayListSongEnded();
}

// After the last block the port plays what it holds, the keys following the sound.
double drain_tick() {
    PassOnKeptShows();
    if (SongPortOpen()) {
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
    OpenSongStream(stream);
    playing = kind;
    draining = false;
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
        next = SongStreamWait(stream);
        if (next > 0.0) {
            next = std::max(next, SHORTEST_WAIT_SECONDS);
            break;
        }
        SendSongBlock(stream);
        if (SongStreamEnded()) {
            draining = true;
            drain_started = clock_type::now();
            return drain_tick();
        }
        if (seconds_since(started) >= playback_slice_seconds) {
            next = 0.0;
            break;
        }
    }
    PassOnKeptShows();
    if (cur_settings().keyboard_sync_flag && KeptShowsPending()) next = std::min(next, SYNC_TICK_SECONDS);
    return next;
}

stopped_song StopSongForControl() {
    stopped_song was{playing, playing == playing_kind::play_list ? PlayListLine() : 0};
    StopSong();
    EndQwertyMode();
    return was;
}

void PlayOn(const stopped_song& was) {
    if (!SongLoaded() || SongPlaying()) return;
    if (was.kind == playing_kind::play) {
        fl_set_button(keyboard_play_button, 1);   // as the click leaves it
        keyboard_play_callback(keyboard_play_button, 0);
    } else if (was.kind == playing_kind::play_list) {
        ResumePlayList(was.list_line);
    }
}

}  // namespace vornu
