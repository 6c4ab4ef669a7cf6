// Hand-built playback lists for the mixer tests: notes with their own little waves, linked
// behind a sentinel that stands in for the song's list head, and a capture of every
// sample the mixer sends (whole blocks through the block sink, plus what is still staged).
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "song/event_list.h"

namespace vornu::test {

struct fixture_note {
    unsigned start;
    std::vector<int16_t> wave;
    int channel = 0;
    int program = 30;            // a program of the direct bus
    float velocity = 1.0f;       // with channel_volume 1: the wave comes out unscaled
    float step_size = 1.0f;
    uint8_t pan = 64;
    int looping = 0;
    int loop_count = 0;
    unsigned loop_start = 0;
    unsigned loop_end = 0;
    int key_index = 39;
    int percussion = 0;
};

class fixture_song {
public:
    // Resets the settings, the mixer and the effects, then links the notes (in the order
    // given, which must be by start) behind a fresh sentinel installed as m_event_list_head.
    explicit fixture_song(const std::vector<fixture_note>& notes);
    ~fixture_song();
    m_event* note(size_t i) { return &nodes_[i + 1]; }
    size_t size() const { return nodes_.size() - 1; }

    // Plays the song in mode 1 without a port or pacing and returns every sample sent.
    std::vector<int16_t> play();

private:
    std::deque<m_event> nodes_;                 // [0] is the sentinel; deque keeps addresses
    std::vector<std::vector<int16_t>> waves_;
    m_event* saved_head_;
};

// Every second sample of a mono stream (the values, without the midpoints).
std::vector<int> mono_values(const std::vector<int16_t>& stream);
// Left or right values (without midpoints) of a stereo stream.
std::vector<int> stereo_values(const std::vector<int16_t>& stream, int side);

}  // namespace vornu::test
