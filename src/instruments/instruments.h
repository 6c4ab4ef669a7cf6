// Instrument bank: converted patches, the program and drum tables, patch-set files and
// the loading that prepares every note of a song for the mixer.
#pragma once
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <map>
#include <memory>
#include <vector>

#include "core/engine_parts.h"
#include "instruments/wave_pool.h"

namespace vornu {

struct m_event;
class soundfont;

constexpr int MAX_WAVES = 32;
constexpr int NUM_DRUM_SLOTS = 61;   // notes 27..86 and one slot for notes 87 and above
constexpr int FIRST_DRUM_NOTE = 27;
constexpr int LAST_DRUM_NOTE = FIRST_DRUM_NOTE + NUM_DRUM_SLOTS - 1;   // 87
constexpr int PATCH_NAME_SIZE = 128;  // one gus_stuff slot: 127 characters and a NUL
constexpr int DRUM_NAME_BASE = 128;   // gus_stuff slot of drum slot 0

struct instrument_def {
    char name[84];
    int32_t looping;
    uint32_t loop_start[MAX_WAVES];
    uint32_t loop_end[MAX_WAVES];
    int32_t root_note[MAX_WAVES];
    int32_t num_samples;
    uint32_t rate;                   // the last wave's rate, as the patch reader met it
    uint32_t length[MAX_WAVES];
    int16_t* data[MAX_WAVES];
    uint32_t wave_rate[MAX_WAVES];   // each wave's own recorded rate: its pitch step uses this
};

struct percussion_def {
    char name[84];
    uint32_t rate;
    uint32_t length;
    int16_t* data;
};

extern const char* const instrument_names[128];
extern const float freq_table[108];

// The instrument bank of one engine: the patch names, the tables the loader fills, what
// it has read and what it could not, the SoundFont banks, and the waves.
struct bank_state {
    char gus_stuff[256][PATCH_NAME_SIZE];
    // The directory each gus_stuff name is found in: "." (the working directory of the
    // moment) for the built-in names, the working directory at the time of reading for the
    // names of a patch-set file, so that changing directory later does not lose them.
    std::string patch_dirs[256];
    instrument_def instrument_defs[128] = {};
    int loaded_instruments[128] = {};
    percussion_def percussion_defs[NUM_DRUM_SLOTS] = {};
    int loaded_percussion[NUM_DRUM_SLOTS] = {};
    // 1 until the song loader's tables (names, wave pointers, loaded flags) are prepared.
    // Only PrepareInstrumentTables clears it; the keyboard synthesizer keeps its own flag.
    int first_time = 1;
    // 1 once the 128 program names have gone to the General MIDI browser.
    int program_names_added_flag = 0;
    instrument_def converted_instrument_def = {};
    percussion_def converted_percussion_def = {};
    // Patch-set files LoadIniFile has opened since the engine started.
    int patch_sets_read = 0;
    // Set by the window program: whether a note sounds in the mixer right now. Such a note
    // keeps its place in its wave when the loader runs again. Null: no note sounds.
    bool (*note_is_sounding)(const m_event* e) = nullptr;

    // What the last LoadInstruments could not read: the path of each patch, once, in the
    // order the song needed them, and how many notes were left without a sound for it.
    std::vector<std::string> missing_patches;
    int notes_without_patch = 0;

    // The default set, read when no patch set was named: it stands behind each slot that
    // still holds its built-in name, and is tried when that name cannot be read.
    char default_set_names[256][PATCH_NAME_SIZE] = {};
    std::string default_set_dirs[256];
    bool default_set_read = false;

    // Patches read so far, by path: a slot marked not loaded again (the General MIDI choice,
    // the drum switches) takes its patch from here instead of reading the file again and
    // keeping a second copy of its waves.
    std::map<std::string, instrument_def> read_programs;
    std::map<std::string, percussion_def> read_drums;
    // Programs and drum slots whose patch failed during this load: each is tried, and
    // reported by the reader, once per load rather than once per note.
    bool program_failed[128] = {};
    bool drum_failed[NUM_DRUM_SLOTS] = {};
    // The patch file each slot took at the last load (programs, then drum slots).
    std::string patch_taken[DRUM_NAME_BASE + NUM_DRUM_SLOTS];
    // The SoundFont preset each slot took instead, when it took one.
    std::string preset_taken[DRUM_NAME_BASE + NUM_DRUM_SLOTS];

    // SoundFont banks: every bank opened stays open (by real path); the one named last
    // serves the slots without an entry.
    std::map<std::string, std::unique_ptr<soundfont>> opened_banks;
    soundfont* named_bank = nullptr;
    std::string named_path;   // the bank last named, whether it opened or not
    std::string problem;
    // The bank and preset whose layout each program took, for reading its waves later.
    soundfont* program_bank[128] = {};
    int program_preset[128] = {};

    // The waves: the arena first, so that it outlives the buffers it holds.
    wave_arena arena;
    std::vector<wave_buffer> wave_pool;

    bank_state();   // the built-in patch names
    bank_state(const bank_state&) = delete;
    bank_state& operator=(const bank_state&) = delete;
    ~bank_state();
};

inline bank_state& cur_bank() { return *bound_parts.bank; }

// Patch reader. Both return 1 when the patch was read into the scratch record of the mode,
// 0 otherwise (the scratch record is then not to be used). Wave buffers of a successful
// read stay allocated as long as the engine.
int ConvertPAT(const char* path, int index, int percussion);
int read_patch(const char* path, int index, int percussion);
// The same conversion from bytes already in memory; path is only used in messages.
int read_patch_bytes(const uint8_t* bytes, size_t size, const char* path, int index, int percussion);
int SearchForMidiNoteNum(int32_t frequency);

// Drum slot of a note: note - 27, limited to 0..60.
int DrumSlot(int note);
// Path of a patch named in gus_stuff: "dir/name.pat", or "dir/name" when the name has an
// extension (a "." after its last "/").
std::string PatchPath(const char* dir, const char* name);
// Path of the patch of gus_stuff slot (0..127 programs, 128.. drum slots): names from a
// patch-set file are found from the working directory it was read in, the built-in names
// from the working directory of the moment.
std::string SlotPatchPath(int slot);

// Song-loader preparation of instrument_defs/percussion_defs while first_time is 1:
// names copied in, wave pointers cleared, loaded flags cleared, browser filled once.
void PrepareInstrumentTables();
// Adds the 128 program names to the General MIDI browser unless that was done already.
void AddProgramNamesOnce();

void LoadIniFile(const char* path);
// The patch-set lines of an open file (LoadIniFile opens only a regular file).
void ReadIniFile(FILE* file);
void LoadInstruments(m_event* first);
// Forgets the patches LoadInstruments has read (their waves stay with the engine).
void ForgetReadPatches();

// The patch set for the system's freepats that is installed with the program: beside
// the executable's prefix (share/vornu), else in the source tree of a build. Empty when
// neither is there.
std::string DefaultPatchSetPath();
// Reads the default patch set when no patch-set file has been read yet (neither the
// command line nor the preferences named one that opened), or when a patch set names a
// SoundFont bank. Returns 1 when it was read.
// The default set does not replace the built-in names: it stands behind them, slot by
// slot, for the names that cannot be read from the working directory.
int LoadDefaultPatchSetIfNone();
// Reads a patch-set file as the default set behind the built-in names; 1 when it opened.
int ReadDefaultPatchSet(const char* path);
bool DefaultPatchSetRead();
// The default set's patch for a slot (0..127 programs, 128.. drum slots) that still holds
// its built-in name; empty when there is none or the slot's name came from a patch set.
std::string FallbackPatchPath(int slot);
// Whether a slot (0..127 programs, 128.. drum slots) still holds its built-in name: no
// patch set gave it an entry of its own.
bool SlotHoldsBuiltInName(int slot);
// The patch file the last LoadInstruments took for a slot; empty when it took none (or
// took a SoundFont preset: PresetTakenFor).
const std::string& PatchTakenFor(int slot);
// What a slot played at the last LoadInstruments, for people to read: the SoundFont
// preset as `soundfont preset "NAME"`, else the patch file's path, else "-".
std::string SlotSoundText(int slot);

}  // namespace vornu
