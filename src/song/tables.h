// Per-track event tables filled by the MIDI file reader's hooks, and the song read.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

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

extern midi_event* midi_events[MAX_TRACKS];
extern int num_midi_events[MAX_TRACKS];
extern int cur_track;
extern int num_tracks;
extern int division;
extern long max_accum_delta_time;
extern char* current_midi_file_name;   // heap copy (strdup, released with free) of the song chosen last, or null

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
void txt_header(int format, int ntrks, int division);
void txt_trackstart();
void txt_trackend();
void txt_noteon(int channel, int note, int velocity);
void txt_noteoff(int channel, int note, int velocity);
void txt_parameter(int channel, int controller, int value);
void txt_pitchbend(int channel, int low7, int high7);
void txt_program(int channel, int program);
void txt_tempo(long us_per_quarter);
void txt_metatext(int type, int length, const char* text);

// Puts the song state back to program start: no tables, no list, cur_tempo 500000,
// the note bookkeeping of the list builder zeroed, the next information line yellow.
void reset_song_state();

}  // namespace vornu
