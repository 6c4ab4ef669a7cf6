// The playback mixer. One step is two output sample periods: every step starts the notes
// due at it, applies at most one pitch-wheel message, mixes the sounding voices into the
// direct, filter and reverb buses, runs the effect stages and stages two samples per
// channel (midpoint, then value) into blocks of 2000 that go to the port, the raw file
// and the block sink.
#include "synth/mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
// glibc's processor-feature query; its header uses the C type _Bool, which g++ takes in
// C++ and clang++ does not (clang builds ask the compiler's runtime instead).
#if !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#define VORNU_GLIBC_CPU_FEATURES 1
#include <sys/platform/x86.h>
#endif
#endif

#include "core/hooks.h"
#include "core/settings.h"
#include "core/stop.h"
#include "core/time_text.h"
#include "song/event_list.h"
#include "synth/audio_out.h"
#include "synth/effects.h"
#include "synth/mixer_work.h"

namespace vornu {

namespace {
// The C library has already looked at the processor and the system (whether the system
// saves the AVX registers too): asking it costs nothing, where every CPUID instruction
// costs microseconds in a virtual machine.
int cpu_has_avx2() {
#if defined(VORNU_GLIBC_CPU_FEATURES)
    return CPU_FEATURE_ACTIVE(AVX2) ? 1 : 0;
#elif defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? 1 : 0;
#else
    return 0;
#endif
}
}  // namespace

const int mixer_wide_available = cpu_has_avx2();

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

int IdleKeyColor(int key_index) { return cur_settings().keyboard_trace_flag ? 8 : KeyIdleColor(key_index); }

namespace {

constexpr int BUS_DIRECT = 0, BUS_FILTER = 1, BUS_REVERB = 2;

bool keeping_shows() { return cur_work().pull_mode && cur_mixer().mixer_keep_shows_flag; }

// The stream sample of the step where a change happens. Never below an earlier stamp: muted blocks
// are not given out, so the staging position starts again within the same stretch.
long long show_stamp() {
    const long long samples_per_step = cur_settings().keyboard_stereo_flag ? 4 : 2;
    long long at = cur_work().pull_made + cur_work().staging_index + cur_work().stamp_steps_ahead * samples_per_step;
    if (!cur_work().kept_shows.empty() && cur_work().kept_shows.back().at > at) at = cur_work().kept_shows.back().at;
    return at;
}

void show_key(int key_index, int color) {
    if (!keeping_shows()) {
        cur_hooks().set_key_color(key_index, color);
        return;
    }
    cur_work().kept_shows.push_back(kept_show{show_stamp(), key_index, color, {0}});
}

void forget_shows() {
    cur_work().kept_shows.clear();
    cur_work().kept_first = 0;
}

inline bool key_display_for(int channel) {
    return cur_settings().keyboard_on_flag && cur_settings().keyboard_play_flags[channel & 15];
}

inline void show_key_idle(const m_event* e) {
    if (key_display_for(e->channel) && e->key_index >= 0 && e->key_index < 88)
        show_key(e->key_index, IdleKeyColor(e->key_index));
}

inline int clamp_polyphony(int n) { return n < 1 ? 1 : (n > NUM_SLOTS ? NUM_SLOTS : n); }

void show_time() {
    char text[32];
    FormatTimeText(text, sizeof text, PlayingSeconds(cur_mixer().cur_sample_index, cur_settings().sample_rate));
    if (!keeping_shows()) {
        cur_hooks().show_playing_time(text);
        return;
    }
    kept_show k{show_stamp(), -1, 0, {0}};
    std::snprintf(k.text, sizeof k.text, "%s", text);
    cur_work().kept_shows.push_back(k);
}

// Sync: wait until the port has at most 1000 samples queued, so keys light with the sound.
// Returns false when a stop arrived during the wait.
// A device that stops draining (unplugged) ends the wait once the queue has not moved
// for a second.
bool wait_for_port() {
    long last = -1;
    auto moved = pace_clock::now();
    for (long queued; cur_output().audio_port && (queued = ALgetfilled(cur_output().audio_port)) > 1000;) {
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
    int maxp = clamp_polyphony(cur_settings().max_polyphony);
    if (cur_work().slot_cursor >= maxp) cur_work().slot_cursor = 0;
    int slot = cur_work().slot_cursor;
    if (cur_mixer().events_array[slot]) {
        show_key_idle(cur_mixer().events_array[slot]);   // cut: the count stays
    } else if (cur_mixer().num_events_in_array < maxp) {
        cur_mixer().num_events_in_array++;
    }
    cur_mixer().events_array[slot] = e;
    if (++cur_work().slot_cursor >= maxp) cur_work().slot_cursor = 0;

    cur_mixer().velocity_array[slot] = cur_settings().channel_volume[ch] * e->velocity;
    if (!cur_settings().lock_pan_flags[ch]) cur_settings().channel_pan[ch] = static_cast<float>(e->pan / 127.0);

    if (cur_work().display_countdown == 0) {
        show_time();
        cur_work().display_countdown = 10;
    } else {
        cur_work().display_countdown--;
    }

    if (key_display_for(ch)) {
        // A pull call never waits for the port: its caller keeps the keys in step.
        if (cur_settings().keyboard_sync_flag && !cur_work().pull_mode && !wait_for_port()) return false;
        if (e->key_index >= 0 && e->key_index < 88) show_key(e->key_index, cur_settings().channel_colors[ch]);
    }
    return true;
}

// Starts every note due at this step, polling the toolkit after each note that has a
// successor. Returns false when a stop arrived.
bool start_due_notes() {
    while (cur_mixer().cur_event_ptr && cur_mixer().cur_event_ptr->scaled_start == cur_mixer().cur_sample_index) {
        m_event* e = cur_mixer().cur_event_ptr;
        if ((unsigned)e->channel < 16 && cur_settings().channel_play_flags[e->channel] && !start_note(e)) return false;
        cur_mixer().cur_event_ptr = e->next;
        if (!cur_mixer().cur_event_ptr) break;
        if (!cur_work().pull_mode) cur_hooks().check_forms();
        if (stop_flag) return false;
    }
    return true;
}

inline void apply_pitch_wheel() {
    if (cur_mixer().cur_control_message_index < cur_events().num_control_messages && cur_events().control_messages) {
        const control_message& m = cur_events().control_messages[cur_mixer().cur_control_message_index];
        if (static_cast<unsigned>(m.scaled_position) <= cur_mixer().cur_sample_index) {
            cur_mixer().channel_pitch_ratio[m.channel & 15] = m.ratio;
            cur_mixer().cur_control_message_index++;
        }
    }
}

void end_voice(int slot) {
    show_key_idle(cur_mixer().events_array[slot]);
    cur_mixer().events_array[slot] = nullptr;
    cur_mixer().num_events_in_array--;
}

inline int16_t midpoint(int x, int16_t p) {
    return static_cast<int16_t>(static_cast<int>(static_cast<float>(x - p) / 2.0 + static_cast<float>(p)));
}

// Paces the mixer by the clock when nothing else does (no port, not muted).
void pace_block(int channels) {
    auto now = pace_clock::now();
    if (!cur_work().pace_started || now - (cur_work().pace_origin + std::chrono::duration<double>(cur_work().pace_seconds)) >
                             std::chrono::milliseconds(500)) {
        // First block, or the mixer fell behind (a long callback): restart the clock
        // rather than rushing to catch up.
        cur_work().pace_started = true;
        cur_work().pace_origin = now;
        cur_work().pace_seconds = 0.0;
    }
    cur_work().pace_seconds += static_cast<double>(MIXER_BLOCK_SAMPLES / channels) / (cur_settings().sample_rate > 0 ? cur_settings().sample_rate : 44100);
    std::this_thread::sleep_until(cur_work().pace_origin +
                                  std::chrono::duration_cast<pace_clock::duration>(
                                      std::chrono::duration<double>(cur_work().pace_seconds)));
}

void write_block(const int16_t* block, int channels) {
    if (cur_output().audio_port) ALwritesamps(cur_output().audio_port, block, MIXER_BLOCK_SAMPLES);
    if (cur_output().fp_out_raw) {
        size_t written = std::fwrite(block, sizeof(int16_t), MIXER_BLOCK_SAMPLES, cur_output().fp_out_raw);
        (void)written;   // write errors on the raw file are ignored
    }
    if (cur_mixer().mixer_block_sink) cur_mixer().mixer_block_sink(block, MIXER_BLOCK_SAMPLES);
    if (!cur_output().audio_port && cur_mixer().mixer_pace_flag) pace_block(channels);
}

// After a run's samples were appended to the staging buffer: at a block boundary the
// block leaves (unless muted) and the toolkit runs its pending callbacks, so that the
// window redraws and Stop acts also through a rest or a long note, where no note starts.
// Returns false when a stop arrived.
bool staged(long count, int channels) {
    mixer_work& work = cur_work();
    work.staging_index += count;
    if (work.staging_index < MIXER_BLOCK_SAMPLES) return true;
    if (work.pull_mode) {
        if (!cur_settings().keyboard_mute_flag) {
            if (work.pull_direct) {
                // The caller has room for the whole block: it goes there at once.
                std::memcpy(work.pull_direct, work.staging, sizeof work.pull_block);
                work.pull_direct = nullptr;
                work.pull_direct_done = true;
            } else {
                std::memcpy(work.pull_block, work.staging, sizeof work.pull_block);
                work.pull_taken = 0;
            }
            work.pull_made += MIXER_BLOCK_SAMPLES;
        } else {
            work.pull_block_muted = true;   // dropped; the pull returns to its caller
        }
    } else if (!cur_settings().keyboard_mute_flag) {
        write_block(work.staging, channels);
    }
    long rest = work.staging_index - MIXER_BLOCK_SAMPLES;
    if (rest > 0) std::memmove(work.staging, work.staging + MIXER_BLOCK_SAMPLES, rest * sizeof(int16_t));
    work.staging_index = rest;
    if (stop_flag) return false;
    if (!work.pull_mode) cur_hooks().check_forms();
    return !stop_flag;
}

// ---------------------------------------------------------------------------------------
// Runs. Between two steps where something outside the voices changes (a note start, a
// pitch-wheel message, a block boundary, which is also where the toolkit is polled), every
// voice reads only its own state and settings that stay put, so each voice (or group of
// four or eight voices in lockstep) renders its whole run into per-step bus sums before the next
// one starts. The sums are integers: the order of the additions changes no sample.

// Read by a silenced lane: its position stays 0 and its gains are 0.
const int16_t silent_wave[1] = {0};

constexpr double INF = std::numeric_limits<double>::infinity();

// Whether a voice's position can come out of a step unchanged. Positions of a lane stay
// below 2^32, where a double's unit in the last place is at most 2^-20, so the two
// roundings of a step move a position by less than 2^-19 from finetune + step: a voice
// whose step and fine tune are moderate and add up to at least 2^-16 always moves.
bool may_stand_still(double step, double finetune) {
    const double sum = finetune + step;
    return !(std::fabs(step) <= 1048576.0 && std::fabs(finetune) <= 1048576.0 && std::fabs(sum) >= 1.0 / 65536.0);
}

// A lane whose step and fine tune pass may_stand_still and add up to more than zero moves
// forward at every step (by more than the roundings can take back), so from above -1 it
// never comes down to -1.
template <class G>
void set_high(G& g, int l) {
    if (may_stand_still(g.step[l], g.finetune[l]) || !(g.finetune[l] + g.step[l] > 0.0))
        g.high[l] = -INF;
    else
        g.high[l] = std::min(g.loop_end[l], std::nextafter(g.end[l], -INF));
}

template <class G>
void silence_lane(G& g, int l) {
    g.pos[l] = g.step[l] = g.finetune[l] = 0.0;
    g.end[l] = 1.0;
    g.loop_end[l] = INF;
    g.high[l] = INF;
    g.active[l] = false;
    g.gain[l] = g.left_gain[l] = g.right_gain[l] = 0.0f;
    g.data[l] = silent_wave;
}

inline bool gathers_pay();

// Whether the group reads its samples with a gather: gathers pay on this processor, and
// every sounding lane's wave lies where 32-bit sample offsets from the first one's reach.
template <class G>
void set_gather(G& g) {
    g.gather = gathers_pay();
    if (!g.gather) return;   // the lanes read one by one: nothing here is used
    g.base = nullptr;
    for (int l = 0; l < G::lanes; l++) {
        g.offset[l] = 0;
        g.first[l] = 0;
        if (!g.active[l]) continue;
        if (!g.base) g.base = g.data[l];
        // In samples: both are addresses of 16-bit samples.
        const long long offset = (static_cast<long long>(reinterpret_cast<intptr_t>(g.data[l])) -
                                  static_cast<long long>(reinterpret_cast<intptr_t>(g.base))) / 2;
        if (offset < INT32_MIN || offset + static_cast<long long>(g.end[l]) > INT32_MAX) g.gather = false;
        g.offset[l] = static_cast<int>(offset);
        g.first[l] = static_cast<int>(static_cast<uint32_t>(static_cast<uint16_t>(g.data[l][0])) << 16);
    }
    if (!g.base) g.base = silent_wave;
}

// A lane passed its loop end, stood still or left its wave at step t: the loop jumps
// back (or, with its passes used up, the voice plays on), and a voice that stands still
// or has left its wave leaves its slot. A voice found outside its wave after the last
// step of the run stays in its slot: the next run removes it at its first step, after
// the notes that start there.
template <class G>
void lane_events(G& g, const double* before, int t, int n) {
    mixer_work& work = cur_work();
    for (int l = 0; l < G::lanes; l++) {
        if (g.voice[l] < 0 || !g.active[l]) continue;
        run_voice& rv = work.run_voices[g.voice[l]];
        double pos = g.pos[l];
        bool looped_back = false;
        if (pos > g.loop_end[l]) {
            if (rv.loop_count <= 0) {
                rv.looping = 0;
                g.loop_end[l] = INF;
                set_high(g, l);
            } else {
                pos = static_cast<double>(rv.e->loop_start + 1);
                rv.loop_count--;
                looped_back = true;
                g.pos[l] = pos;
            }
        }
        const bool still = pos == before[l] && !looped_back;
        const bool outside = !(pos < g.end[l]) || pos <= -1.0;
        if (still || (outside && t + 1 < n)) {
            rv.pos = pos;
            rv.removed_at = still ? t : t + 1;
            silence_lane(g, l);
        }
    }
    set_gather(g);
}

}  // namespace

#define VORNU_LANES_AVX2 0
namespace mixer_lanes_base {
#include "synth/mixer_lanes.inc"
#include "synth/mixer_output.inc"
}  // namespace mixer_lanes_base
#undef VORNU_LANES_AVX2

#if defined(__x86_64__)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define VORNU_LANES_AVX2 1
namespace mixer_lanes_avx2 {
#include "synth/mixer_lanes.inc"
#include "synth/mixer_output.inc"
}  // namespace mixer_lanes_avx2
#undef VORNU_LANES_AVX2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

namespace {

// Whether the AVX2 build of the lanes and the output side is the one in use.
inline bool wide_lanes() { return cur_mixer().mixer_wide_flag && mixer_wide_available; }

inline bool gathers_pay() {
#if defined(__x86_64__)
    if (!wide_lanes() || cur_mixer().mixer_gather_flag == 0) return false;
    if (cur_mixer().mixer_gather_flag > 0) return true;
    // A property of the processor: timed once for the whole process, by whichever engine
    // asks first.
    static const bool faster = mixer_lanes_avx2::gather_is_faster();
    return faster;
#else
    return false;
#endif
}

template <class G>
void mix_group(G& g, int n, bool stereo, bool store) {
#if defined(__x86_64__)
    if (wide_lanes()) {
        stereo ? mixer_lanes_avx2::mix_group_stereo(g, n, store) : mixer_lanes_avx2::mix_group_mono(g, n, store);
        return;
    }
#endif
    stereo ? mixer_lanes_base::mix_group_stereo(g, n, store) : mixer_lanes_base::mix_group_mono(g, n, store);
}

// A bus's accumulators hold the run's sums from the first voice or group that writes
// them: `ready` has a bit per bus already written. Steps are summed in whole fours, so
// the entries past the run's last step up to the next four are zero.
void clear_bus(int b, int& ready, int n, bool stereo, long from) {
    if (ready & (1 << b)) return;
    ready |= 1 << b;
    const long rounded = (n + 3) & ~3;
    for (int c = stereo ? 1 : 0; c < (stereo ? 3 : 1); c++)
        std::memset(cur_work().run_acc[c][b] + from, 0, sizeof(lane_i) * (rounded - from));
    if (stereo && b == BUS_REVERB) std::memset(cur_work().run_acc[0][b] + from, 0, sizeof(lane_i) * (rounded - from));
}

inline double voice_step(const m_event* e) {
    return static_cast<double>(e->step_size * cur_mixer().channel_pitch_ratio[e->channel & 15]);
}

// A voice alone, step by step: a group would have three idle lanes, and a wave longer
// than the lanes' 32-bit positions can reach plays here too.
template <bool Stereo>
void mix_voice(run_voice& rv, int n) {
    const m_event* e = rv.e;
    const int ch = e->channel & 15;
    // Everything the loop reads is in locals: the sums it writes are ints, which the
    // compiler must otherwise assume can change the note's and the voice's fields.
    const double step = voice_step(e);
    const double finetune = static_cast<double>(cur_settings().channel_finetune[ch]);
    const double end = static_cast<double>(e->sample_end);
    const double loop_end = static_cast<double>(e->loop_end);
    const double loop_start = static_cast<double>(e->loop_start + 1);
    const int16_t* const data = e->data;
    const float gain = cur_mixer().velocity_array[rv.slot];
    const float left_gain = 1.0f - cur_settings().channel_pan[ch], right_gain = cur_settings().channel_pan[ch];
    lane_i* const mono = cur_work().run_acc[0][rv.bus];
    lane_i* const left = cur_work().run_acc[1][rv.bus];
    lane_i* const right = cur_work().run_acc[2][rv.bus];
    // In stereo only the reverb bus's mono sum is heard (through the mono reverb).
    const bool want_mono = !Stereo || rv.bus == BUS_REVERB;
    // A voice without samples leaves at its first step.
    if (e->sample_end == 0) {
        if (n > 0) rv.removed_at = 0;
        return;
    }
    double pos = rv.pos;
    int looping = rv.looping, loop_count = rv.loop_count;
    int removed_at = rv.removed_at;
    for (int t = 0; t < n; t++) {
        if (!(pos < end) || pos <= -1.0) {
            removed_at = t;
            break;
        }
        const int v = static_cast<int16_t>(static_cast<int>(gain * static_cast<float>(data[static_cast<long>(pos)])));
        if (want_mono) mono[t][0] += v;
        if constexpr (Stereo) {
            left[t][0] += static_cast<int>(left_gain * static_cast<float>(v));
            right[t][0] += static_cast<int>(right_gain * static_cast<float>(v));
        }
        const double before = pos;
        pos = finetune + (pos + step);
        bool looped_back = false;
        if (looping && pos > loop_end) {
            if (loop_count <= 0) {
                looping = 0;
            } else {
                pos = loop_start;
                loop_count--;
                looped_back = true;
            }
        }
        // A voice that did not move (a zero step, or a fine tune that cancels its step)
        // would sound one value for ever and keep the song from ending. A jump back that
        // lands where the voice stood (a loop shorter than the step) is a pass of the
        // loop: the passes run out, so that voice plays on.
        if (pos == before && !looped_back) {
            removed_at = t;
            break;
        }
    }
    rv.pos = pos;
    rv.looping = looping;
    rv.loop_count = loop_count;
    rv.removed_at = removed_at;
}

// Whether a voice can be a lane: it sounds at the run's first step and its positions fit
// the lanes' 32-bit sample indices.
bool lane_ready(const run_voice& rv) {
    const m_event* e = rv.e;
    return e->sample_end != 0 && e->sample_end <= 0x7fffffffu && rv.pos < static_cast<double>(e->sample_end) &&
           rv.pos > -1.0;
}

template <class G>
void fill_lane(G& g, int l, int index) {
    const run_voice& rv = cur_work().run_voices[index];
    const m_event* e = rv.e;
    const int ch = e->channel & 15;
    g.voice[l] = index;
    g.pos[l] = rv.pos;
    g.step[l] = voice_step(e);
    g.finetune[l] = static_cast<double>(cur_settings().channel_finetune[ch]);
    g.end[l] = static_cast<double>(e->sample_end);
    g.loop_end[l] = rv.looping ? static_cast<double>(e->loop_end) : INF;
    set_high(g, l);
    g.active[l] = true;
    g.gain[l] = cur_mixer().velocity_array[rv.slot];
    g.left_gain[l] = 1.0f - cur_settings().channel_pan[ch];
    g.right_gain[l] = cur_settings().channel_pan[ch];
    g.data[l] = e->data;
}

// Fills a group with `count` lanes (the rest silent), tells its buses, mixes it for the
// n steps of the run and hands the positions back to the voices.
template <class G>
void mix_lanes(G& g, const int* lanes, int count, int n, bool stereo, int& ready) {
    mixer_work& work = cur_work();
    g.num_buses = 0;
    for (int l = 0; l < G::lanes; l++) {
        if (l < count) {
            fill_lane(g, l, lanes[l]);
        } else {
            g.voice[l] = -1;
            silence_lane(g, l);
        }
    }
    set_gather(g);
    for (int b = 0; b < 3; b++) {
        typename G::vi mask = {};
        bool used = false;
        for (int l = 0; l < count; l++) {
            if (work.run_voices[g.voice[l]].bus == b) {
                mask[l] = -1;
                used = true;
            }
        }
        if (used) {
            g.bus[g.num_buses] = b;
            g.bus_mask[g.num_buses++] = mask;
        }
    }
    // The first group on a bus of its own sets the sums; any other adds to them.
    const bool store = g.num_buses == 1 && !(ready & (1 << g.bus[0]));
    if (store) {
        mix_group(g, n, stereo, true);
        clear_bus(g.bus[0], ready, n, stereo, n);
    } else {
        for (int j = 0; j < g.num_buses; j++) clear_bus(g.bus[j], ready, n, stereo, 0);
        mix_group(g, n, stereo, false);
    }
    for (int l = 0; l < count; l++)
        if (g.active[l]) work.run_voices[g.voice[l]].pos = g.pos[l];
}

// Mixes every sounding voice for steps 0..n-1 of the run. Returns the buses in use (bit
// per bus).
template <bool Stereo>
int mix_run_voices(int n) {
    mixer_work& work = cur_work();
    const int maxp = clamp_polyphony(cur_settings().max_polyphony);
    work.num_run_voices = 0;
    for (int k = 0; k < maxp; k++) {
        m_event* e = cur_mixer().events_array[k];
        if (!e) continue;
        const int ch = e->channel & 15;
        run_voice& rv = work.run_voices[work.num_run_voices++];
        rv.slot = k;
        rv.e = e;
        rv.bus = cur_settings().channel_reverb_flags[ch]                                        ? BUS_REVERB
                 : (program_filter_flags[e->program & 127] && !e->percussion) ? BUS_FILTER
                                                                              : BUS_DIRECT;
        // A bus whose effect stage is off is heard as it is, added to the direct bus: its
        // voices go straight there (the sums are integers, so nothing changes), which
        // saves the separate sums and their addition, and lets more groups feed one bus.
        if ((rv.bus == BUS_FILTER && !cur_settings().keyboard_filter_flag) || (rv.bus == BUS_REVERB && !cur_settings().master_reverb_flag))
            rv.bus = BUS_DIRECT;
        rv.pos = e->position;
        rv.looping = e->looping;
        rv.loop_count = e->loop_count;
        rv.removed_at = -1;
    }
    if (work.num_run_voices == 0) return 0;

    int buses = 0;
    for (int i = 0; i < work.num_run_voices; i++) buses |= 1 << work.run_voices[i].bus;
    int ready = 0;

    // Lanes, by bus so that most groups feed one bus; the rest one by one.
    int lanes[NUM_SLOTS];
    int num_lanes = 0;
    for (int b = 0; b < 3; b++)
        for (int i = 0; i < work.num_run_voices; i++)
            if (work.run_voices[i].bus == b && lane_ready(work.run_voices[i])) lanes[num_lanes++] = i;
    int alone[NUM_SLOTS];
    int num_alone = 0;
    for (int i = 0; i < work.num_run_voices; i++)
        if (!lane_ready(work.run_voices[i])) alone[num_alone++] = i;
    // With AVX2, groups of eight while five or more lanes are left (one pass over the
    // accumulators for up to eight voices; eight floats fill one register there); then
    // groups of four, a last voice alone.
    int first = 0, wide = 0, narrow = 0;
    const bool eight = wide_lanes();
    while (eight && num_lanes - first >= 5) {
        mix_lanes(work.run_wide_groups[wide++], lanes + first, std::min(WIDE_LANES, num_lanes - first), n, Stereo, ready);
        first += WIDE_LANES;
    }
    for (; num_lanes - first > 1; first += LANES)
        mix_lanes(work.run_groups[narrow++], lanes + first, std::min(LANES, num_lanes - first), n, Stereo, ready);
    if (num_lanes - first == 1) alone[num_alone++] = lanes[first];
    for (int i = 0; i < num_alone; i++) {
        clear_bus(work.run_voices[alone[i]].bus, ready, n, Stereo, 0);
        mix_voice<Stereo>(work.run_voices[alone[i]], n);
    }
    return buses;
}

// The output side in the build the lanes use.
void step_sums(const lane_i* acc, int* out, long n) {
#if defined(__x86_64__)
    if (wide_lanes()) return mixer_lanes_avx2::step_sums(acc, out, n);
#endif
    mixer_lanes_base::step_sums(acc, out, n);
}

template <int Channels>
void midpoints_and_values(const int* a, const int* b, long count, int16_t& prev_a, int16_t& prev_b, int16_t* out) {
#if defined(__x86_64__)
    if (wide_lanes()) {
        if constexpr (Channels == 2)
            mixer_lanes_avx2::midpoints_and_values_stereo(a, b, count, prev_a, prev_b, out);
        else
            mixer_lanes_avx2::midpoints_and_values_mono(a, count, prev_a, out);
        return;
    }
#endif
    if constexpr (Channels == 2)
        mixer_lanes_base::midpoints_and_values_stereo(a, b, count, prev_a, prev_b, out);
    else
        mixer_lanes_base::midpoints_and_values_mono(a, count, prev_a, out);
}

// Everything after the voices, for the n steps of a run: the buses through the effect
// stages that are on (only in the first `sounding` steps: a step without a voice in a
// slot is silent, advances no effect and keeps the previous output values), the
// midpoints and values into the staging buffer, and the block that this completes.
// Returns false when a stop arrived.
template <bool Stereo>
bool finish_run(int buses, long sounding, long n) {
    mixer_work& work = cur_work();
    constexpr int channels = Stereo ? 2 : 1;
    const long rounded = (sounding + 3) & ~3L;
    // The voices of a bus whose effect stage is off were mixed into the direct bus
    // (mix_run_voices). A stage that is on runs at every sounding step, with 0 when no
    // voice feeds its bus: a bus no voice wrote sums to 0 at every step, written straight
    // into its sums instead of adding up cleared accumulators. The flags cannot change
    // between the voices and here: the toolkit is only polled after the block leaves.
    const bool filter_on = cur_settings().keyboard_filter_flag, reverb_on = cur_settings().master_reverb_flag;
    const auto bus_sums = [&](int c, int b, int* sums) {
        if (buses & (1 << b))
            step_sums(work.run_acc[c][b], sums, rounded);
        else
            std::memset(sums, 0, sizeof(int) * rounded);
    };
    for (int c = Stereo ? 1 : 0; c < (Stereo ? 3 : 1); c++) {
        bus_sums(c, BUS_DIRECT, work.run_values[c]);
        if (filter_on) bus_sums(c, BUS_FILTER, work.run_sums[c][BUS_FILTER]);
        if (reverb_on) bus_sums(c, BUS_REVERB, work.run_sums[c][BUS_REVERB]);
    }
    if (Stereo && reverb_on) bus_sums(0, BUS_REVERB, work.run_sums[0][BUS_REVERB]);

    // The effect stages, each over the sounding steps of the run (a stage's state moves
    // on step by step, but no stage feeds another within a step except through the sum
    // the spatial lines take last).
    if (filter_on || reverb_on || cur_settings().spatialize_flag) {
        if constexpr (Stereo) {
            int* left = work.run_values[1];
            int* right = work.run_values[2];
            if (filter_on) {
                int* fl = work.run_sums[1][BUS_FILTER];
                int* fr = work.run_sums[2][BUS_FILTER];
                SmoothingFilterRun(cur_effects().filter_left, fl, sounding);
                SmoothingFilterRun(cur_effects().filter_right, fr, sounding);
                for (long t = 0; t < sounding; t++) {
                    left[t] += fl[t];
                    right[t] += fr[t];
                }
            }
            if (reverb_on) {
                // The mono reverb runs in stereo too, so its echoes carry on if the output
                // goes back to mono; the left and right reverbs make the reverb bus heard
                // in stereo.
                int* rl = work.run_sums[1][BUS_REVERB];
                int* rr = work.run_sums[2][BUS_REVERB];
                ReverbRun(cur_effects().reverb_mono, work.run_sums[0][BUS_REVERB], sounding);
                ReverbRun(cur_effects().reverb_left, rl, sounding);
                ReverbRun(cur_effects().reverb_right, rr, sounding);
                for (long t = 0; t < sounding; t++) {
                    left[t] += rl[t];
                    right[t] += rr[t];
                }
            }
            if (cur_settings().spatialize_flag) SpatialDelayRun(left, right, sounding);
        } else {
            int* mono = work.run_values[0];
            if (filter_on) {
                int* f = work.run_sums[0][BUS_FILTER];
                SmoothingFilterRun(cur_effects().filter_mono, f, sounding);
                for (long t = 0; t < sounding; t++) mono[t] += f[t];
            }
            if (reverb_on) {
                int* r = work.run_sums[0][BUS_REVERB];
                ReverbRun(cur_effects().reverb_mono, r, sounding);
                for (long t = 0; t < sounding; t++) mono[t] += r[t];
            }
            // In mono the spatial lines carry zeros; they still advance, as in stereo.
            if (cur_settings().spatialize_flag) SpatialDelayRun(nullptr, nullptr, sounding);
        }
    }

    // Two samples per step and channel: the midpoint from the previous value, then the
    // value (its low 16 bits: sums wrap, nothing is clipped).
    int16_t* out = work.staging + work.staging_index;
    if constexpr (Stereo) {
        midpoints_and_values<2>(work.run_values[1], work.run_values[2], sounding, work.prev_left, work.prev_right, out);
    } else {
        midpoints_and_values<1>(work.run_values[0], nullptr, sounding, work.prev_mono, work.prev_mono, out);
    }
    const long per_step = 2 * channels;
    if (n > sounding) std::memset(out + per_step * sounding, 0, sizeof(int16_t) * per_step * (n - sounding));
    cur_mixer().cur_sample_index += static_cast<unsigned>(n);
    return staged(per_step * n, channels);
}

// Renders the steps from the current one up to the next change: starts of notes and the
// pitch wheel have been handled for this step. Returns false when a stop arrived.
template <bool Stereo>
bool render_run() {
    mixer_work& work = cur_work();
    const unsigned first_step = cur_mixer().cur_sample_index;
    const long per_step = Stereo ? 4 : 2;
    long n = std::min<long>(RUN_STEPS, (MIXER_BLOCK_SAMPLES - work.staging_index + per_step - 1) / per_step);
    if (cur_mixer().cur_event_ptr) {
        // Unsigned: a note behind the position is reached again only when the step
        // counter wraps, as it would be step by step.
        const unsigned to_note = cur_mixer().cur_event_ptr->scaled_start - first_step;
        if (to_note < static_cast<unsigned long>(n)) n = to_note;
    }
    if (cur_mixer().cur_control_message_index < cur_events().num_control_messages && cur_events().control_messages) {
        const unsigned due = static_cast<unsigned>(cur_events().control_messages[cur_mixer().cur_control_message_index].scaled_position);
        const unsigned long to_message = due > first_step ? due - first_step : 1;
        if (to_message < static_cast<unsigned long>(n)) n = static_cast<long>(to_message);
    }
    if (n < 1) n = 1;

    const int buses = mix_run_voices<Stereo>(static_cast<int>(n));

    // Back into the notes, and out of the slots in the order the steps would have taken
    // them out.
    const int count_at_start = cur_mixer().num_events_in_array;
    run_voice* removed[NUM_SLOTS];
    int num_removed = 0;
    for (int i = 0; i < work.num_run_voices; i++) {
        run_voice& rv = work.run_voices[i];
        rv.e->position = rv.pos;
        rv.e->looping = rv.looping;
        rv.e->loop_count = rv.loop_count;
        if (rv.removed_at >= 0) removed[num_removed++] = &rv;
    }
    std::sort(removed, removed + num_removed, [](const run_voice* a, const run_voice* b) {
        return a->removed_at != b->removed_at ? a->removed_at < b->removed_at : a->slot < b->slot;
    });
    for (int i = 0; i < num_removed; i++) {
        work.stamp_steps_ahead = removed[i]->removed_at;
        end_voice(removed[i]->slot);
    }
    work.stamp_steps_ahead = 0;

    // Voices only leave during a run, so the steps with a voice in a slot come first
    // and the silent ones (if any) after them.
    long sounding_steps = n;
    if (count_at_start == 0)
        sounding_steps = 0;
    else if (count_at_start > 0 && num_removed >= count_at_start)
        sounding_steps = removed[count_at_start - 1]->removed_at;
    // The last voice ended with no note to come: the song ends with the first silent step.
    if (!cur_mixer().cur_event_ptr && sounding_steps < n) n = sounding_steps + 1;
    return finish_run<Stereo>(buses, sounding_steps, n);
}

// Sleeps the five seconds that let the port play what is queued; false on a stop.
bool end_of_song_wait() {
    auto until = pace_clock::now() + std::chrono::seconds(5);
    while (pace_clock::now() < until) {
        cur_hooks().check_forms();
        if (stop_flag) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !stop_flag;
}

}  // namespace

int MixerSlotCursor() { return cur_work().slot_cursor; }

void MixerOutputSamples(const int* a, const int* b, long count, int16_t& prev_a, int16_t& prev_b, int16_t* out) {
    if (b)
        midpoints_and_values<2>(a, b, count, prev_a, prev_b, out);
    else
        midpoints_and_values<1>(a, nullptr, count, prev_a, prev_a, out);
}

long MixerStagedSamples(const int16_t** samples) {
    if (samples) *samples = cur_work().staging;
    return cur_work().staging_index;
}

void SetMaxPolyphony(int polyphony) {
    if (polyphony < 1) polyphony = 1;
    if (polyphony > 16) polyphony = 16;
    cur_settings().max_polyphony = polyphony;
    if (!cur_mixer().mixer_playing_flag) {
        for (m_event*& slot : cur_mixer().events_array) slot = nullptr;
        cur_mixer().num_events_in_array = 0;
        cur_work().slot_cursor = 0;
        return;
    }
    for (int k = polyphony; k < NUM_SLOTS; k++) {
        if (cur_mixer().events_array[k]) end_voice(k);
    }
    if (cur_work().slot_cursor >= polyphony) cur_work().slot_cursor = 0;
}

namespace {
void play_song(int mode);
struct playing_scope {
    playing_scope() { cur_mixer().mixer_playing_flag = 1; }
    ~playing_scope() { cur_mixer().mixer_playing_flag = 0; }
};
}  // namespace

void PlayMEvents(int mode) {
    playing_scope playing;
    play_song(mode);
}

namespace {
// The voices, the wheel and the staging buffer as a song starts playing from the current
// position.
void prepare_song() {
    cur_mixer().cur_control_message_index = 0;
    for (float& r : cur_mixer().channel_pitch_ratio) r = 1.0f;
    // Every slot, not only those below the maximum: a slot left over from an earlier
    // song must never come back into use.
    for (m_event*& slot : cur_mixer().events_array) slot = nullptr;
    cur_mixer().num_events_in_array = 0;
    cur_work().slot_cursor = 0;
    cur_work().staging_index = 0;
    cur_work().pace_started = false;
}

// One run of steps: the notes due now, the wheel, then the steps up to the next change.
// False when a stop arrived.
inline bool song_run() {
    if (!start_due_notes()) return false;
    apply_pitch_wheel();
    return cur_settings().keyboard_stereo_flag ? render_run<true>() : render_run<false>();
}

inline bool song_sounds() { return cur_mixer().cur_event_ptr || cur_mixer().num_events_in_array; }

void rewind_song() {
    cur_mixer().cur_sample_index = 0;
    cur_mixer().cur_event_ptr = cur_events().m_event_list_head ? cur_events().m_event_list_head->next : nullptr;
}

void play_song(int mode) {
    if (cur_settings().output_raw_flag) OpenRawOutput();
    if (cur_mixer().mixer_port_flag) InitAudio();
    prepare_song();

    while (song_sounds())
        if (!song_run()) return;

    if (cur_output().audio_port && !end_of_song_wait()) return;
    rewind_song();
    CloseRawOutput();
    if (mode == 1) {
        if (cur_output().audio_port) CloseAudio();
        cur_hooks().restore_idle_controls();
        return;
    }
    RequestStop();
}
}  // namespace

void MixerBegin() {
    prepare_song();
    cur_mixer().mixer_playing_flag = 1;
    cur_work().pull_taken = MIXER_BLOCK_SAMPLES;
    cur_work().pull_block_muted = false;
    cur_work().pull_ended = false;
    cur_work().pull_given = cur_work().pull_made = 0;
    forget_shows();
}

long long MixerPulledSamples() { return cur_work().pull_given; }

int MixerPullEnded() { return cur_work().pull_ended ? 1 : 0; }

long MixerKeptShows() { return static_cast<long>(cur_work().kept_shows.size() - cur_work().kept_first); }

void MixerEnd() {
    cur_work().pull_ended = true;
    cur_work().pull_taken = MIXER_BLOCK_SAMPLES;
    forget_shows();
    cur_mixer().mixer_playing_flag = 0;
}

long MixerApplyShows(long long heard) {
    long applied = 0;
    // A hook may start another pull (a window that redraws); take each change off first.
    while (cur_work().kept_first < cur_work().kept_shows.size() && cur_work().kept_shows[cur_work().kept_first].at <= heard) {
        const kept_show k = cur_work().kept_shows[cur_work().kept_first++];
        if (k.key_index < 0)
            cur_hooks().show_playing_time(k.text);
        else
            cur_hooks().set_key_color(k.key_index, k.color);
        applied++;
    }
    if (cur_work().kept_first == cur_work().kept_shows.size()) forget_shows();
    return applied;
}

long MixerRender(int16_t* out, long frames) {
    const int channels = cur_settings().keyboard_stereo_flag ? 2 : 1;
    const long wanted = frames > 0 ? frames * channels : 0;
    long given = 0;
    cur_work().pull_mode = true;
    while (given < wanted) {
        if (cur_work().pull_taken < MIXER_BLOCK_SAMPLES) {
            const long n = std::min(wanted - given, MIXER_BLOCK_SAMPLES - cur_work().pull_taken);
            std::memcpy(out + given, cur_work().pull_block + cur_work().pull_taken, sizeof(int16_t) * n);
            cur_work().pull_taken += n;
            given += n;
            continue;
        }
        if (cur_work().pull_ended || stop_flag) break;
        if (!song_sounds()) {
            // The end of the song: the samples staged past the last whole block are not
            // sent, as with a port, and the position goes back to the start.
            rewind_song();
            cur_work().pull_ended = true;
            cur_mixer().mixer_playing_flag = 0;
            break;
        }
        // A block made for the caller goes straight into out when it all fits there, else
        // it waits in pull_block (pull_taken back to its start).
        cur_work().pull_block_muted = false;
        cur_work().pull_direct = wanted - given >= MIXER_BLOCK_SAMPLES ? out + given : nullptr;
        cur_work().pull_direct_done = false;
        while (cur_work().pull_taken == MIXER_BLOCK_SAMPLES && !cur_work().pull_block_muted &&
               !cur_work().pull_direct_done && song_sounds())
            if (!song_run()) break;
        cur_work().pull_direct = nullptr;
        if (cur_work().pull_direct_done) {
            given += MIXER_BLOCK_SAMPLES;
            continue;
        }
        if (stop_flag && cur_work().pull_taken == MIXER_BLOCK_SAMPLES) break;
        // A muted block gives nothing; return, so that the caller's loop goes on between
        // blocks as it does with sound.
        if (cur_work().pull_block_muted) break;
    }
    cur_work().pull_mode = false;
    cur_work().pull_given += given;
    return given / channels;
}

// Default-initialised: the run's accumulators, sums and lane groups (about 200 KB) are
// always written before they are read, so they are neither cleared nor touched until a
// run uses them; every other field has its own initial value.
mixer_state::mixer_state() : work(new mixer_work) {}
mixer_state::~mixer_state() = default;

bool MixerHoldsNote(const m_event* e) {
    if (!cur_mixer().mixer_playing_flag) return false;
    for (const m_event* voice : cur_mixer().events_array)
        if (voice == e) return true;
    return false;
}

}  // namespace vornu
