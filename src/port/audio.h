// The audio-port layer on SDL2's audio queue: the port calls the player is written
// against (new configuration, queue size, width, channels, open, close) and the ports'
// queue. InstallAudioPort hands them to the engine, which reaches them only through its
// hooks; only the window program links this library.
#pragma once
#include "synth/audio_out.h"

namespace vornu {

struct AudioPort;
struct AudioConfig;    // queue size, sample width and channel count for the next open

// The configuration of the port opened last; freed when a port closes.
extern AudioConfig* config;

constexpr long AUDIO_QUEUE_SAMPLES = AUDIO_PORT_QUEUE_SAMPLES;

// Installs this layer as the engine's audio ports (audio_out.h's hooks).
void InstallAudioPort();

// The rate the device runs at: set from sample_rate by SetAudioSampleRate, which every
// open of the player's ports calls first (SDL fixes the rate when a device opens).
extern int audio_device_rate;
void SetAudioSampleRate();

// Port layer calls. Every call accepts a null configuration and then does nothing.
AudioConfig* ALnewconfig();
void ALfreeconfig(AudioConfig* c);
void ALsetqueuesize(AudioConfig* c, long samples);
void ALsetwidth(AudioConfig* c, long width);
void ALsetchannels(AudioConfig* c, long channels);
AudioPort* ALopenport(const char* name, const char* direction, AudioConfig* c);
void ALcloseport(AudioPort* port);

}  // namespace vornu
