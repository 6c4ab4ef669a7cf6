// Standard MIDI File 1.0 reader. It pulls bytes through Mf_getc and calls one hook per
// event; a null hook means the event is skipped. While a hook runs, Mf_currtime is the
// event's absolute tick within its track and Mf_currdelta the delta read before it.
#pragma once
#include "core/engine_parts.h"

namespace vornu {

// The reader's hooks and position, one set per engine.
struct midi_reader_state {
    // Input: the next byte 0..255, or EOF (-1) at the end of the data.
    int (*Mf_getc)() = nullptr;
    // Called once with the reader's own message when the data is broken; the read then
    // stops and midifile() returns 0.
    void (*Mf_error)(const char* message) = nullptr;

    void (*Mf_header)(int format, int ntrks, int division) = nullptr;
    void (*Mf_trackstart)() = nullptr;
    void (*Mf_trackend)() = nullptr;
    void (*Mf_noteon)(int channel, int note, int velocity) = nullptr;
    void (*Mf_noteoff)(int channel, int note, int velocity) = nullptr;
    void (*Mf_pressure)(int channel, int note, int pressure) = nullptr;
    void (*Mf_parameter)(int channel, int controller, int value) = nullptr;
    void (*Mf_pitchbend)(int channel, int low7, int high7) = nullptr;
    void (*Mf_program)(int channel, int program) = nullptr;
    void (*Mf_chanpressure)(int channel, int pressure) = nullptr;
    // The whole exclusive message, beginning with 0xF0; continuation packets are merged in
    // unless Mf_nomerge is set (then each packet is passed on as it comes).
    void (*Mf_sysex)(int length, const char* message) = nullptr;
    // An F7 packet outside an exclusive message: bytes to be sent as they are.
    void (*Mf_arbitrary)(int length, const char* bytes) = nullptr;
    void (*Mf_metamisc)(int type, int length, const char* data) = nullptr;
    void (*Mf_seqspecific)(int length, const char* data) = nullptr;
    void (*Mf_seqnum)(int number) = nullptr;
    void (*Mf_text)(int type, int length, const char* text) = nullptr;   // meta types 1..15
    void (*Mf_eot)() = nullptr;
    void (*Mf_timesig)(int numerator, int denominator_power, int clocks, int thirty_seconds) = nullptr;
    void (*Mf_smpte)(int hour, int minute, int second, int frame, int fraction) = nullptr;
    void (*Mf_tempo)(long us_per_quarter) = nullptr;
    void (*Mf_keysig)(int sharps_flats, int minor) = nullptr;

    int Mf_nomerge = 0;
    long Mf_currtime = 0;
    long Mf_currdelta = 0;
    bool stop_requested = false;   // mf_stop_read() was called during the read
};

inline midi_reader_state& cur_reader() { return *bound_parts.reader; }

// Reads one whole file from Mf_getc. Returns 1 when it was read to its end (a source
// with no bytes at all is an empty song), 0 after Mf_error or mf_stop_read().
int midifile();

// For hooks that fail on their own (for example a table that cannot grow): the reader
// stops after the current hook returns, without calling Mf_error, and fails.
void mf_stop_read();

// Sets every hook to null, Mf_nomerge to 0.
void mf_clear_hooks();

}  // namespace vornu
