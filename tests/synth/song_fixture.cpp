/*
 * Builds a throwaway song for the mixer tests and plays it into a vector. The constructor resets
 * settings, mixer and effects, enables all 16 channels, and links one event per fixture note
 * behind an empty head node, which becomes the event list's head. play() runs PlayMEvents with a
 * sink that appends each sent block, then adds the staged tail. The destructor restores the saved
 * head and resets the mixer and hooks.
 */
#include "song_fixture.h"

#include "core/hooks.h"
#include "core/settings.h"
#include "core/stop.h"
#include "synth/effects.h"
#include "synth/mixer.h"
#include "support/fresh_engine.h"

namespace vornu::test {

namespace {
// The sink is a plain function with no context argument, so play() points this at its vector for
// the run and clears it afterwards.
std::vector<int16_t>* capture = nullptr;
void capture_block(const int16_t* samples, long count) {
    if (capture) capture->insert(capture->end(), samples, samples + count);
}
}  // namespace

fixture_song::fixture_song(const std::vector<fixture_note>& notes) : saved_head_(cur_events().m_event_list_head) {
    test::renew(cur_settings());
    test::renew(cur_mixer());
    test::renew(cur_effects());
    stop_flag = 0;
    for (int c = 0; c < 16; c++) {
        cur_settings().channel_volume[c] = 1.0f;
        cur_settings().channel_play_flags[c] = 1;
        cur_settings().keyboard_play_flags[c] = 1;
    }
    cur_mixer().mixer_port_flag = 0;
    cur_mixer().mixer_pace_flag = 0;
    // One extra node: nodes_[0] is the empty head, and note i lives at nodes_[i + 1].
    nodes_.resize(notes.size() + 1);
    waves_.reserve(notes.size());
    for (size_t i = 0; i < notes.size(); i++) {
        const fixture_note& n = notes[i];
        waves_.push_back(n.wave);
        m_event& e = nodes_[i + 1];
        e.key_index = n.key_index;
        // Notes are key positions offset by 21, so key 24 becomes note 45.
        e.note = n.key_index + 21;
        e.start = e.scaled_start = n.start;
        // Duration and sample end are both the wave's length, so a 40-sample wave gives 40 for
        // each.
        e.duration = static_cast<unsigned>(n.wave.size());
        e.velocity = n.velocity;
        e.channel = n.channel;
        e.program = n.program;
        e.step_size = n.step_size;
        e.position = e.saved_position = 0.0;
        e.looping = e.saved_looping = n.looping;
        e.loop_count = e.saved_loop_count = n.loop_count;
        e.loop_start = n.loop_start;
        e.loop_end = n.loop_end;
        e.sample_end = static_cast<unsigned>(n.wave.size());
        e.data = waves_.back().data();
        e.percussion = n.percussion;
        e.pan = n.pan;
    }
    // The head gets a null prev and the last node a null next.
    for (size_t i = 0; i < nodes_.size(); i++) {
        nodes_[i].prev = i ? &nodes_[i - 1] : nullptr;
        nodes_[i].next = i + 1 < nodes_.size() ? &nodes_[i + 1] : nullptr;
    }
    cur_events().m_event_list_head = &nodes_[0];
    // The mixer starts at the first real note, skipping the head.
    cur_mixer().cur_event_ptr = nodes_[0].next;
    cur_mixer().cur_sample_index = 0;
}

fixture_song::~fixture_song() {
    cur_events().m_event_list_head = saved_head_;
    test::renew(cur_mixer());
    cur_hooks().check_forms = [] {};
    cur_hooks().set_key_color = [](int, int) {};
    cur_hooks().show_playing_time = [](const char*) {};
    cur_hooks().restore_idle_controls = [] {};
    stop_flag = 0;
}

// Samples sent in blocks come first, then whatever stayed staged.
std::vector<int16_t> fixture_song::play() {
    std::vector<int16_t> out;
    capture = &out;
    cur_mixer().mixer_block_sink = capture_block;
    PlayMEvents(1);
    const int16_t* staged = nullptr;
    long n = MixerStagedSamples(&staged);
    // After a normal end the staged tail is what the song left unsent.
    out.insert(out.end(), staged, staged + n);
    capture = nullptr;
    cur_mixer().mixer_block_sink = nullptr;
    return out;
}

std::vector<int> mono_values(const std::vector<int16_t>& stream) {
    std::vector<int> v;
    for (size_t i = 1; i < stream.size(); i += 2) v.push_back(stream[i]);
    return v;
}

// side 0 takes indices 2, 6, 10 and so on; side 1 takes 3, 7, 11.
std::vector<int> stereo_values(const std::vector<int16_t>& stream, int side) {
    std::vector<int> v;
    for (size_t i = 2 + side; i < stream.size(); i += 4) v.push_back(stream[i]);
    return v;
}

}  // namespace vornu::test
