// The playback mixer. One step is two output sample periods: every step starts the notes
// due at it, applies at most one pitch-wheel message, mixes the sounding voices into the
// direct, filter and reverb buses, runs the effect stages and stages two samples per
// channel (midpoint, then value) into blocks of 2000 that go to the port, the raw file
// and the block sink.
#include "synth/mixer.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "core/hooks.h"
#include "core/settings.h"
#include "core/stop.h"
#include "core/time_text.h"
#include "song/event_list.h"
#include "synth/audio_out.h"
#include "synth/effects.h"

namespace vornu {

unsigned cur_sample_index = 0;
m_event* cur_event_ptr = nullptr;
int cur_control_message_index = 0;
m_event* events_array[32];
float velocity_array[32];
int num_events_in_array = 0;
float channel_pitch_ratio[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
int mixer_pace_flag = 1;
int mixer_port_flag = 1;
int mixer_playing_flag = 0;
void (*mixer_block_sink)(const int16_t*, long) = nullptr;

// Programs whose melodic notes go through the smoothing filter: pianos, chromatic
// percussion, organs and guitars up to 20, three guitars, two voices, trumpet, tuba and
// the pipes.
const int program_filter_flags[128] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,   // 0-15
    1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0,   // 16-31
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 32-47
    0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0,   // 48-63
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,   // 64-79
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 80-95
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 96-111
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 112-127
};

// Key 0 is A0 (note 21); the pattern of black keys repeats every octave.
const char black_white[89] =
    "wbw"
    "wbwbwwbwbwbw" "wbwbwwbwbwbw" "wbwbwwbwbwbw" "wbwbwwbwbwbw"
    "wbwbwwbwbwbw" "wbwbwwbwbwbw" "wbwbwwbwbwbw"
    "w";

int KeyIdleColor(int key_index) {
    return key_index >= 0 && key_index < 88 && black_white[key_index] == 'b' ? 0 : white_key_bkg;
}

int IdleKeyColor(int key_index) { return keyboard_trace_flag ? 8 : KeyIdleColor(key_index); }

namespace {

constexpr int NUM_SLOTS = 32;
constexpr int BUS_DIRECT = 0, BUS_FILTER = 1, BUS_REVERB = 2;

int slot_cursor = 0;
// Previous output values, kept from song to song: the first midpoint of a song starts
// from where the last one ended.
int16_t prev_mono = 0, prev_left = 0, prev_right = 0;
int display_countdown = 10;

// One block plus the largest step (four samples), so that a step that crosses a block
// boundary after a switch between mono and stereo still fits.
int16_t staging[MIXER_BLOCK_SAMPLES + 4];
long staging_index = 0;

// Real-time pacing when no port holds the loop back.
using pace_clock = std::chrono::steady_clock;
bool pace_started = false;
pace_clock::time_point pace_origin;
double pace_seconds = 0.0;

struct bus_sums {
    int mono[3];
    int left[3];
    int right[3];
};

inline bool key_display_for(int channel) {
    return keyboard_on_flag && keyboard_play_flags[channel & 15];
}

inline void show_key_idle(const m_event* e) {
    if (key_display_for(e->channel) && e->key_index >= 0 && e->key_index < 88)
        hooks::set_key_color(e->key_index, IdleKeyColor(e->key_index));
}

inline int clamp_polyphony(int n) { return n < 1 ? 1 : (n > NUM_SLOTS ? NUM_SLOTS : n); }

void show_time() {
    char text[32];
    FormatTimeText(text, sizeof text, PlayingSeconds(cur_sample_index, sample_rate));
    hooks::show_playing_time(text);
}

// Sync: wait until the port has at most 1000 samples queued, so keys light with the sound.
// Returns false when a stop arrived during the wait.
// A device that stops draining (unplugged) ends the wait once the queue has not moved
// for a second.
bool wait_for_port() {
    long last = -1;
    auto moved = pace_clock::now();
    for (long queued; audio_port && (queued = ALgetfilled(audio_port)) > 1000;) {
        if (stop_flag) return false;
        auto now = pace_clock::now();
        if (queued != last) {
            last = queued;
            moved = now;
        } else if (now - moved > std::chrono::seconds(1)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !stop_flag;
}

// Starts one note in the slot at the cursor. Returns false when a stop arrived.
bool start_note(m_event* e) {
    int ch = e->channel & 15;
    int maxp = clamp_polyphony(max_polyphony);
    if (slot_cursor >= maxp) slot_cursor = 0;
    int slot = slot_cursor;
    if (events_array[slot]) {
        show_key_idle(events_array[slot]);   // cut: the count stays
    } else if (num_events_in_array < maxp) {
        num_events_in_array++;
    }
    events_array[slot] = e;
    if (++slot_cursor >= maxp) slot_cursor = 0;

    velocity_array[slot] = channel_volume[ch] * e->velocity;
    if (!lock_pan_flags[ch]) channel_pan[ch] = static_cast<float>(e->pan / 127.0);

    if (display_countdown == 0) {
        show_time();
        display_countdown = 10;
    } else {
        display_countdown--;
    }

    if (key_display_for(ch)) {
        if (keyboard_sync_flag && !wait_for_port()) return false;
        if (e->key_index >= 0 && e->key_index < 88) hooks::set_key_color(e->key_index, channel_colors[ch]);
    }
    return true;
}

// Starts every note due at this step, polling the toolkit after each note that has a
// successor. Returns false when a stop arrived.
bool start_due_notes() {
    while (cur_event_ptr && cur_event_ptr->scaled_start == cur_sample_index) {
        m_event* e = cur_event_ptr;
        if ((unsigned)e->channel < 16 && channel_play_flags[e->channel] && !start_note(e)) return false;
        cur_event_ptr = e->next;
        if (!cur_event_ptr) break;
        hooks::check_forms();
        if (stop_flag) return false;
    }
    return true;
}

inline void apply_pitch_wheel() {
    if (cur_control_message_index < num_control_messages && control_messages) {
        const control_message& m = control_messages[cur_control_message_index];
        if (static_cast<unsigned>(m.scaled_position) <= cur_sample_index) {
            channel_pitch_ratio[m.channel & 15] = m.ratio;
            cur_control_message_index++;
        }
    }
}

void end_voice(int slot) {
    show_key_idle(events_array[slot]);
    events_array[slot] = nullptr;
    num_events_in_array--;
}

// Mixes every sounding voice into the three buses and moves it on by one step.
template <bool Stereo>
inline void render_voices(int maxp, bus_sums& s) {
    for (int k = 0; k < maxp; k++) {
        m_event* e = events_array[k];
        if (!e) continue;
        double pos = e->position;
        // Past the end of the wave, or (running backward under a negative fine tune)
        // before its start: the voice ends without contributing.
        if (!(pos < static_cast<double>(e->sample_end)) || pos <= -1.0 || e->sample_end == 0) {
            end_voice(k);
            continue;
        }
        const int ch = e->channel & 15;
        const int v = static_cast<int16_t>(
            static_cast<int>(velocity_array[k] * static_cast<float>(e->data[static_cast<long>(pos)])));
        const int bus = channel_reverb_flags[ch]                                            ? BUS_REVERB
                        : (program_filter_flags[e->program & 127] && !e->percussion) ? BUS_FILTER
                                                                                    : BUS_DIRECT;
        s.mono[bus] += v;
        if constexpr (Stereo) {
            const float pan = channel_pan[ch];
            s.left[bus] += static_cast<int>((1.0f - pan) * static_cast<float>(v));
            s.right[bus] += static_cast<int>(pan * static_cast<float>(v));
        }
        const double before = pos;
        pos = static_cast<double>(channel_finetune[ch]) +
              (pos + static_cast<double>(e->step_size * channel_pitch_ratio[ch]));
        bool looped_back = false;
        if (e->looping && pos > static_cast<double>(e->loop_end)) {
            if (e->loop_count <= 0) {
                e->looping = 0;
            } else {
                pos = static_cast<double>(e->loop_start + 1);
                e->loop_count--;
                looped_back = true;
            }
        }
        e->position = pos;
        // A voice that did not move (a zero step, or a fine tune that cancels its step)
        // would sound one value for ever and keep the song from ending. A jump back that
        // lands where the voice stood (a loop shorter than the step) is a pass of the
        // loop: the passes run out, so that voice plays on.
        if (pos == before && !looped_back) end_voice(k);
    }
}

inline int16_t midpoint(int x, int16_t p) {
    return static_cast<int16_t>(static_cast<int>(static_cast<float>(x - p) / 2.0 + static_cast<float>(p)));
}

// Paces the mixer by the clock when nothing else does (no port, not muted).
void pace_block(int channels) {
    auto now = pace_clock::now();
    if (!pace_started || now - (pace_origin + std::chrono::duration<double>(pace_seconds)) >
                             std::chrono::milliseconds(500)) {
        // First block, or the mixer fell behind (a long callback): restart the clock
        // rather than rushing to catch up.
        pace_started = true;
        pace_origin = now;
        pace_seconds = 0.0;
    }
    pace_seconds += static_cast<double>(MIXER_BLOCK_SAMPLES / channels) / (sample_rate > 0 ? sample_rate : 44100);
    std::this_thread::sleep_until(pace_origin +
                                  std::chrono::duration_cast<pace_clock::duration>(
                                      std::chrono::duration<double>(pace_seconds)));
}

void write_block(const int16_t* block, int channels) {
    if (audio_port) ALwritesamps(audio_port, block, MIXER_BLOCK_SAMPLES);
    if (fp_out_raw) {
        size_t written = std::fwrite(block, sizeof(int16_t), MIXER_BLOCK_SAMPLES, fp_out_raw);
        (void)written;   // write errors on the raw file are ignored
    }
    if (mixer_block_sink) mixer_block_sink(block, MIXER_BLOCK_SAMPLES);
    if (!audio_port && mixer_pace_flag) pace_block(channels);
}

// Appends one step's samples; at every block boundary the block leaves (unless muted).
// Returns false when a stop arrived.
inline bool stage(const int16_t* samples, int n, int channels) {
    for (int i = 0; i < n; i++) staging[staging_index + i] = samples[i];
    staging_index += n;
    if (staging_index < MIXER_BLOCK_SAMPLES) return true;
    if (!keyboard_mute_flag) write_block(staging, channels);
    long rest = staging_index - MIXER_BLOCK_SAMPLES;
    if (rest > 0) std::memmove(staging, staging + MIXER_BLOCK_SAMPLES, rest * sizeof(int16_t));
    staging_index = rest;
    return !stop_flag;
}

// Everything after the voices: silence or the effect stages and the samples.
template <bool Stereo>
inline bool finish_step(const bus_sums& s) {
    int16_t out[4];
    if (num_events_in_array == 0) {
        std::memset(out, 0, sizeof out);
        cur_sample_index++;
        return stage(out, Stereo ? 4 : 2, Stereo ? 2 : 1);
    }
    int filter_mono_sum = s.mono[BUS_FILTER];
    int filter_left_sum = s.left[BUS_FILTER], filter_right_sum = s.right[BUS_FILTER];
    if (keyboard_filter_flag) {
        if constexpr (Stereo) {
            filter_left_sum = SmoothingFilter(filter_left, filter_left_sum);
            filter_right_sum = SmoothingFilter(filter_right, filter_right_sum);
        } else {
            filter_mono_sum = SmoothingFilter(filter_mono, filter_mono_sum);
        }
    }
    int reverb_mono_sum = s.mono[BUS_REVERB];
    int reverb_left_sum = s.left[BUS_REVERB], reverb_right_sum = s.right[BUS_REVERB];
    if (master_reverb_flag) {
        // The mono reverb runs in stereo too, so its echoes carry on if the output goes
        // back to mono; the left and right reverbs make the reverb bus heard in stereo.
        reverb_mono_sum = Reverb(reverb_mono, reverb_mono_sum);
        if constexpr (Stereo) {
            reverb_left_sum = Reverb(reverb_left, reverb_left_sum);
            reverb_right_sum = Reverb(reverb_right, reverb_right_sum);
        }
    }
    int left = 0, right = 0;
    int mono = s.mono[BUS_DIRECT] + filter_mono_sum + reverb_mono_sum;
    if constexpr (Stereo) {
        left = s.left[BUS_DIRECT] + filter_left_sum + reverb_left_sum;
        right = s.right[BUS_DIRECT] + filter_right_sum + reverb_right_sum;
    }
    if (spatialize_flag) {
        // In mono both sums are 0; the lines still advance, as they do in stereo.
        left = SpatialDelayLeft(left);
        right = SpatialDelayRight(right);
    }
    int n;
    if constexpr (Stereo) {
        out[0] = midpoint(left, prev_left);
        out[1] = midpoint(right, prev_right);
        out[2] = prev_left = static_cast<int16_t>(left);
        out[3] = prev_right = static_cast<int16_t>(right);
        n = 4;
    } else {
        out[0] = midpoint(mono, prev_mono);
        out[1] = prev_mono = static_cast<int16_t>(mono);
        n = 2;
    }
    cur_sample_index++;
    return stage(out, n, Stereo ? 2 : 1);
}

template <bool Stereo>
inline bool render_step() {
    bus_sums s{};
    render_voices<Stereo>(clamp_polyphony(max_polyphony), s);
    return finish_step<Stereo>(s);
}

// Sleeps the five seconds that let the port play what is queued; false on a stop.
bool end_of_song_wait() {
    auto until = pace_clock::now() + std::chrono::seconds(5);
    while (pace_clock::now() < until) {
        if (stop_flag) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !stop_flag;
}

}  // namespace

int MixerSlotCursor() { return slot_cursor; }

long MixerStagedSamples(const int16_t** samples) {
    if (samples) *samples = staging;
    return staging_index;
}

void SetMaxPolyphony(int polyphony) {
    if (polyphony < 1) polyphony = 1;
    if (polyphony > 16) polyphony = 16;
    max_polyphony = polyphony;
    if (!mixer_playing_flag) {
        for (m_event*& slot : events_array) slot = nullptr;
        num_events_in_array = 0;
        slot_cursor = 0;
        return;
    }
    for (int k = polyphony; k < NUM_SLOTS; k++) {
        if (events_array[k]) end_voice(k);
    }
    if (slot_cursor >= polyphony) slot_cursor = 0;
}

namespace {
void play_song(int mode);
struct playing_scope {
    playing_scope() { mixer_playing_flag = 1; }
    ~playing_scope() { mixer_playing_flag = 0; }
};
}  // namespace

void PlayMEvents(int mode) {
    playing_scope playing;
    play_song(mode);
}

namespace {
void play_song(int mode) {
    if (output_raw_flag) OpenRawOutput();
    if (mixer_port_flag) InitAudio();

    cur_control_message_index = 0;
    for (float& r : channel_pitch_ratio) r = 1.0f;
    // Every slot, not only those below the maximum: a slot left over from an earlier
    // song must never come back into use.
    for (m_event*& slot : events_array) slot = nullptr;
    num_events_in_array = 0;
    slot_cursor = 0;
    staging_index = 0;
    pace_started = false;

    while (cur_event_ptr || num_events_in_array) {
        if (!start_due_notes()) return;
        apply_pitch_wheel();
        bool go_on = keyboard_stereo_flag ? render_step<true>() : render_step<false>();
        if (!go_on) return;
    }

    if (audio_port && !end_of_song_wait()) return;
    cur_sample_index = 0;
    cur_event_ptr = m_event_list_head ? m_event_list_head->next : nullptr;
    CloseRawOutput();
    if (mode == 1) {
        if (audio_port) CloseAudio();
        hooks::restore_idle_controls();
        return;
    }
    RequestStop();
}
}  // namespace

void reset_mixer() {
    cur_sample_index = 0;
    cur_event_ptr = nullptr;
    cur_control_message_index = 0;
    for (int k = 0; k < NUM_SLOTS; k++) {
        events_array[k] = nullptr;
        velocity_array[k] = 0.0f;
    }
    num_events_in_array = 0;
    for (float& r : channel_pitch_ratio) r = 1.0f;
    slot_cursor = 0;
    prev_mono = prev_left = prev_right = 0;
    display_countdown = 10;
    staging_index = 0;
    pace_started = false;
    mixer_pace_flag = 1;
    mixer_port_flag = 1;
    mixer_playing_flag = 0;
    mixer_block_sink = nullptr;
}

}  // namespace vornu
