// Where the engine's samples go: the player's audio ports (song player and computer
// keyboard) and the raw output file.
//
// The engine never opens a sound device itself. It asks for a port through the hooks
// below, which the window program's port layer installs at start-up; with the defaults
// (vornu-render, the engine tests) no port opens and the player goes on without one.
#pragma once
#include <cstdint>
#include <cstdio>

namespace vornu {

struct AudioPort;   // an open output port; only the port layer knows what it holds

extern AudioPort* audio_port;
extern AudioPort* qwerty_audio_port;
extern FILE* fp_out_raw;

constexpr const char* RAW_OUTPUT_PATH = "/tmp/vornu_out.raw";

// Samples the queue of every port of the player holds (the port layer opens them so); a
// writer that must never wait keeps what it queues within this.
constexpr long AUDIO_PORT_QUEUE_SAMPLES = 100000;

// Where the raw output file is written; RAW_OUTPUT_PATH unless a test points it elsewhere.
extern const char* raw_output_path;

// Opens the song player's port (closing one that is still open first); 1 on success.
// A port that cannot be opened prints the player's warning.
int InitAudio();
// Opens the computer keyboard's port (closing one that is still open first), or null.
AudioPort* InitQWERTYAudio();
void CloseAudio();
void CloseQWERTYAudio();

// The port calls the players make. Each accepts a null port and then does nothing
// (ALgetfilled and ALgetchannels return 0).
// Samples queued and not yet played.
long ALgetfilled(AudioPort* port);
// Queues count samples, waiting while the queue has no room for them. A stop (stop_flag)
// ends the wait: the samples are then queued at once.
void ALwritesamps(AudioPort* port, const int16_t* samples, long count);
// Channel count the port was opened with (1 or 2).
int ALgetchannels(AudioPort* port);

// Opens the raw output file for a song without following a link planted at its name:
// only a regular file owned by us with no other links is truncated and used. Returns
// null when it cannot be created or is not ours.
FILE* OpenRawOutputFile();
// Opens fp_out_raw for a new song (closing one still open); fp_out_raw stays null on failure.
void OpenRawOutput();
// Closes fp_out_raw if it is open and marks it closed (the end of a song and the stop
// recovery call this).
void CloseRawOutput();

namespace hooks {
// The port layer. open_audio_port opens a port with the current settings (sample_rate,
// keyboard_stereo_flag) or returns null; close_audio_port may be given a null port (a
// close with nothing open); the others are only called with an open port.
extern AudioPort* (*open_audio_port)();
extern void (*close_audio_port)(AudioPort* port);
extern long (*audio_port_filled)(AudioPort* port);
extern void (*write_audio_port)(AudioPort* port, const int16_t* samples, long count);
extern int (*audio_port_channels)(AudioPort* port);
}  // namespace hooks

}  // namespace vornu
