// The mixer's own working state: the voices of a run in lanes, the run's accumulators,
// the staging buffer and previous output values, the pull calls' block, the kept display
// changes and the pacing clock. One per engine; only the mixer's files include this.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "synth/mixer.h"

namespace vornu {

struct m_event;

constexpr int NUM_SLOTS = 32;
constexpr int RUN_STEPS = 1000;   // a block of mono steps; the accumulators hold this many
constexpr int LANES = 4;        // lanes of a group, and ints per step of the accumulators
constexpr int WIDE_LANES = 8;   // lanes of a wide group, folded into the four when summed

template <int L>
struct lane_vec {
    typedef double d __attribute__((vector_size(8 * L)));
    typedef long long l __attribute__((vector_size(8 * L)));
    typedef float f __attribute__((vector_size(4 * L)));
    typedef int i __attribute__((vector_size(4 * L)));
};
typedef lane_vec<LANES>::d lane_d;
typedef lane_vec<LANES>::l lane_l;
typedef lane_vec<LANES>::f lane_f;
typedef lane_vec<LANES>::i lane_i;

// A voice of the run: its slot, its note and its state as it plays.
struct run_voice {
    int slot;
    m_event* e;
    int bus;
    double pos;
    int looping;
    int loop_count;
    int removed_at;   // step of the run at which the voice leaves its slot; -1: sounds on
};

// A group of lanes, kept as plain arrays: the kernel loads them into vectors of four
// doubles (one or two) and of four or eight floats and ints.
template <int L>
struct lane_group {
    static constexpr int lanes = L;
    typedef typename lane_vec<L>::f vf;
    typedef typename lane_vec<L>::i vi;
    alignas(32) double pos[L];
    alignas(32) double step[L];
    alignas(32) double finetune[L];
    // A lane needs a closer look (lane_events) once its position is beyond `high`: past
    // its loop end, or at or past the end of its wave. A lane that could stand still or
    // that moves backward is looked at after every step (high is -inf), so the lanes
    // need no test against their start.
    alignas(32) double high[L];
    double end[L], loop_end[L];   // sample_end, and loop_end (+inf for a lane that does not loop)
    alignas(32) float gain[L];
    alignas(32) float left_gain[L];
    alignas(32) float right_gain[L];
    bool active[L];             // the lane holds a sounding voice
    const int16_t* data[L];
    // For a gather of the lanes' samples (set_gather): each reads 32 bits whose high half
    // is its sample, at base + 2 * (offset + index) - 2 bytes. A lane at index 0 is not
    // read (nothing before a wave is): its sample, shifted to the high half, is in first.
    // Silent lanes are never read.
    bool gather;                // the lanes' waves are within reach of one base, and gathers pay
    const int16_t* base;
    alignas(32) int offset[L];
    alignas(32) int first[L];
    int voice[L];               // index into run_voices, -1 for an unused lane
    int num_buses;
    int bus[3];
    vi bus_mask[3];
};

// A change of the display kept for the caller of the pull calls (mixer_keep_shows_flag):
// a key colour, or with key_index -1 the playing-time text.
struct kept_show {
    long long at;
    int key_index;
    int color;
    char text[32];   // as show_time formats it
};

using pace_clock = std::chrono::steady_clock;

struct mixer_work {
    int slot_cursor = 0;
    // Previous output values, kept from song to song: the first midpoint of a song starts
    // from where the last one ended.
    int16_t prev_mono = 0, prev_left = 0, prev_right = 0;
    int display_countdown = 10;

    // One block plus the largest step (four samples), so that a step that crosses a block
    // boundary after a switch between mono and stereo still fits.
    int16_t staging[MIXER_BLOCK_SAMPLES + 4] = {};
    long staging_index = 0;

    // Pull calls (MixerRender): the blocks go to the caller instead of the port, the raw
    // file and the sink, and the toolkit is not polled from inside (the caller's loop is
    // outside). A block made but not yet taken waits here.
    bool pull_mode = false;
    bool pull_ended = true;
    int16_t pull_block[MIXER_BLOCK_SAMPLES] = {};
    long pull_taken = MIXER_BLOCK_SAMPLES;   // samples of pull_block already given out
    bool pull_block_muted = false;           // a block was completed and dropped (Mute)
    long long pull_given = 0;                // samples given out since MixerBegin
    long long pull_made = 0;                 // samples of the blocks made for the caller
    // While a pull call has room for a whole block, where the next block goes instead of
    // pull_block, and whether it went there.
    int16_t* pull_direct = nullptr;
    bool pull_direct_done = false;

    // The display changes kept for the caller of the pull calls.
    std::vector<kept_show> kept_shows;
    size_t kept_first = 0;   // the first one not passed on yet
    // Steps past the start of the run at which a change happens: voices leave their slots
    // after the run is mixed, each at its own step.
    long stamp_steps_ahead = 0;

    // Real-time pacing when no port holds the loop back.
    bool pace_started = false;
    pace_clock::time_point pace_origin;
    double pace_seconds = 0.0;

    // Per-step sums of the run: [mono, left, right][bus][step], one int per lane; the sum
    // of a step is the sum of its lanes.
    alignas(32) lane_i run_acc[3][3][RUN_STEPS];
    run_voice run_voices[NUM_SLOTS];
    int num_run_voices = 0;
    lane_group<LANES> run_groups[NUM_SLOTS / LANES];
    lane_group<WIDE_LANES> run_wide_groups[NUM_SLOTS / WIDE_LANES];
    alignas(32) int run_sums[3][3][RUN_STEPS];   // [mono, left, right][bus][step]
    alignas(32) int run_values[3][RUN_STEPS];    // [mono, left, right][step]
};

inline mixer_work& cur_work() { return *cur_mixer().work; }

}  // namespace vornu
