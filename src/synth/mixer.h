// The playback mixer: voice slots, rendering steps, staging into 2000-sample blocks.
#pragma once
#include <cstdint>
#include <memory>

#include "core/engine_parts.h"
#include "core/keys.h"

namespace vornu {

struct m_event;

extern const int program_filter_flags[128];

constexpr long MIXER_BLOCK_SAMPLES = 2000;

// Whether the processor runs the AVX2 build of the lane code.
extern const int mixer_wide_available;

struct mixer_work;

// The mixer of one engine: the song position, the voice slots, the pitch-wheel ratios,
// its switches, and its working state (mixer_work).
struct mixer_state {
    unsigned cur_sample_index = 0;          // the step being rendered
    m_event* cur_event_ptr = nullptr;       // the next note to start, null after the last
    int cur_control_message_index = 0;      // the next pitch-wheel message
    m_event* events_array[32] = {};
    float velocity_array[32] = {};
    int num_events_in_array = 0;
    float channel_pitch_ratio[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

    // When no audio port is open and the mix is not muted, the mixer sleeps so that blocks
    // leave no faster than real time (the port's blocking write paces it otherwise).
    // vornu-render turns this off to render flat out.
    int mixer_pace_flag = 1;

    // 1 while a song plays: during PlayMEvents (the toolkit's callbacks run nested inside
    // it then), and for the pull calls from MixerBegin until the pull reaches the end of
    // the song or MixerEnd. The voice slots then point into the playback event list,
    // which nothing may free meanwhile.
    int mixer_playing_flag = 0;

    // PlayMEvents opens the song player's port at the start of a song (InitAudio). vornu-render
    // and the engine tests turn this off: no device is touched and the end of a song does not
    // wait for one.
    int mixer_port_flag = 1;

    // Voices are mixed four at a time in vector lanes. 1: with the AVX2 build of the lane
    // code, where the processor has AVX2 (mixer_wide_available); 0: with the baseline
    // x86-64 build. Both give the same samples; tests switch between them to show it.
    int mixer_wide_flag = mixer_wide_available;

    // In the AVX2 build, a group of lanes whose waves lie near each other can read its
    // samples with one vector gather instead of a load per lane. Gathers take a third of the
    // time on some processors and several times as long on others: -1 (the default) times
    // both ways once and keeps the faster; 1 gathers, 0 does not. The samples are the same.
    int mixer_gather_flag = -1;

    // Called with every block the mixer writes (after the port and the raw file); null for
    // none. vornu-render writes its output file from here.
    void (*mixer_block_sink)(const int16_t* samples, long count) = nullptr;

    // What the pull calls show, kept for the caller. With mixer_keep_shows_flag set, the key
    // colours and the playing-time text that a pull produces are not passed to the hooks at
    // once but kept, each stamped with the stream sample at which it is heard: the count of
    // samples (both channels) the pull calls have given out since MixerBegin, up to the step
    // where the change happens. The caller passes them on with MixerApplyShows as its output
    // plays them (keys in step with the sound), or at once. Pull calls never wait for a port:
    // keeping the keys in step is the caller's part. 0 (the default): the hooks are called at
    // once, as while playing.
    int mixer_keep_shows_flag = 0;

    std::unique_ptr<mixer_work> work;

    mixer_state();
    mixer_state(const mixer_state&) = delete;
    mixer_state& operator=(const mixer_state&) = delete;
    ~mixer_state();
};

inline mixer_state& cur_mixer() { return *bound_parts.mixer; }

// The output samples of `count` steps from their sums (a: mono or left, b: right, null
// in mono): per step and channel the midpoint from the previous value, then the value's
// low 16 bits, channels interleaved. prev_a / prev_b hold the previous values (the same
// variable twice in mono) and become the last ones. The mixer makes every run's samples
// so, in the build mixer_wide_flag chooses.
void MixerOutputSamples(const int* a, const int* b, long count, int16_t& prev_a, int16_t& prev_b, int16_t* out);

// Plays the loaded song from the current position. The toolkit is polled after every
// started note that has a successor and after every block (muted or not), and every
// 20 ms of the wait at the end of a song. mode 0 (Play button): at the end the
// position is rewound and the stop signal raised; mode 1 (play list): the port is closed,
// the controls are restored and it returns. A stop (stop_flag, tested after every toolkit
// poll and every block) makes it return at once in both modes, leaving the position, the
// port and the raw file as they are for the recovery.
void PlayMEvents(int mode);

// The pull calls: the stream of the loaded song from the current position, block by
// block as PlayMEvents sends them to a port, into the caller's buffer. MixerBegin starts
// the song (voices empty, as Play does); each MixerRender writes the next `frames` frames
// (one sample each in mono, left and right in stereo) and returns how many it wrote:
// fewer at the end of the song (the position is then rewound), at a stop, or when Mute
// dropped a block (it returns after each dropped block, having given what came before;
// the song goes on with the next call), 0 after the end. The samples are the same for
// any sequence of frame counts. Neither opens a port or the raw file, and the toolkit is
// not polled from inside.
void MixerBegin();
long MixerRender(int16_t* out, long frames);
// 1 once a pull has reached the end of the song (until the next MixerBegin).
int MixerPullEnded();
// The caller stops pulling before the end (a stop): the song no longer plays
// (mixer_playing_flag 0) and nothing kept for it is passed on. The position stays.
void MixerEnd();

// Samples (both channels) given out by the pull calls since MixerBegin.
long long MixerPulledSamples();

// Passes every kept change stamped at or before `heard` to the hooks (set_key_color,
// show_playing_time), in the order they happened, and forgets it. Returns how many.
// MixerBegin forgets what was kept.
long MixerApplyShows(long long heard);

// The number of changes kept and not yet passed on.
long MixerKeptShows();

// Sets max_polyphony (1..16). While playing it empties the voice slots from the new
// maximum upward, lowering num_events_in_array for each voice it removes and bringing the
// slot cursor back below the maximum (the polyphony counter calls this). While idle the
// slots may point into a list freed since, so they are only forgotten: the next Play
// starts with empty slots anyway.
void SetMaxPolyphony(int polyphony);

// The samples staged since the last block was sent (fewer than a block; the end of a song
// does not send them). Returns their count and points *samples at them.
long MixerStagedSamples(const int16_t** samples);

// The slot the next started note takes.
int MixerSlotCursor();

// Whether a note holds a voice slot of the mixer while it plays (a pull or PlayMEvents).
bool MixerHoldsNote(const m_event* e);

// The colour a key returns to when its note ends (8 with Trace on, else its own idle
// colour, core/keys.h).
int IdleKeyColor(int key_index);

}  // namespace vornu
