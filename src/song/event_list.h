// The playback event list: whole notes ordered by start, timed in steps of two output
// samples, and the pitch-wheel timeline.
#pragma once
#include <cstdint>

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

extern m_event* m_event_list_head;       // sentinel; its next is the first note
extern m_event* m_event_list_cur_ptr;    // insertion cursor
extern unsigned orig_max_sample_index;   // largest start of any listed note
extern unsigned max_sample_index;        // scaled start of the last note (song-position limit)
extern control_message* control_messages;
extern int num_control_messages;
extern int cur_tempo;                    // microseconds per quarter note, kept between songs

void BuildMEventList();
void AddMEventToMEventList(const m_event& record);
void NoteOff(unsigned position, m_event& record, int track);
void AllNotesOff(long tick, int track);
control_message* AllocateControlMessage();
float mf_ticks2sec(unsigned long ticks, int division, unsigned tempo);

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
// Back to program start: no list, no control messages, cur_tempo 500000, the note
// bookkeeping that carries over between songs zeroed.
void reset_event_list_state();

}  // namespace vornu
