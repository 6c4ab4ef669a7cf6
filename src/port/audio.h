// The player's audio ports (song player and computer keyboard) and the raw output file.
// The port layer keeps the calls the player is written against (new configuration,
// queue size, width, channels, open, blocking write, queued-sample count, close) and
// runs them on SDL2's audio queue.
#pragma once
#include <cstdint>
#include <cstdio>

namespace vornu {

struct AudioPort;      // an open output port of the port layer
struct AudioConfig;    // queue size, sample width and channel count for the next open

extern AudioConfig* config;
extern AudioPort* audio_port;
extern AudioPort* qwerty_audio_port;
extern FILE* fp_out_raw;

constexpr const char* RAW_OUTPUT_PATH = "/tmp/vornu_out.raw";
constexpr long AUDIO_QUEUE_SAMPLES = 100000;

// Where the raw output file is written; RAW_OUTPUT_PATH unless a test points it elsewhere.
extern const char* raw_output_path;

// The rate the device runs at: set from sample_rate by SetAudioSampleRate; ports opened
// afterwards run at it.
extern int audio_device_rate;

void SetAudioSampleRate();
// Opens the song player's port (closing one that is still open first); 1 on success.
int InitAudio();
// Opens the computer keyboard's port (closing one that is still open first), or null.
AudioPort* InitQWERTYAudio();
void CloseAudio();
void CloseQWERTYAudio();

// Port layer calls, on SDL2's audio queue. Every call accepts a null port or
// configuration and then does nothing (ALgetfilled returns 0).
AudioConfig* ALnewconfig();
void ALfreeconfig(AudioConfig* c);
void ALsetqueuesize(AudioConfig* c, long samples);
void ALsetwidth(AudioConfig* c, long width);
void ALsetchannels(AudioConfig* c, long channels);
AudioPort* ALopenport(const char* name, const char* direction, AudioConfig* c);
void ALcloseport(AudioPort* port);
// Samples queued and not yet played.
long ALgetfilled(AudioPort* port);
// Queues count samples, waiting while the queue has no room for them. A stop (stop_flag)
// ends the wait: the samples are then queued at once.
void ALwritesamps(AudioPort* port, const int16_t* samples, long count);
// Channel count the port was opened with (1 or 2), 0 for a null port.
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

}  // namespace vornu
