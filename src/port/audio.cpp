// Audio ports on SDL2's audio queue.
#include "port/audio.h"

#include <SDL.h>

#include <cstdint>

#include "core/settings.h"
#include "core/stop.h"
#include "synth/audio_out.h"

namespace vornu {

struct AudioConfig {
    long queue_size = AUDIO_QUEUE_SAMPLES;
    long width = 2;
    long channels = 1;
};

struct AudioPort {
    SDL_AudioDeviceID device;
    long queue_size;   // in samples
    int channels;
};

AudioConfig* config = nullptr;
int audio_device_rate = 44100;

namespace {

bool audio_subsystem_ready() {
    if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
    // SDL would otherwise install its own SIGINT and SIGTERM handlers when audio starts,
    // and SIGTERM (logout, kill) would no longer end the player.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Threads that the audio drivers start now must never run the player's handlers.
    SignalsBlocked blocked;
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

// The seven steps that open either of the player's ports.
AudioPort* open_output_port() {
    SetAudioSampleRate();
    if (config) ALfreeconfig(config);
    config = ALnewconfig();
    ALsetqueuesize(config, AUDIO_QUEUE_SAMPLES);
    ALsetwidth(config, 2);
    ALsetchannels(config, cur_settings().keyboard_stereo_flag ? 2 : 1);
    return ALopenport("outport1", "w", config);
}

void close_output_port(AudioPort* port) {
    if (config) ALfreeconfig(config);
    config = nullptr;
    ALcloseport(port);
}

long queued_samples(AudioPort* port) {
    return static_cast<long>(SDL_GetQueuedAudioSize(port->device) / sizeof(int16_t));
}

int port_channels(AudioPort* port) { return port->channels; }

void write_samples(AudioPort* port, const int16_t* samples, long count) {
    // SDL_QueueAudio never blocks; wait here until the queue has room, as the device
    // plays. A stopped device (unplugged) would never drain, so do not wait for it.
    while (!stop_flag && queued_samples(port) + count > port->queue_size &&
           SDL_GetAudioDeviceStatus(port->device) == SDL_AUDIO_PLAYING)
        SDL_Delay(2);
    SDL_QueueAudio(port->device, samples, static_cast<Uint32>(count * sizeof(int16_t)));
}

}  // namespace

void InstallAudioPort() {
    cur_output().port.open_audio_port = open_output_port;
    cur_output().port.close_audio_port = close_output_port;
    cur_output().port.audio_port_filled = queued_samples;
    cur_output().port.write_audio_port = write_samples;
    cur_output().port.audio_port_channels = port_channels;
}

void SetAudioSampleRate() {
    // SDL fixes the rate when a device is opened; the ports opened from now on use it.
    audio_device_rate = cur_settings().sample_rate;
}

AudioConfig* ALnewconfig() { return new AudioConfig; }

void ALfreeconfig(AudioConfig* c) { delete c; }

void ALsetqueuesize(AudioConfig* c, long samples) {
    if (c && samples > 0) c->queue_size = samples;
}

void ALsetwidth(AudioConfig* c, long width) {
    if (c) c->width = width;
}

void ALsetchannels(AudioConfig* c, long channels) {
    if (c) c->channels = channels;
}

AudioPort* ALopenport(const char*, const char* direction, AudioConfig* c) {
    if (!c || !direction || direction[0] != 'w') return nullptr;
    if (c->width != 2 || (c->channels != 1 && c->channels != 2)) return nullptr;
    if (!audio_subsystem_ready()) return nullptr;
    SDL_AudioSpec want{};
    want.freq = audio_device_rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(c->channels);
    want.samples = 1024;
    want.callback = nullptr;   // queue API: we push, SDL's own thread drains
    SDL_AudioDeviceID device;
    {
        // The device's thread starts here and inherits this mask: the stop and end
        // signals stay with the player's own thread.
        SignalsBlocked blocked;
        device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    }
    if (device == 0) return nullptr;
    SDL_PauseAudioDevice(device, 0);
    return new AudioPort{device, c->queue_size, static_cast<int>(c->channels)};
}

void ALcloseport(AudioPort* port) {
    if (!port) return;
    SDL_CloseAudioDevice(port->device);
    delete port;
}

}  // namespace vornu
