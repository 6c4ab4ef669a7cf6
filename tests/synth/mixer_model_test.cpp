// The mixer against a model that renders the same song one step at a time, one voice after
// the other, straight from the mixer's rules. Random songs exercise every option: mono and
// stereo, filter, reverb (also on chosen channels), spatial delay, polyphony 1 to 16,
// loops (also broken ones), pitch wheel, fine tune, pan and pan locks, muted channels,
// and settings changed from the toolkit polls while the song plays. The model and the
// mixer must agree on every sample, every key colour, every playing-time text and on
// where each note's wave stands at the end, with the vector lanes of either build.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/settings.h"
#include "core/stop.h"
#include "core/time_text.h"
#include "song/event_list.h"
#include "song_fixture.h"
#include "synth/effects.h"
#include "synth/mixer.h"

using namespace vornu;
using vornu::test::fixture_note;
using vornu::test::fixture_song;

namespace {

// A change made from a toolkit poll while the song plays.
struct poll_action {
    // Matched against the global counter `polls`, which poll() raises before it looks at the
    // actions, so the first call is poll 1. The model polls after each started note except the
    // song's last, and after each flushed block. make_song draws 1 to num_notes + 20, so an action
    // may fall on a poll that never comes and then never happens.
    int poll;     // the poll (counted from 1) that makes it
    // Selects the case in poll(). The four global flags and the channel reverb flag are toggled
    // from their current value, so two toggles on one poll cancel out.
    int what;     // 0 stereo, 1 filter, 2 reverb, 3 spatialize, 4 polyphony, 5 channel reverb,
                  // 6 channel pan, 7 channel fine tune
    int channel;
    // Read only for polyphony changes (what 4), drawn from 1 to 16.
    int value;
    // Read for channel pan (what 6) and fine tune (what 7), drawn from -0.4 up to 1.0. Pan clamps
    // a negative amount to 0; fine tune takes it as it is.
    float amount;
};

// Everything make_song draws. apply_settings copies the options and per-channel arrays into
// cur_settings(), the notes go to a fixture_song, and the wheel is installed as the control
// messages.
struct random_song {
    std::vector<fixture_note> notes;
    std::vector<control_message> wheel;
    // Polyphony is 1 to 16; the others are 0 or 1 flags.
    int polyphony, stereo, filter, reverb, spatialize, key_display, trace;
    // Indexed by channel 0 to 15, like every per-channel array here.
    float volume[16], pan[16], finetune[16];
    // About one channel in five is reverb-flagged and one in six has a locked pan. Nine in ten are
    // played.
    int reverb_flags[16], lock_pan[16], play[16];
    std::vector<poll_action> actions;
};

// The generator is seeded with the seed alone, so a seed always gives the same song. The tests
// rebuild a song for each way of playing it and rely on this. Changing the order of the draws
// below changes the song of every seed.
random_song make_song(unsigned seed) {
    std::mt19937 rng(seed);
    // pick includes both bounds; real draws from lo up to, but not including, hi.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    random_song s;
    s.polyphony = pick(1, 16);
    s.stereo = pick(0, 1);
    s.filter = pick(0, 1);
    s.reverb = pick(0, 1);
    s.spatialize = pick(0, 1);
    s.key_display = pick(0, 1);
    s.trace = pick(0, 1);
    for (int c = 0; c < 16; c++) {
        // Five draws in six give a random volume; the sixth keeps 1.0.
        s.volume[c] = pick(0, 5) ? real(0.1f, 1.2f) : 1.0f;
        s.pan[c] = real(0.0f, 1.0f);
        const int tune = pick(0, 9);
        // Half the channels keep 0. Three in ten get up to ±0.3, one in ten gets -0.5 and one in
        // ten gets -1.5. A large negative tune can drive a position backwards until the model's
        // "pos <= -1.0" check ends the voice. For example, step 1 at ratio 1 with -1.5 goes 0,
        // -0.5, -1.0, then the voice is removed.
        s.finetune[c] = tune < 5 ? 0.0f : tune < 8 ? real(-0.3f, 0.3f) : tune == 8 ? -0.5f : -1.5f;
        s.reverb_flags[c] = pick(0, 4) == 0;
        s.lock_pan[c] = pick(0, 5) == 0;
        s.play[c] = pick(0, 9) != 0;
    }
    // Starts are drawn within [0, length] and sorted. The model's start loop compares
    // note(next_note).start with the current step, so it needs the starts in non-decreasing order.
    const int num_notes = pick(1, 70);
    const unsigned length = static_cast<unsigned>(pick(10, 6000));
    std::vector<unsigned> starts;
    for (int i = 0; i < num_notes; i++) starts.push_back(static_cast<unsigned>(pick(0, static_cast<int>(length))));
    std::sort(starts.begin(), starts.end());
    for (int i = 0; i < num_notes; i++) {
        fixture_note n{starts[i], {}};
        // One note in 21 gets a tiny wave of 0 to 3 points, empty ones included; the rest get 1 to
        // 3000 points.
        const int size = pick(0, 20) == 0 ? pick(0, 3) : pick(1, 3000);
        for (int k = 0; k < size; k++) n.wave.push_back(static_cast<int16_t>(pick(-32768, 32767)));
        n.channel = pick(0, 15);
        n.program = pick(0, 127);
        n.percussion = pick(0, 5) == 0;
        n.velocity = real(0.0f, 1.6f);
        const int speed = pick(0, 19);
        // Speed 0 gives a step of 0, which the model ends on its first step unless fine tune moves
        // it. Speed 1 gives exactly 1; the rest are random.
        n.step_size = speed == 0 ? 0.0f : speed == 1 ? 1.0f : real(0.05f, 3.0f);
        n.pan = static_cast<uint8_t>(pick(0, 127));
        // Keys run from -2 to 89, so some fall outside 0..87; those are never lit or idled.
        n.key_index = pick(-2, 89);
        // A loop is set only on a non-empty wave. With loop_count 0, the first pass beyond
        // loop_end just clears looping, and the note plays on.
        if (pick(0, 1) && size > 0) {
            n.looping = 1;
            n.loop_count = pick(0, 6);
            n.loop_start = static_cast<unsigned>(pick(0, size));
            n.loop_end = static_cast<unsigned>(pick(0, size + 2));   // may lie before the start or past the end
        }
        s.notes.push_back(n);
    }
    const int num_wheel = pick(0, 12);
    std::vector<int> positions;
    // About one position in eleven is -5, which sorts ahead of the rest.
    for (int i = 0; i < num_wheel; i++) positions.push_back(pick(0, 10) == 0 ? -5 : pick(0, static_cast<int>(length)));
    std::sort(positions.begin(), positions.end());
    for (int p : positions) {
        control_message m{};
        m.channel = static_cast<uint8_t>(pick(0, 15));
        m.scaled_position = p;
        m.ratio = real(0.5f, 2.0f);
        s.wheel.push_back(m);
    }
    // Up to six actions, each with a poll, a kind, a channel, a polyphony value and an amount.
    const int num_actions = pick(0, 6);
    for (int i = 0; i < num_actions; i++)
        s.actions.push_back({pick(1, num_notes + 20), pick(0, 7), pick(0, 15), pick(1, 16), real(-0.4f, 1.0f)});
    return s;
}

// The same starting settings for the model and the mixer. Mute is off and the rate is fixed at
// 22050, which feeds the time text. Every keyboard play flag is on, and channel c gets colour 20 +
// c, so a recorded colour tells the channel.
void apply_settings(const random_song& s) {
    cur_settings().max_polyphony = s.polyphony;
    cur_settings().keyboard_stereo_flag = s.stereo;
    cur_settings().keyboard_filter_flag = s.filter;
    cur_settings().master_reverb_flag = s.reverb;
    cur_settings().spatialize_flag = s.spatialize;
    cur_settings().keyboard_on_flag = s.key_display;
    cur_settings().keyboard_trace_flag = s.trace;
    cur_settings().keyboard_mute_flag = 0;
    cur_settings().sample_rate = 22050;
    cur_settings().white_key_bkg = 7;
    for (int c = 0; c < 16; c++) {
        cur_settings().channel_volume[c] = s.volume[c];
        cur_settings().channel_pan[c] = s.pan[c];
        cur_settings().channel_finetune[c] = s.finetune[c];
        cur_settings().channel_reverb_flags[c] = s.reverb_flags[c];
        cur_settings().lock_pan_flags[c] = s.lock_pan[c];
        cur_settings().channel_play_flags[c] = s.play[c];
        cur_settings().keyboard_play_flags[c] = 1;
        cur_settings().channel_colors[c] = 20 + c;
    }
}

// What a play shows to the outside.
struct observed {
    // The staged samples, all blocks followed by the remainder.
    std::vector<int16_t> samples;
    // Each (key, colour) pair in the order it was shown.
    std::vector<std::pair<int, int>> keys;
    std::vector<std::string> times;
    // Each note's final wave position and loop count, in song order.
    std::vector<double> positions;
    std::vector<int> loop_counts;
};

// Globals, because the hooks and set_polyphony are plain function pointers without context. seen
// collects what is shown, playing holds the actions poll() applies, and set_polyphony points
// either at the model's method or at SetMaxPolyphony.
observed* seen = nullptr;
const random_song* playing = nullptr;
int polls = 0;
void (*set_polyphony)(int) = nullptr;

// Both recorders append to seen, so it must be set while any hook can fire.
void record_key(int key, int color) { seen->keys.push_back({key, color}); }
void record_time(const char* text) { seen->times.push_back(text); }

// The same changes at the same polls, for the model and for the mixer.
void poll() {
    // Counts first, so the actions are matched against 1, 2, 3 and so on.
    ++polls;
    // Every action with this poll number is applied, in list order.
    for (const poll_action& a : playing->actions) {
        if (a.poll != polls) continue;
        switch (a.what) {
            case 0: cur_settings().keyboard_stereo_flag = !cur_settings().keyboard_stereo_flag; break;
            case 1: cur_settings().keyboard_filter_flag = !cur_settings().keyboard_filter_flag; break;
            case 2: cur_settings().master_reverb_flag = !cur_settings().master_reverb_flag; break;
            case 3: cur_settings().spatialize_flag = !cur_settings().spatialize_flag; break;
            case 4: set_polyphony(a.value); break;
            case 5: cur_settings().channel_reverb_flags[a.channel] = !cur_settings().channel_reverb_flags[a.channel]; break;
            // Pan stays in 0..1: a negative amount becomes 0.
            case 6: cur_settings().channel_pan[a.channel] = a.amount < 0 ? 0.0f : a.amount; break;
            case 7: cur_settings().channel_finetune[a.channel] = a.amount; break;
        }
    }
}

// ---------------------------------------------------------------------------------------
// The model.

struct model {
    // The song whose notes, wheel and actions are read; it must outlive the model.
    const random_song& song;
    // Copies of each note's position, looping and loop count, which the model moves on while the
    // fixture notes stay untouched.
    std::vector<double> position;
    std::vector<int> looping, loop_count;
    // Note index per voice slot, -1 when empty. There are 32 slots although polyphony is at most
    // 16, and set_polyphony clears up to 32.
    int slot[32];
    float gain[32];
    // count is the number of sounding voices; cursor is the slot the next note takes.
    int count = 0, cursor = 0;
    // Wheel ratio per channel, 1 until a message sets it.
    float ratio[16];
    size_t next_message = 0;
    unsigned step = 0;
    // The playing time is recorded on the 11th started note and every 11th after: each start
    // counts down from 10, records at 0 and resets.
    int countdown = 10;
    // The last staged whole-step values, which midpoint interpolates from.
    int16_t prev_mono = 0, prev_left = 0, prev_right = 0;
    smoothing_filter filter[3];   // mono, left, right
    reverb_unit* reverb[3];       // mono, left, right
    std::vector<int> line[2];
    int line_read[2] = {1, 1}, line_write[2] = {0, 0};
    std::vector<int16_t> staging;

    explicit model(const random_song& s) : song(s) {
        for (const fixture_note& n : s.notes) {
            position.push_back(0.0);
            looping.push_back(n.looping);
            loop_count.push_back(n.loop_count);
        }
        for (int& k : slot) k = -1;
        for (float& r : ratio) r = 1.0f;
        // Each filter starts with zeroed history and its two index fields set to 1 and 0.
        for (smoothing_filter& f : filter) f = smoothing_filter{{0}, 1, 0};
        for (reverb_unit*& r : reverb) {
            // The reverb units are zeroed, and their first three read indices are set to 1.
            r = new reverb_unit;
            std::memset(r, 0, sizeof *r);
            for (int i = 0; i < 3; i++) r->read[i] = 1;
        }
        // Both spatial rings are full length, so an index left over from a longer delay still
        // lands inside the ring after the delay is shortened.
        line[0].assign(SPATIAL_DELAY_ENTRIES, 0);
        line[1].assign(SPATIAL_DELAY_ENTRIES, 0);
    }
    ~model() {
        for (reverb_unit* r : reverb) delete r;
    }

    const fixture_note& note(int i) const { return song.notes[static_cast<size_t>(i)]; }

    // The key goes back to its idle colour only when the display is on, the channel shows on the
    // keyboard and the key is within 0..87 — the same test start() uses to light it.
    void idle_key(int i) {
        const fixture_note& n = note(i);
        if (cur_settings().keyboard_on_flag && cur_settings().keyboard_play_flags[n.channel] && n.key_index >= 0 && n.key_index < 88)
            record_key(n.key_index, IdleKeyColor(n.key_index));
    }

    // The key is idled before the slot is cleared, so the note index is still at hand.
    void remove(int k) {
        idle_key(slot[k]);
        slot[k] = -1;
        count--;
    }

    // Mirrors a polyphony change during play. Voices in slots p and above end with their keys
    // idled, and a cursor beyond the new range goes back to 0. For example, p = 2 with cursor 5
    // restarts at slot 0.
    void set_polyphony(int p) {
        cur_settings().max_polyphony = p;
        for (int k = p; k < 32; k++)
            if (slot[k] >= 0) remove(k);
        if (cursor >= p) cursor = 0;
    }

    // Notes on a channel that is not played are dropped before anything else, so they take no
    // slot, no countdown and no key. Otherwise slots are filled round-robin. With polyphony 2,
    // notes A, B and C take slots 0, 1 and 0, and C displaces A, idling A's key without changing
    // count.
    void start(int i) {
        const fixture_note& n = note(i);
        const int ch = n.channel;
        if (!cur_settings().channel_play_flags[ch]) return;
        if (cursor >= cur_settings().max_polyphony) cursor = 0;
        const int k = cursor;
        if (slot[k] >= 0)
            idle_key(slot[k]);
        else if (count < cur_settings().max_polyphony)
            count++;
        slot[k] = i;
        cursor = (cursor + 1) % cur_settings().max_polyphony;
        // Gain is fixed at start, so later volume changes do not reach a sounding voice.
        gain[k] = cur_settings().channel_volume[ch] * n.velocity;
        // An unlocked channel's pan follows each new note: pan 127 gives 1.0, fully right. It is
        // written into the settings, so every voice on that channel moves with it.
        if (!cur_settings().lock_pan_flags[ch]) cur_settings().channel_pan[ch] = static_cast<float>(n.pan / 127.0);
        // The time text uses the step at which this note starts. It is recorded before the note's
        // key lights.
        if (countdown == 0) {
            char text[32];
            FormatTimeText(text, sizeof text, PlayingSeconds(step, cur_settings().sample_rate));
            record_time(text);
            countdown = 10;
        } else {
            countdown--;
        }
        if (cur_settings().keyboard_on_flag && cur_settings().keyboard_play_flags[ch] && n.key_index >= 0 && n.key_index < 88)
            record_key(n.key_index, cur_settings().channel_colors[ch]);
    }

    // The value is written at the write index, then the ring is read one entry ahead. A value
    // therefore returns length - 1 steps later: with length 50, a value written at step 10 comes
    // back at step 59. With length 1, only the very first call reads entry 1; after that both
    // indices stay at 0 and the value passes straight through.
    int delay(int side, int length, int x) {
        std::vector<int>& ring = line[side];
        ring[line_write[side]] = x;
        const int y = ring[line_read[side]];
        line_read[side] = (line_read[side] + 1) % length;
        line_write[side] = (line_write[side] + 1) % length;
        return y;
    }

    // Halfway from the previous staged value to the new sum. Dividing a float by 2.0 works in
    // double, and the result is truncated toward zero: x = 1001, p = 0 gives 500, and x = -1001
    // gives -500. The mixer must use the same steps to match bit for bit.
    static int16_t midpoint(int x, int16_t p) {
        return static_cast<int16_t>(static_cast<int>(static_cast<float>(x - p) / 2.0 + static_cast<float>(p)));
    }

    // Each step starts the notes that begin at it, takes at most one wheel message, mixes the
    // voices into three buses, runs the effects and stages two or four values. A whole block then
    // goes out with a poll after it. The loop ends once all notes have started and no voice is
    // left.
    void play() {
        const int num_notes = static_cast<int>(song.notes.size());
        int next_note = 0;
        while (next_note < num_notes || count) {
            while (next_note < num_notes && note(next_note).start == step) {
                start(next_note);
                // There is no poll after the song's last note, only between starts.
                if (++next_note == num_notes) break;
                poll();
            }
            // Only one message per step is taken, so messages that fall due together are applied
            // on the following steps. The position is cast to unsigned before it is compared.
            if (next_message < song.wheel.size() &&
                static_cast<unsigned>(song.wheel[next_message].scaled_position) <= step) {
                ratio[song.wheel[next_message].channel] = song.wheel[next_message].ratio;
                next_message++;
            }
            // Bus 0 is dry, bus 1 is filtered and bus 2 is reverb. A reverb-flagged channel goes
            // to bus 2 even when its program is filtered; percussion is never filtered.
            int mono[3] = {0, 0, 0}, left[3] = {0, 0, 0}, right[3] = {0, 0, 0};
            for (int k = 0; k < cur_settings().max_polyphony; k++) {
                const int i = slot[k];
                if (i < 0) continue;
                const fixture_note& n = note(i);
                const int ch = n.channel;
                double& pos = position[i];
                // A voice ends before it adds anything once its position reaches the wave's end,
                // sinks to -1 or below, or its wave is empty. The step in which it ends therefore
                // contributes nothing from it.
                if (!(pos < static_cast<double>(n.wave.size())) || pos <= -1.0 || n.wave.empty()) {
                    remove(k);
                    continue;
                }
                // The point at the truncated position times the gain, truncated to int and then
                // cast to int16_t. The pan shares are taken from that cast value.
                const int v = static_cast<int16_t>(
                    static_cast<int>(gain[k] * static_cast<float>(n.wave[static_cast<size_t>(pos)])));
                const int bus = cur_settings().channel_reverb_flags[ch] ? 2 : program_filter_flags[n.program] && !n.percussion ? 1 : 0;
                mono[bus] += v;
                // Left takes 1 - pan and right takes pan, each truncated on its own. Pan 0.25 with
                // v = 1000 gives 750 and 250.
                left[bus] += static_cast<int>((1.0f - cur_settings().channel_pan[ch]) * static_cast<float>(v));
                right[bus] += static_cast<int>(cur_settings().channel_pan[ch] * static_cast<float>(v));
                const double before = pos;
                // Fine tune is added to the position advanced by step times wheel ratio. Position
                // 10, step 0.5, ratio 2 and tune 0 give 11.
                pos = static_cast<double>(cur_settings().channel_finetune[ch]) + (pos + static_cast<double>(n.step_size * ratio[ch]));
                bool jumped = false;
                // Past loop_end with no loops left, looping is cleared and the note runs on to its
                // end. Otherwise it jumps to loop_start + 1 and one loop is used. With loop_start
                // 100, loop_end 200 and count 2, it plays three passes before running on.
                if (looping[i] && pos > static_cast<double>(n.loop_end)) {
                    if (loop_count[i] <= 0) {
                        looping[i] = 0;
                    } else {
                        pos = static_cast<double>(n.loop_start + 1);
                        loop_count[i]--;
                        jumped = true;
                    }
                }
                // A voice whose position did not move, such as step 0 with tune 0, is ended; a
                // loop jump that lands on the same value is not.
                if (pos == before && !jumped) remove(k);
            }
            const bool stereo = cur_settings().keyboard_stereo_flag;
            // With no voice sounding, only zeros are staged: two in mono and four in stereo.
            // Filters, reverbs, delay lines and the previous values are left untouched.
            if (count == 0) {
                for (int j = 0; j < (stereo ? 4 : 2); j++) stage(0);
            } else {
                // Only bus 1 is filtered. Stereo uses the left and right filters, and mono uses
                // filter 0.
                if (cur_settings().keyboard_filter_flag) {
                    if (stereo) {
                        left[1] = SmoothingFilter(filter[1], left[1]);
                        right[1] = SmoothingFilter(filter[2], right[1]);
                    } else {
                        mono[1] = SmoothingFilter(filter[0], mono[1]);
                    }
                }
                // The mono reverb advances whenever reverb is on, even in stereo where only m,
                // which is not staged, uses it. This keeps its ring in step with the mixer's.
                if (cur_settings().master_reverb_flag) {
                    mono[2] = Reverb(*reverb[0], mono[2]);
                    if (stereo) {
                        left[2] = Reverb(*reverb[1], left[2]);
                        right[2] = Reverb(*reverb[2], right[2]);
                    }
                }
                const int m = mono[0] + mono[1] + mono[2];
                // In mono, l and r are 0, so with spatialize on the lines still move on, carrying
                // zeros.
                int l = stereo ? left[0] + left[1] + left[2] : 0;
                int r = stereo ? right[0] + right[1] + right[2] : 0;
                if (cur_settings().spatialize_flag) {
                    l = delay(0, cur_settings().spatialize_left_delay, l);
                    r = delay(1, cur_settings().spatialize_right_delay, r);
                }
                // Each step gives two frames: an interpolated one, then the step's own values.
                // That makes 2 samples per step in mono and 4 in stereo.
                if (stereo) {
                    stage(midpoint(l, prev_left));
                    stage(midpoint(r, prev_right));
                    stage(prev_left = static_cast<int16_t>(l));
                    stage(prev_right = static_cast<int16_t>(r));
                } else {
                    stage(midpoint(m, prev_mono));
                    stage(prev_mono = static_cast<int16_t>(m));
                }
            }
            step++;
            // A block leaves only when it is whole, and the poll follows it — the point where the
            // mixer sends a block and checks the window.
            if (staging.size() >= static_cast<size_t>(MIXER_BLOCK_SAMPLES)) {
                seen->samples.insert(seen->samples.end(), staging.begin(), staging.begin() + MIXER_BLOCK_SAMPLES);
                staging.erase(staging.begin(), staging.begin() + MIXER_BLOCK_SAMPLES);
                poll();
            }
        }
        // The tail shorter than a block goes out at the end, with no poll.
        seen->samples.insert(seen->samples.end(), staging.begin(), staging.end());
        seen->positions = position;
        seen->loop_counts = loop_count;
    }

    void stage(int16_t x) { staging.push_back(x); }
};

// Lets the plain function pointer set_polyphony reach the model that is playing.
model* the_model = nullptr;
void model_set_polyphony(int p) { the_model->set_polyphony(p); }

// The fixture is given no notes; the model reads the notes from the song itself. The globals are
// set before play and seen is cleared after it.
observed play_model(const random_song& s) {
    fixture_song reset({});
    apply_settings(s);
    observed o;
    seen = &o;
    playing = &s;
    polls = 0;
    model m(s);
    the_model = &m;
    set_polyphony = model_set_polyphony;
    m.play();
    the_model = nullptr;
    seen = nullptr;
    return o;
}

// Plays the song through the engine with the chosen vector lanes. It installs a copy of the wheel
// as the control messages and the recorders and poll() as hooks, then reads each fixture note's
// final position and loop count. The previous messages are restored before returning.
observed play_mixer(const random_song& s, int wide, int gather) {
    fixture_song song(s.notes);
    apply_settings(s);
    cur_mixer().mixer_wide_flag = wide;
    cur_mixer().mixer_gather_flag = gather;
    control_message* saved = cur_events().control_messages;
    const int saved_count = cur_events().num_control_messages;
    std::vector<control_message> wheel = s.wheel;
    // An empty wheel is installed as a null pointer with count 0.
    cur_events().control_messages = wheel.empty() ? nullptr : wheel.data();
    cur_events().num_control_messages = static_cast<int>(wheel.size());
    observed o;
    seen = &o;
    playing = &s;
    polls = 0;
    set_polyphony = SetMaxPolyphony;
    cur_hooks().check_forms = poll;
    cur_hooks().set_key_color = record_key;
    cur_hooks().show_playing_time = record_time;
    o.samples = song.play();
    for (size_t i = 0; i < song.size(); i++) {
        o.positions.push_back(song.note(i)->position);
        o.loop_counts.push_back(song.note(i)->loop_count);
    }
    cur_events().control_messages = saved;
    cur_events().num_control_messages = saved_count;
    seen = nullptr;
    return o;
}

}  // namespace

// 300 seeds, with the model played once per seed and each available lane build compared with it.
TEST(MixerModel, RandomSongsMatchTheStepModelBitForBit) {
    // The baseline lanes; where the processor has AVX2, its lanes reading samples one by
    // one and by gathers.
    struct build {
        int wide, gather;
        const char* name;
    };
    std::vector<build> builds = {{0, 0, "baseline lanes"}};
    if (mixer_wide_available) {
        builds.push_back({1, 0, "AVX2 lanes"});
        builds.push_back({1, 1, "AVX2 lanes with gathers"});
    }
    for (unsigned seed = 1; seed <= 300; seed++) {
        const random_song s = make_song(seed);
        const observed want = play_model(s);
        for (const build& b : builds) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << b.name);
            const observed got = play_mixer(s, b.wide, b.gather);
            ASSERT_EQ(got.samples.size(), want.samples.size());
            // The scan finds the first index where the samples differ, so a failure reports that
            // index instead of a whole vector.
            size_t first = 0;
            while (first < want.samples.size() && got.samples[first] == want.samples[first]) first++;
            ASSERT_EQ(first, want.samples.size()) << "first differing sample";
            EXPECT_EQ(got.keys, want.keys);
            EXPECT_EQ(got.times, want.times);
            EXPECT_EQ(got.positions, want.positions);
            EXPECT_EQ(got.loop_counts, want.loop_counts);
        }
    }
}

namespace vornu {
namespace {

// How a stream is taken: the blocks a play sends, or pull calls of random sizes, or one
// pull call for the whole song.
enum class taken { by_play, by_random_pulls, by_one_pull };

// The stream of a random song with no changes during play.
std::vector<int16_t> stream_of(const random_song& s, taken how, unsigned seed) {
    // With by_play, the blocks PlayMEvents sends are collected through the block sink. Otherwise
    // the song is pulled with MixerRender in calls of random size, or in one huge call, until a
    // call returns fewer frames than it asked for.
    test::fixture_song song(s.notes);
    apply_settings(s);
    std::vector<control_message> wheel = s.wheel;
    control_message* saved = cur_events().control_messages;
    const int saved_count = cur_events().num_control_messages;
    cur_events().control_messages = wheel.empty() ? nullptr : wheel.data();
    cur_events().num_control_messages = static_cast<int>(wheel.size());
    // Static, because the sink is a captureless lambda turned into a function pointer.
    static std::vector<int16_t>* sent;
    std::vector<int16_t> out;
    if (how == taken::by_play) {
        sent = &out;
        cur_mixer().mixer_block_sink = [](const int16_t* samples, long count) { sent->insert(sent->end(), samples, samples + count); };
        PlayMEvents(1);
        cur_mixer().mixer_block_sink = nullptr;
    } else {
        std::mt19937 rng(seed);
        MixerBegin();
        std::vector<int16_t> buffer;
        for (;;) {
            const long frames =
                how == taken::by_random_pulls ? std::uniform_int_distribution<long>(1, 5000)(rng) : 1L << 20;
            // Two samples per frame leaves room for stereo. The count returned is in frames and is
            // multiplied by the channel count.
            buffer.assign(2 * frames, 0);
            const long got = MixerRender(buffer.data(), frames);
            out.insert(out.end(), buffer.begin(), buffer.begin() + got * (cur_settings().keyboard_stereo_flag ? 2 : 1));
            if (got < frames) {
                EXPECT_EQ(MixerRender(buffer.data(), 1), 0);   // nothing after the end
                break;
            }
        }
        EXPECT_EQ(cur_mixer().cur_sample_index, 0u);   // rewound at the end, as after a play
    }
    cur_events().control_messages = saved;
    cur_events().num_control_messages = saved_count;
    return out;
}

// A play, random pulls and a single pull of each of 60 songs must give the same samples.
// several_blocks checks that enough songs span at least three blocks for block borders to matter.
TEST(MixerPull, AnyFrameCountsGiveTheBlocksAPlaySends) {
    int several_blocks = 0;
    for (unsigned seed = 1; seed <= 60; seed++) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const random_song s = make_song(seed);
        const std::vector<int16_t> want = stream_of(s, taken::by_play, seed);
        several_blocks += want.size() >= 3 * MIXER_BLOCK_SAMPLES;
        EXPECT_EQ(stream_of(s, taken::by_random_pulls, seed), want);
        EXPECT_EQ(stream_of(s, taken::by_one_pull, seed), want);
    }
    EXPECT_GE(several_blocks, 20);   // the songs are long enough to cross many blocks
}

// What a pull of a whole random song shows, through the hooks at once or kept and passed on
// after each pull; the samples come with it.
observed pulled_with_shows(const random_song& s, bool keep, unsigned seed) {
    // Pulls a whole song in calls of random size. With keep set, shows are held during each pull
    // and passed on by MixerApplyShows up to the samples given out so far. Without it, the hooks
    // show them directly. Hooks, flag and messages are restored afterwards.
    test::fixture_song song(s.notes);
    apply_settings(s);
    std::vector<control_message> wheel = s.wheel;
    control_message* saved = cur_events().control_messages;
    const int saved_count = cur_events().num_control_messages;
    cur_events().control_messages = wheel.empty() ? nullptr : wheel.data();
    cur_events().num_control_messages = static_cast<int>(wheel.size());
    void (*saved_key)(int, int) = cur_hooks().set_key_color;
    void (*saved_time)(const char*) = cur_hooks().show_playing_time;
    observed o;
    seen = &o;
    cur_hooks().set_key_color = record_key;
    cur_hooks().show_playing_time = record_time;
    cur_mixer().mixer_keep_shows_flag = keep ? 1 : 0;

    std::mt19937 rng(seed);
    MixerBegin();
    std::vector<int16_t> buffer;
    long long given = 0;
    for (;;) {
        const long frames = std::uniform_int_distribution<long>(1, 5000)(rng);
        buffer.assign(2 * frames, 0);
        const size_t shown_before = o.keys.size() + o.times.size();
        const long got = MixerRender(buffer.data(), frames);
        const long samples = got * (cur_settings().keyboard_stereo_flag ? 2 : 1);
        o.samples.insert(o.samples.end(), buffer.begin(), buffer.begin() + samples);
        given += samples;
        // The pulled count is the running total of samples, frames times channels.
        EXPECT_EQ(MixerPulledSamples(), given);
        if (keep) {
            // Nothing reaches the hooks inside the pull; what is passed on afterwards was
            // stamped no later than what has been given out.
            EXPECT_EQ(o.keys.size() + o.times.size(), shown_before);
            const long kept = MixerKeptShows();
            // Returns how many held shows it passed on; the kept count must fall by exactly that
            // number.
            const long applied = MixerApplyShows(given);
            EXPECT_EQ(static_cast<size_t>(applied), o.keys.size() + o.times.size() - shown_before);
            EXPECT_EQ(MixerKeptShows(), kept - applied);
        }
        if (got < frames) break;
    }
    // The end of the song: what lies past the last whole block is passed on too.
    if (keep) {
        // The largest stamp passes on everything still held.
        MixerApplyShows(std::numeric_limits<long long>::max());
        EXPECT_EQ(MixerKeptShows(), 0);
    }
    cur_mixer().mixer_keep_shows_flag = 0;
    cur_hooks().set_key_color = saved_key;
    cur_hooks().show_playing_time = saved_time;
    seen = nullptr;
    cur_events().control_messages = saved;
    cur_events().num_control_messages = saved_count;
    return o;
}

TEST(MixerPull, KeptShowsAreWhatTheHooksShowInTheSameOrder) {
    int with_keys = 0, with_times = 0;
    for (unsigned seed = 1; seed <= 40; seed++) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const random_song s = make_song(seed);
        const observed want = pulled_with_shows(s, false, seed);
        // A different seed means different pull sizes, so the kept shows must not depend on where
        // the stream is cut.
        const observed got = pulled_with_shows(s, true, seed + 1000);
        EXPECT_EQ(got.samples, want.samples);
        EXPECT_EQ(got.keys, want.keys);
        EXPECT_EQ(got.times, want.times);
        with_keys += !want.keys.empty();
        with_times += !want.times.empty();
    }
    EXPECT_GE(with_keys, 10);
    EXPECT_GE(with_times, 5);
}

// A note's key lights at the stream sample where its first step is heard: two samples per
// step and channel from the start of the song.
TEST(MixerPull, AKeyLightsWhereItsFirstStepIsHeard) {
    // Six notes, each with its own channel, key 10 + i and colour 20 + i. The starts include 1999,
    // 2000 and 2001, one step apart.
    for (int stereo : {0, 1}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        std::vector<test::fixture_note> notes;
        const unsigned starts[] = {0, 700, 1999, 2000, 2001, 5300};
        for (size_t i = 0; i < std::size(starts); i++) {
            test::fixture_note n{starts[i], std::vector<int16_t>(300, static_cast<int16_t>(100 * (i + 1)))};
            n.key_index = 10 + static_cast<int>(i);
            n.channel = static_cast<int>(i);
            notes.push_back(n);
        }
        test::fixture_song song(notes);
        cur_settings().keyboard_stereo_flag = stereo;
        cur_settings().keyboard_on_flag = 1;
        for (int c = 0; c < 16; c++) cur_settings().channel_colors[c] = 20 + c;
        void (*saved_key)(int, int) = cur_hooks().set_key_color;
        observed o;
        seen = &o;
        cur_hooks().set_key_color = record_key;
        cur_mixer().mixer_keep_shows_flag = 1;

        MixerBegin();
        std::vector<int16_t> buffer(2 * 20000);
        const long got = MixerRender(buffer.data(), 20000);
        EXPECT_LT(got, 20000);   // the whole song in one pull
        EXPECT_TRUE(o.keys.empty());
        // Samples per step: 2 in mono and 4 in stereo. A note starting at step 700 in stereo
        // lights at sample 2800, not at 2799.
        const long long per_step = 2 * (stereo ? 2 : 1);
        for (size_t i = 0; i < std::size(starts); i++) {
            const std::pair<int, int> lit{10 + static_cast<int>(i), 20 + static_cast<int>(i)};
            const long long at = starts[i] * per_step;
            o.keys.clear();
            MixerApplyShows(at - 1);
            EXPECT_EQ(std::count(o.keys.begin(), o.keys.end(), lit), 0) << "note " << i;
            o.keys.clear();
            MixerApplyShows(at);
            EXPECT_EQ(std::count(o.keys.begin(), o.keys.end(), lit), 1) << "note " << i;
        }
        // A key goes back to idle where its note's wave (300 steps) has been heard, not
        // where the run that ended it began.
        const std::pair<int, int> released{15, IdleKeyColor(15)};
        o.keys.clear();
        MixerApplyShows((5300 + 250) * per_step);
        EXPECT_EQ(std::count(o.keys.begin(), o.keys.end(), released), 0);
        EXPECT_GT(MixerKeptShows(), 0);
        MixerApplyShows((5300 + 350) * per_step);
        EXPECT_EQ(std::count(o.keys.begin(), o.keys.end(), released), 1);
        EXPECT_EQ(MixerKeptShows(), 0);

        // Another start forgets what was kept.
        MixerRender(buffer.data(), 100);   // nothing after the end
        EXPECT_EQ(MixerKeptShows(), 0);
        // Rewinding the first note and the event pointer starts the song again for a second
        // MixerBegin.
        song.note(0)->position = 0.0;
        cur_mixer().cur_event_ptr = song.note(0);
        MixerBegin();
        MixerRender(buffer.data(), 100);
        EXPECT_GT(MixerKeptShows(), 0);   // the first note lit again
        MixerBegin();
        EXPECT_EQ(MixerKeptShows(), 0);
        cur_mixer().mixer_keep_shows_flag = 0;
        cur_hooks().set_key_color = saved_key;
        seen = nullptr;
    }
}

// A pulled song plays from MixerBegin until the pull reaches its end or the caller ends it
// with MixerEnd: between two pulls (where the window's callbacks run) the voices are a
// playing song's, so the polyphony counter ends voices instead of forgetting the slots.
TEST(MixerPull, TheSongPlaysFromBeginToTheEndOrMixerEnd) {
    // Three long notes start within the first block, so after one block all three voices sound.
    const std::vector<int16_t> wave(6000, 100);
    std::vector<test::fixture_note> notes;
    for (unsigned start : {0u, 10u, 20u}) notes.push_back({start, wave});
    std::vector<int16_t> buffer(2 * MIXER_BLOCK_SAMPLES);
    for (const bool to_the_end : {true, false}) {
        SCOPED_TRACE(to_the_end ? "to the end" : "ended by the caller");
        test::fixture_song song(notes);
        cur_mixer().mixer_keep_shows_flag = 1;
        cur_settings().keyboard_on_flag = 1;
        EXPECT_EQ(cur_mixer().mixer_playing_flag, 0);
        MixerBegin();
        EXPECT_EQ(cur_mixer().mixer_playing_flag, 1);
        ASSERT_EQ(MixerRender(buffer.data(), MIXER_BLOCK_SAMPLES), MIXER_BLOCK_SAMPLES);
        EXPECT_EQ(cur_mixer().mixer_playing_flag, 1);
        // Polyphony 2 ends the third voice but keeps slots 0 and 1 held, because the song is still
        // playing between pulls.
        EXPECT_EQ(cur_mixer().num_events_in_array, 3);
        // Between pulls: a lower polyphony ends the voices above it, keeping the count.
        SetMaxPolyphony(2);
        EXPECT_EQ(cur_mixer().num_events_in_array, 2);
        EXPECT_NE(cur_mixer().events_array[0], nullptr);
        EXPECT_NE(cur_mixer().events_array[1], nullptr);
        if (to_the_end) {
            while (MixerRender(buffer.data(), MIXER_BLOCK_SAMPLES) == MIXER_BLOCK_SAMPLES) {
            }
            EXPECT_EQ(MixerPullEnded(), 1);
        } else {
            EXPECT_GT(MixerKeptShows(), 0);   // keys lit, not yet passed on
            // MixerEnd drops the held shows and ends the pull without moving the sample index; a
            // later pull returns nothing.
            const unsigned position = cur_mixer().cur_sample_index;
            MixerEnd();
            EXPECT_EQ(MixerKeptShows(), 0);
            EXPECT_EQ(cur_mixer().cur_sample_index, position);
            EXPECT_EQ(MixerPullEnded(), 1);
            EXPECT_EQ(MixerRender(buffer.data(), 1), 0);
        }
        EXPECT_EQ(cur_mixer().mixer_playing_flag, 0);
        // Not playing: the slots are forgotten.
        SetMaxPolyphony(8);
        // Once playing has stopped, a polyphony change forgets the slots instead of ending voices.
        EXPECT_EQ(cur_mixer().num_events_in_array, 0);
    }
}

// Mute drops whole blocks and nothing else: each pull returns after a dropped block, and
// the blocks given are those of the stream without Mute, less the dropped ones.
TEST(MixerPull, MuteDropsWholeBlocksAndReturnsAfterEach) {
    // The stream without mute comes from one pull. Songs shorter than four blocks are skipped, and
    // at least ten songs must be checked.
    int checked = 0;
    for (unsigned seed = 1; seed <= 40; seed++) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const random_song s = make_song(seed);
        const std::vector<int16_t> want = stream_of(s, taken::by_one_pull, seed);
        const long blocks = static_cast<long>(want.size()) / MIXER_BLOCK_SAMPLES;
        if (blocks < 4) continue;
        checked++;

        std::vector<control_message> wheel = s.wheel;
        control_message* saved = cur_events().control_messages;
        const int saved_count = cur_events().num_control_messages;
        cur_events().control_messages = wheel.empty() ? nullptr : wheel.data();
        cur_events().num_control_messages = static_cast<int>(wheel.size());
        // A play moves the notes on: each pull below plays a fresh copy of the song.
        auto song = std::make_unique<test::fixture_song>(s.notes);
        apply_settings(s);
        // Frames per block: a stereo frame takes two samples.
        const long block_frames = MIXER_BLOCK_SAMPLES / (cur_settings().keyboard_stereo_flag ? 2 : 1);

        // Blocks 1 and 2 (from 0) muted: with Mute on, one call per dropped block.
        MixerBegin();
        std::vector<int16_t> got, buffer(2 * block_frames);
        for (long b = 0; b < blocks; b++) {
            // Blocks 1 and 2 are muted. Each muted call drops one block and returns 0, so the
            // stream given is block 0 followed by block 3 onward.
            cur_settings().keyboard_mute_flag = b == 1 || b == 2;
            const long n = MixerRender(buffer.data(), block_frames);
            EXPECT_EQ(n, cur_settings().keyboard_mute_flag ? 0 : block_frames) << "block " << b;
            EXPECT_EQ(MixerPullEnded(), 0);
            got.insert(got.end(), buffer.begin(), buffer.begin() + n * (cur_settings().keyboard_stereo_flag ? 2 : 1));
        }
        cur_settings().keyboard_mute_flag = 0;
        EXPECT_EQ(MixerRender(buffer.data(), block_frames), 0);
        EXPECT_EQ(MixerPullEnded(), 1);
        std::vector<int16_t> expected(want.begin(), want.begin() + MIXER_BLOCK_SAMPLES);
        expected.insert(expected.end(), want.begin() + 3 * MIXER_BLOCK_SAMPLES, want.end());
        EXPECT_EQ(got, expected);

        // The whole song muted: nothing given, one call per block, then the end.
        song.reset();
        song = std::make_unique<test::fixture_song>(s.notes);
        apply_settings(s);
        MixerBegin();
        cur_settings().keyboard_mute_flag = 1;
        long calls = 0;
        while (MixerRender(buffer.data(), block_frames) == 0 && !MixerPullEnded() && calls <= blocks) calls++;
        EXPECT_EQ(calls, blocks);
        EXPECT_EQ(MixerPullEnded(), 1);
        cur_settings().keyboard_mute_flag = 0;
        cur_events().control_messages = saved;
        cur_events().num_control_messages = saved_count;
    }
    EXPECT_GE(checked, 10);
}

}  // namespace
}  // namespace vornu
