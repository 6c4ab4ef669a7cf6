// Standard MIDI File 1.0 reader. It pulls bytes through Mf_getc and calls one hook per
// event; a null hook means the event is skipped. While a hook runs, Mf_currtime is the
// event's absolute tick within its track and Mf_currdelta the delta read before it.
#pragma once

namespace vornu {

// Input: the next byte 0..255, or EOF (-1) at the end of the data.
extern int (*Mf_getc)();
// Called once with the reader's own message when the data is broken; the read then
// stops and midifile() returns 0.
extern void (*Mf_error)(const char* message);

extern void (*Mf_header)(int format, int ntrks, int division);
extern void (*Mf_trackstart)();
extern void (*Mf_trackend)();
extern void (*Mf_noteon)(int channel, int note, int velocity);
extern void (*Mf_noteoff)(int channel, int note, int velocity);
extern void (*Mf_pressure)(int channel, int note, int pressure);
extern void (*Mf_parameter)(int channel, int controller, int value);
extern void (*Mf_pitchbend)(int channel, int low7, int high7);
extern void (*Mf_program)(int channel, int program);
extern void (*Mf_chanpressure)(int channel, int pressure);
// The whole exclusive message, beginning with 0xF0; continuation packets are merged in
// unless Mf_nomerge is set (then each packet is passed on as it comes).
extern void (*Mf_sysex)(int length, const char* message);
// An F7 packet outside an exclusive message: bytes to be sent as they are.
extern void (*Mf_arbitrary)(int length, const char* bytes);
extern void (*Mf_metamisc)(int type, int length, const char* data);
extern void (*Mf_seqspecific)(int length, const char* data);
extern void (*Mf_seqnum)(int number);
extern void (*Mf_text)(int type, int length, const char* text);   // meta types 1..15
extern void (*Mf_eot)();
extern void (*Mf_timesig)(int numerator, int denominator_power, int clocks, int thirty_seconds);
extern void (*Mf_smpte)(int hour, int minute, int second, int frame, int fraction);
extern void (*Mf_tempo)(long us_per_quarter);
extern void (*Mf_keysig)(int sharps_flats, int minor);

extern int Mf_nomerge;
extern long Mf_currtime;
extern long Mf_currdelta;

// Reads one whole file from Mf_getc. Returns 1 when it was read to its end (a source
// with no bytes at all is an empty song), 0 after Mf_error or mf_stop_read().
int midifile();

// For hooks that fail on their own (for example a table that cannot grow): the reader
// stops after the current hook returns, without calling Mf_error, and fails.
void mf_stop_read();

// Sets every hook to null, Mf_nomerge to 0.
void mf_clear_hooks();

}  // namespace vornu
