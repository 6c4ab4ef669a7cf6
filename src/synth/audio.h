// The player's audio ports (song player and computer keyboard) and the raw output file.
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

void SetAudioSampleRate();
int InitAudio();
AudioPort* InitQWERTYAudio();
void CloseAudio();
void CloseQWERTYAudio();

// Port layer calls, on SDL2's audio queue.
AudioConfig* ALnewconfig();
void ALfreeconfig(AudioConfig* c);
void ALsetqueuesize(AudioConfig* c, long samples);
void ALsetwidth(AudioConfig* c, long width);
void ALsetchannels(AudioConfig* c, long channels);
AudioPort* ALopenport(const char* name, const char* direction, AudioConfig* c);
void ALcloseport(AudioPort* port);
long ALgetfilled(AudioPort* port);
void ALwritesamps(AudioPort* port, const int16_t* samples, long count);

// Opens the raw output file for a song without following a link planted at its name;
// returns null when it cannot be created.
FILE* OpenRawOutputFile();

}  // namespace vornu
