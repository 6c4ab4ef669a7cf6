// The loaded song's position and the steps that move it, its retiming, its stream to the
// outputs, and the ports.
#include "player/transport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "core/settings.h"
#include "instruments/instruments.h"
#include "player/player.h"
#include "song/event_list.h"
#include "song/retime.h"
#include "synth/audio_out.h"
#include "synth/mixer.h"

namespace vornu {

namespace {

using clock_type = std::chrono::steady_clock;

// Pacing by the clock starts again rather than rushing after a stretch this much behind.
constexpr double PACE_RESTART_SECONDS = 0.5;

// Moves the position back to target: the notes played since, up to the one starting where
// the position stood, are restored first.
void step_back_to(unsigned target) {
    // The start position is taken before anything moves, so the restore below can stop at the note
    // starting there. Clearing back_tracking_flag makes the next ReadyNotesForPlay skip its full
    // restore, because the notes passed are restored here.
    const unsigned before = cur_mixer().cur_sample_index;
    cur_settings().back_tracking_flag = 0;
    // Notes are restored from the head of the list through the first one whose scaled_start equals
    // before; if no note starts exactly there, the whole list is restored.
    RestoreLoadedNotes(&before);
    MovePositionTo(target);
}

int output_channels() { return cur_settings().keyboard_stereo_flag ? 2 : 1; }

double output_rate() { return cur_settings().sample_rate > 0 ? cur_settings().sample_rate : 44100; }

// The stream sample the listener hears now: what the pull calls gave less what the port
// still holds.
long long heard_samples() { return MixerPulledSamples() - ALgetfilled(cur_output().audio_port); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Song position.

void RestoreLoadedNotes(const unsigned* stop_at) {
    // The saved fields are the loaded state; the matching note is itself restored before the loop
    // breaks.
    for (m_event* e = FirstMEvent(); e; e = e->next) {
        e->position = e->saved_position;
        e->looping = e->saved_looping;
        e->loop_count = e->saved_loop_count;
        if (stop_at && e->scaled_start == *stop_at) break;
    }
}

void ReadyNotesForPlay() {
    // A flag still set means an earlier play may have moved notes without restoring them, so every
    // note is reset once before the flag is set again.
    if (cur_settings().back_tracking_flag) {
        cur_settings().back_tracking_flag = 0;
        RestoreLoadedNotes();
    }
    cur_settings().back_tracking_flag = 1;
}

unsigned MovePositionTo(unsigned target) {
    // With no note at or after target, neither cur_sample_index nor cur_event_ptr changes.
    for (m_event* e = FirstMEvent(); e; e = e->next) {
        if (e->scaled_start >= target) {
            cur_mixer().cur_sample_index = e->scaled_start;
            cur_mixer().cur_event_ptr = e;
            break;
        }
    }
    if (cur_events().control_messages) {
        // Messages with a negative scaled_position are never chosen; if none is due at or after
        // the new position, the index stays as it was.
        for (int i = 0; i < cur_events().num_control_messages; i++) {
            if (cur_events().control_messages[i].scaled_position >= 0 &&
                static_cast<unsigned>(cur_events().control_messages[i].scaled_position) >= cur_mixer().cur_sample_index) {
                cur_mixer().cur_control_message_index = i;
                break;
            }
        }
    }
    return cur_mixer().cur_sample_index;
}

unsigned StepPositionBack(bool fast) {
    if (!SongLoaded()) return SongPosition();
    // R steps are two seconds; positions are unsigned.
    const unsigned r = static_cast<unsigned>(cur_settings().sample_rate);
    // The arithmetic is done in 64 bits so that 5 * r cannot wrap. Example at 44100: slow from
    // 200000 gives 155900, which is above 88200 and stands; fast from 500000 gives 279500, above
    // 264600.
    uint64_t target = cur_mixer().cur_sample_index;
    if (fast) {
        if (target > 5ull * r) target -= 5ull * r;
        if (target <= 6ull * r) target = 0;
    } else {
        if (target > 2ull * r) target -= r;
        if (target <= 2ull * r) target = 0;
    }
    // The position then lands on the first note at or after target, not on target itself.
    step_back_to(static_cast<unsigned>(target));
    return cur_mixer().cur_sample_index;
}

unsigned StepPositionForward(bool fast) {
    if (!SongLoaded()) return SongPosition();
    const uint64_t r = static_cast<unsigned>(cur_settings().sample_rate);
    // Example at 44100, fast: 220500 steps are added; the sum is clamped to the last note's start
    // before narrowing back to unsigned.
    uint64_t target = static_cast<uint64_t>(cur_mixer().cur_sample_index) + (fast ? 5 * r : r);
    if (target > cur_events().max_sample_index) target = cur_events().max_sample_index;
    return MovePositionTo(static_cast<unsigned>(target));
}

unsigned HeardPosition() {
    // Without a port, the channel count follows the Stereo switch.
    const int channels = cur_output().audio_port ? ALgetchannels(cur_output().audio_port) : output_channels();
    // Two samples per step and channel.
    const long unheard_samples = ALgetfilled(cur_output().audio_port) + MixerStagedSamples(nullptr);
    // Example: 8192 waiting samples in stereo are 8192 / 4 = 2048 steps; a result at or past the
    // position gives 0 rather than wrapping.
    const uint64_t unheard_steps = static_cast<uint64_t>(unheard_samples) / (2u * static_cast<unsigned>(channels));
    return unheard_steps >= cur_mixer().cur_sample_index ? 0u : cur_mixer().cur_sample_index - static_cast<unsigned>(unheard_steps);
}

void StepBackToHeardPosition() {
    if (!SongLoaded() || cur_mixer().cur_sample_index == 0) return;
    const unsigned heard = HeardPosition();
    // Nothing waits unheard, so there is nothing to restore.
    if (heard == cur_mixer().cur_sample_index) return;
    step_back_to(heard);
}

void RetimeSong(int old_rate) {
    if (!SongLoaded()) return;
    // The target is computed from the position at the old rate before the list is rescaled; the
    // notes' steps are then recomputed from the instruments.
    const unsigned target = RetimeSteps(cur_mixer().cur_sample_index, old_rate, cur_settings().sample_rate);
    RetimeMEventList(old_rate, cur_settings().sample_rate);
    LoadInstruments(FirstMEvent());
    // The position is set first, so when no note follows the target, it stays at the rescaled
    // time.
    cur_mixer().cur_sample_index = target;
    MovePositionTo(target);
}

void SetPolyphonyLimit(int voices) { SetMaxPolyphony(voices); }

// ---------------------------------------------------------------------------------------
// The stream of a playing song.

void OpenSongStream(song_stream& stream) {
    if (cur_settings().output_raw_flag) OpenRawOutput();
    if (cur_mixer().mixer_port_flag) InitAudio();
    // The shows flag is set before MixerBegin, so the pull keeps what it shows from its first
    // block.
    cur_mixer().mixer_keep_shows_flag = 1;
    MixerBegin();
    stream.paced = false;
}

double SongStreamWait(song_stream& stream) {
    if (cur_settings().keyboard_mute_flag) return 0.0;
    if (cur_output().audio_port) {
        // The wait covers only the samples that do not fit. Example: 4410 too many in stereo at
        // 44100 is 4410 / 2 / 44100 = 0.05 s.
        const long over = ALgetfilled(cur_output().audio_port) + MIXER_BLOCK_SAMPLES - AUDIO_PORT_QUEUE_SAMPLES;
        if (over <= 0) return 0.0;
        return static_cast<double>(over) / output_channels() / output_rate();
    }
    if (!cur_mixer().mixer_pace_flag) return 0.0;
    const auto now = clock_type::now();
    // A first block, or one more than half a second late, restarts the clock at now, so no burst
    // of catch-up blocks follows.
    if (!stream.paced || std::chrono::duration<double>(now - stream.next_block_due).count() > PACE_RESTART_SECONDS) {
        stream.paced = true;
        stream.next_block_due = now;
    }
    return std::max(0.0, std::chrono::duration<double>(stream.next_block_due - now).count());
}

bool SendSongBlock(song_stream& stream) {
    int16_t block[MIXER_BLOCK_SAMPLES];
    const int channels = output_channels();
    // The mixer is asked for frames, the block size divided by channels; the count it returns
    // times channels gives samples.
    const long samples = MixerRender(block, MIXER_BLOCK_SAMPLES / channels) * channels;
    if (samples <= 0) return false;
    if (cur_output().audio_port) ALwritesamps(cur_output().audio_port, block, samples);
    if (cur_output().fp_out_raw) {
        const size_t written = std::fwrite(block, sizeof(int16_t), static_cast<size_t>(samples), cur_output().fp_out_raw);
        (void)written;   // write errors on the raw file are ignored
    }
    if (cur_mixer().mixer_block_sink) cur_mixer().mixer_block_sink(block, samples);
    // Only a paced stream advances its due time. Example: 2048 stereo samples at 44100 add 1024 /
    // 44100, about 23 ms.
    if (stream.paced)
        stream.next_block_due += std::chrono::duration_cast<clock_type::duration>(
            std::chrono::duration<double>(static_cast<double>(samples) / channels / output_rate()));
    return true;
}

bool SongStreamEnded() { return MixerPullEnded() != 0; }

void PassOnKeptShows() {
    // Muted, nothing is heard: the keys need not wait for the sound.
    const bool in_step = cur_settings().keyboard_sync_flag && !cur_settings().keyboard_mute_flag;
    // The maximum count passes on every kept show at once.
    MixerApplyShows(in_step ? heard_samples() : std::numeric_limits<long long>::max());
}

void PassOnAllKeptShows() { MixerApplyShows(std::numeric_limits<long long>::max()); }

bool KeptShowsPending() { return MixerKeptShows() > 0; }

void CloseSongStream() {
    CloseRawOutput();
    if (cur_output().audio_port) CloseAudio();
    // The pull ends before the shows flag is cleared, so no block is kept for a closed stream.
    MixerEnd();
    cur_mixer().mixer_keep_shows_flag = 0;
}

// ---------------------------------------------------------------------------------------
// The ports.

bool SongPortOpen() { return cur_output().audio_port != nullptr; }

void ReopenSongPort() {
    // The port is closed whether or not it was open, so InitAudio always opens it with the current
    // settings.
    CloseAudio();
    InitAudio();
}

void CloseSongOutputs() {
    if (cur_output().audio_port) CloseAudio();
    CloseRawOutput();
}

void CloseAllOutputs() {
    CloseSongOutputs();
    // The computer keyboard's port closes last, after the song's outputs.
    CloseQWERTYAudio();
}

}  // namespace vornu
