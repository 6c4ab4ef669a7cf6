// Audio ports on SDL2's audio queue, and the raw output file.
#include "synth/audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "app/settings.h"
#include "app/stop.h"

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
AudioPort* audio_port = nullptr;
AudioPort* qwerty_audio_port = nullptr;
FILE* fp_out_raw = nullptr;
const char* raw_output_path = RAW_OUTPUT_PATH;
int audio_device_rate = 44100;

namespace {

const char* const OPEN_FAILED = "warning: could not open 1st audio output port\n";

bool audio_subsystem_ready() {
    if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
    // SDL would otherwise install its own SIGINT and SIGTERM handlers when audio starts,
    // and SIGTERM (logout, kill) would no longer end the player.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Threads that the audio drivers start now must never run the player's handlers.
    SignalsBlocked blocked;
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

// The seven steps shared by both open functions.
AudioPort* open_output_port() {
    SetAudioSampleRate();
    if (config) ALfreeconfig(config);
    config = ALnewconfig();
    ALsetqueuesize(config, AUDIO_QUEUE_SAMPLES);
    ALsetwidth(config, 2);
    ALsetchannels(config, keyboard_stereo_flag ? 2 : 1);
    AudioPort* port = ALopenport("outport1", "w", config);
    if (!port) {
        std::fputs(OPEN_FAILED, stdout);
        std::fflush(stdout);
    }
    return port;
}

}  // namespace

void SetAudioSampleRate() {
    // SDL fixes the rate when a device is opened; the ports opened from now on use it.
    audio_device_rate = sample_rate;
}

int InitAudio() {
    if (audio_port) {
        ALcloseport(audio_port);
        audio_port = nullptr;
    }
    audio_port = open_output_port();
    return audio_port ? 1 : 0;
}

AudioPort* InitQWERTYAudio() {
    if (qwerty_audio_port) {
        ALcloseport(qwerty_audio_port);
        qwerty_audio_port = nullptr;
    }
    qwerty_audio_port = open_output_port();
    return qwerty_audio_port;
}

void CloseAudio() {
    if (config) ALfreeconfig(config);
    if (audio_port) ALcloseport(audio_port);
    config = nullptr;
    audio_port = nullptr;
}

void CloseQWERTYAudio() {
    if (config) ALfreeconfig(config);
    if (qwerty_audio_port) ALcloseport(qwerty_audio_port);
    config = nullptr;
    qwerty_audio_port = nullptr;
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

long ALgetfilled(AudioPort* port) {
    if (!port) return 0;
    return static_cast<long>(SDL_GetQueuedAudioSize(port->device) / sizeof(int16_t));
}

int ALgetchannels(AudioPort* port) { return port ? port->channels : 0; }

void ALwritesamps(AudioPort* port, const int16_t* samples, long count) {
    if (!port || count <= 0) return;
    // SDL_QueueAudio never blocks; wait here until the queue has room, as the device
    // plays. A stopped device (unplugged) would never drain, so do not wait for it.
    while (!stop_flag && ALgetfilled(port) + count > port->queue_size &&
           SDL_GetAudioDeviceStatus(port->device) == SDL_AUDIO_PLAYING)
        SDL_Delay(2);
    SDL_QueueAudio(port->device, samples, static_cast<Uint32>(count * sizeof(int16_t)));
}

FILE* OpenRawOutputFile() {
    // A shared directory: refuse a planted link (symbolic: O_NOFOLLOW; hard: the link
    // count) and anything that is not a regular file of ours before truncating. O_NONBLOCK
    // keeps a planted FIFO from hanging the open.
    int fd = open(raw_output_path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1 ||
        ftruncate(fd, 0) != 0) {
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, "wb");
    if (!f) close(fd);
    return f;
}

void OpenRawOutput() {
    CloseRawOutput();
    fp_out_raw = OpenRawOutputFile();
}

void CloseRawOutput() {
    if (fp_out_raw) std::fclose(fp_out_raw);
    fp_out_raw = nullptr;
}

}  // namespace vornu
