// The playback event list: whole notes ordered by start, timed in steps of two output
// samples, and the pitch-wheel timeline.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <map>

#include "core/engine_parts.h"

namespace vornu {

struct m_event {
    int key_index;
    int note;
    unsigned start;
    unsigned scaled_start;
    unsigned duration;
    int loop_count;
    int saved_loop_count;
    float velocity;
    int channel;
    int program;
    int track;
    float step_size;
    double position;
    double saved_position;
    int looping;
    int saved_looping;
    unsigned sample_end;
    const int16_t* data;
    unsigned loop_start;
    unsigned loop_end;
    int percussion;
    uint8_t pan;
    m_event* next;
    m_event* prev;
};

struct control_message {
    uint8_t channel;
    int16_t value;
    int position;
    int scaled_position;
    float ratio;
};

// Notes sounding while the list is built, by note number only: a later note-on of the
// same number on another channel overwrites the entry.
struct on_note {
    int active;
    m_event event;   // the working record as it was at the note-on
    int channel;
};

// Per channel: where and when each note number last started, and the current program.
struct note_accumulator {
    unsigned start[256];
    double start_tick[256];
    int program;
};

// Where each start position's records lie in the list: the records of one start are
// always adjacent, so the first and the last of them bound the group.
struct start_group {
    m_event* first;
    m_event* last;
};

// Humanize's delays: the C library's random() sequence as an unseeded process draws it
// (the generator of 128 bytes of state from seed 1), one generator per engine, so that a
// song renders the same whatever another engine draws meanwhile.
class humanize_generator {
public:
    humanize_generator();
    humanize_generator(const humanize_generator&) = delete;
    humanize_generator& operator=(const humanize_generator&) = delete;
    int32_t next();

private:
    random_data data_{};
    char state_[128] = {};
};

// The playback event list of one engine.
struct event_list_state {
    m_event* m_event_list_head = nullptr;       // sentinel; its next is the first note
    m_event* m_event_list_cur_ptr = nullptr;    // insertion cursor
    unsigned orig_max_sample_index = 0;         // largest start of any listed note
    unsigned max_sample_index = 0;              // scaled start of the last note (song-position limit)
    control_message* control_messages = nullptr;
    int num_control_messages = 0;
    int cur_tempo = 500000;                     // microseconds per quarter note, kept between songs

    // The list builder's note bookkeeping, which carries over between songs.
    on_note on_notes[256] = {};
    note_accumulator note_accum[16] = {};
    // With this index an insertion lands exactly where the walk from the cursor would put
    // it, without walking across the records in between.
    std::map<unsigned, start_group> groups;
    m_event* indexed_head = nullptr;   // the sentinel the index describes
    humanize_generator humanize;

    event_list_state() = default;
    event_list_state(const event_list_state&) = delete;
    event_list_state& operator=(const event_list_state&) = delete;
    ~event_list_state();
};

inline event_list_state& cur_events() { return *bound_parts.events; }

void BuildMEventList();
void AddMEventToMEventList(const m_event& record);
void NoteOff(unsigned position, m_event& record, int track);
void AllNotesOff(long tick, int track);
control_message* AllocateControlMessage();
float mf_ticks2sec(unsigned long ticks, int ticks_per_quarter, unsigned us_per_quarter);

// First note of the list, or null when there is no list or it is empty.
m_event* FirstMEvent();

// Marks every note of channel 10 as a drum or not, as ch10_drums_flag says (every load,
// and the Ch10 Drums button).
void MarkChannel10Drums();

// Frees every record of the list, the sentinel included, and the control messages;
// orig_max_sample_index and max_sample_index go back to 0.
void FreeMEventList();
// Allocates a new sentinel (start 0, no links) and points the cursor at it; 0 when
// there is no memory.
int NewMEventList();

}  // namespace vornu
