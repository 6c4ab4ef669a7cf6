// Per-track event tables filled by the MIDI file reader's hooks, and the song read.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/engine_parts.h"

namespace vornu {

enum : int {
    EV_NOTE_ON = 0,
    EV_NOTE_OFF = 1,
    EV_ALL_NOTES_OFF = 2,
    EV_PAN = 3,
    EV_RESET_CONTROLLERS = 4,
    EV_PROGRAM = 5,
    EV_PITCH_BEND = 6,
    EV_TEMPO = 7,
    EV_OTHER_CONTROLLER = 8,
};

struct midi_event {
    int type;
    uint8_t channel;
    uint8_t program;
    uint8_t note;
    uint8_t velocity;
    int delta;
    int time;
    uint8_t pan;
    int16_t bend;
    int tempo_us;
};

constexpr int MAX_TRACKS = 64;

// The song of one engine: the tables the reader filled, and the reader's sources.
struct song_state {
    midi_event* midi_events[MAX_TRACKS] = {};
    int num_midi_events[MAX_TRACKS] = {};
    int cur_track = 0;
    int num_tracks = 0;
    int division = 0;
    long max_accum_delta_time = 0;
    char* current_midi_file_name = nullptr;   // heap copy (strdup, released with free) of the song chosen last, or null

    // Where the read under way takes its bytes: an open file, or bytes in memory.
    FILE* midi_file = nullptr;
    const unsigned char* memory_data = nullptr;
    unsigned long memory_size = 0;
    unsigned long memory_pos = 0;
    // Why the read under way failed, in the reader's words; the first reason counts.
    std::string read_failure_text;
    // Colour of the next information line: yellow and cyan in turn, for the whole life of
    // the engine.
    int next_info_color = 3;
    // Capacity of each table. The count grows by one per record as before, but the memory
    // behind it doubles, so a long track costs linear rather than quadratic copying.
    int table_capacity[MAX_TRACKS] = {};

    song_state() = default;
    song_state(const song_state&) = delete;
    song_state& operator=(const song_state&) = delete;
    ~song_state();
};

inline song_state& cur_song() { return *bound_parts.song; }

FILE* OpenMidiFile(const char* path);
// Reads the whole file (and closes it), then builds the playback event list.
// Returns 1 on success. A broken file returns 0 and, when reason is given, says why in
// the reader's words ("premature end of file in track"); it leaves no song behind: no
// tables, no notes, no information lines. The fatal hook is told as well (title and
// text of the read error) and returns.
int ReadMidiFile(FILE* file, std::string* reason = nullptr);
int mfReadMidiFile(FILE* file, std::string* reason = nullptr);
// The same read from bytes in memory (tests, fuzzing, the headless renderer).
int mfReadMidiMemory(const unsigned char* data, unsigned long size, std::string* reason = nullptr);
// Appends one zeroed record to the table of `track` (0..63) and returns the table, or
// null (table unchanged) when the track index is out of range or memory runs out.
midi_event* AllocateMidiEvents(int track);

// The reader's hooks of the player (installed by initfuncs).
void initfuncs();
int filegetc();
void error(const char* message);
void txt_header(int format, int ntrks, int ticks_per_quarter);
void txt_trackstart();
void txt_trackend();
void txt_noteon(int channel, int note, int velocity);
void txt_noteoff(int channel, int note, int velocity);
void txt_parameter(int channel, int controller, int value);
void txt_pitchbend(int channel, int low7, int high7);
void txt_program(int channel, int program);
void txt_tempo(long us_per_quarter);
void txt_metatext(int type, int length, const char* text);

}  // namespace vornu
