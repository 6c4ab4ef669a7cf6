// The computer-keyboard synthesizer: 24 letter and digit keys play program 0's patch
// live, up to eight notes at once, through the keyboard synthesizer's own audio port.
// The key events come from an event source that the window installs (the forms layer's
// key queue); tests install a scripted one.
#pragma once
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "core/engine_parts.h"

#include "instruments/instruments.h"

namespace vornu {

constexpr int QWERTY_KEYS = 24;
constexpr int QWERTY_SLOTS = 8;
constexpr int QWERTY_SECTIONS = 4;
constexpr long QWERTY_BLOCK_SAMPLES = 2000;
constexpr long QWERTY_STAGING_SAMPLES = 10000;
// Rendering waits while the port holds more than this many samples per channel.
constexpr long QWERTY_QUEUE_LOW = 1000;

// Device codes of the 24 keys; a key is known by its position in this list. Positions
// 0..9 are the black-key letters (2 4 5 7 8 9 d f h j), 10..23 the white-key letters
// (q w e r t y u i z x c v b n), each in the order the letter rows show them.
extern const uint16_t keyboard_devs[QWERTY_KEYS];

// One entry of the voice table: the wave that note 21 + entry plays and where it stands.
struct qwerty_voice {
    const int16_t* data;
    unsigned length;
    float step_size;
    int looping;       // loop_start..loop_end is a usable loop of the wave
    int root_note;
    double position;
    unsigned loop_start;
    unsigned loop_end;
};

// Where the key events come from. pending gives the device of the next queued event
// without taking it (0 for none) and never waits; take takes it and puts 1 (press) or 0
// (release) in *value; wait lets up to the given seconds pass while the window handles its
// events, and may return early when one arrives.
struct QwertyEventSource {
    long (*pending)();
    long (*take)(short* value);
    void (*wait)(double seconds);
};

// The computer-keyboard synthesizer of one engine.
struct qwerty_state {
    qwerty_voice qwerty_instrument_table[128] = {};   // entries 0..88 used
    instrument_def qwerty_instrument_defs[128] = {};  // the synthesizer's own patches
    int instrument_index = 0;                         // the program it plays (0)
    // Voice slots: the key position sounding in each, or -1; and the voice-table entry the
    // key sounded when it was pressed (a section change does not move a sounding note).
    int qwerty_slots[QWERTY_SLOTS] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int qwerty_slot_entries[QWERTY_SLOTS] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int qwerty_held_flags[QWERTY_KEYS] = {};

    // Output staging: midpoint and value of every pass, sent in blocks of 2000 samples.
    // Written up to qwerty_output_index before it is sent: not cleared.
    int16_t qwerty_output_buffer[QWERTY_STAGING_SAMPLES];
    long qwerty_output_index = 0;
    int16_t qwerty_previous_value = 0;
    QwertyEventSource qwerty_event_source;   // no events, and waits that sleep
    // With no port open the loop sleeps so that blocks leave no faster than real time; tests
    // turn this off.
    int qwerty_pace_flag = 1;

    // Called with every mono block that leaves the staging buffer (tests); null for none.
    void (*qwerty_block_sink)(const int16_t* samples, long count) = nullptr;

    int qwerty_first_time_flag = 1;
    // The staged samples before this index have gone to the port.
    long sent_index = 0;
    // Real-time pacing while no port is open.
    std::chrono::steady_clock::time_point pace_deadline;
    // The patch file the synthesizer's entry was read from, so that a start of the mode
    // reads it again only when it changed.
    std::string loaded_path;
    struct stat loaded_stat {};
    // Both channels of a stereo port get the mono stream.
    int16_t both[2 * QWERTY_STAGING_SAMPLES];   // filled before each send: not cleared

    qwerty_state();
};

inline qwerty_state& cur_qwerty() { return *bound_parts.qwerty; }

// Key position of a device code, or -1.
int QwertyKeyPosition(long device);

// Voice-table entry (piano key 0..87, note 21 + entry) of key position n in a section:
// the key over which the letter rows of that section show the key's letter, or -1 where
// they show no such letter (section 3 ends at the last piano key).
int QwertyNoteEntry(int n, int section);

// The patch and the voice table for a run of the mode: the one-time preparation, the
// patch of program instrument_index from GUS_ENVIRONMENT (or, when it is not set, from
// where songs find their patches), the voice table for the current sample_rate. Returns 1
// when there is a wave to play; 0 leaves every key silent.
int QwertyPrepareInstrument();

// One key event: prints its line, then a press of a key that is not held takes the first
// free slot and starts its note from the wave's beginning (with no free slot, or no wave
// to play, it is only marked held); a release frees the key's slot and clears its flag.
void QwertyKeyEvent(int n, int value);

// One pass of the loop: takes at most one key event, then renders and stages one step
// when a voice sounds. Returns 1 when it staged samples.
int QwertyPass();

// Sends the staged samples not yet sent (the loop does this when no key sounds any more,
// so a note's last samples do not wait in the staging buffer for the next note). The port
// then plays silence, so the previous output value becomes 0.
void QwertyFlushOutput();

// The start of a run of the mode: opens the port, releases every key and slot, empties
// the staging buffer and prepares the instrument. A caller that runs the passes itself
// (the window, from its event loop) calls QwertyPass only while the port holds at most
// QWERTY_QUEUE_LOW samples per channel, so that no pass waits, and with qwerty_pace_flag
// off when it paces a run without a port by its own clock.
void QwertyBegin();
// The end of a run: closes the port and clears qwerty_play_flag.
void QwertyEnd();

// The mode in one call: QwertyBegin, then passes while
// qwerty_play_flag is set and no stop is raised, waiting on the event source instead of
// spinning while no key sounds or the port is full; then QwertyEnd.
void QWERTYsynth();

}  // namespace vornu
