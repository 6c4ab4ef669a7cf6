// Instrument bank: converted patches, the program and drum tables, patch-set files and
// the loading that prepares every note of a song for the mixer.
#pragma once
#include <cstdint>

namespace vornu {

struct m_event;

constexpr int MAX_WAVES = 32;
constexpr int NUM_DRUM_SLOTS = 61;   // notes 27..86 and one slot for notes 87 and above

struct instrument_def {
    char name[84];
    int32_t looping;
    uint32_t loop_start[MAX_WAVES];
    uint32_t loop_end[MAX_WAVES];
    int32_t root_note[MAX_WAVES];
    int32_t num_samples;
    uint32_t rate;
    uint32_t length[MAX_WAVES];
    int16_t* data[MAX_WAVES];
};

struct percussion_def {
    char name[84];
    uint32_t rate;
    uint32_t length;
    int16_t* data;
};

extern const char* const instrument_names[128];
extern char gus_stuff[256][128];
extern instrument_def instrument_defs[128];
extern int loaded_instruments[128];
extern percussion_def percussion_defs[NUM_DRUM_SLOTS];
extern int loaded_percussion[NUM_DRUM_SLOTS];
extern int first_time;
extern instrument_def converted_instrument_def;
extern percussion_def converted_percussion_def;
extern const float freq_table[108];

int ConvertPAT(const char* path, int index, int percussion);
int read_patch(const char* path, int index, int percussion);
int SearchForMidiNoteNum(int32_t frequency);
int DrumSlot(int note);
void LoadIniFile(const char* path);
void LoadInstruments(m_event* first);

}  // namespace vornu
