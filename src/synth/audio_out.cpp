// The engine's side of the audio ports (forwarded to the installed port layer) and the
// raw output file.
#include "synth/audio_out.h"
#include "core/hooks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vornu {

namespace {
AudioPort* no_port() { return nullptr; }
void no_close(AudioPort*) {}
long nothing_filled(AudioPort*) { return 0; }
void no_write(AudioPort*, const int16_t*, long) {}
int no_channels(AudioPort*) { return 0; }
}  // namespace

const port_table no_ports = {no_port, no_close, nothing_filled, no_write, no_channels};

namespace {

const char* const OPEN_FAILED = "warning: could not open 1st audio output port";

// Both ports open the same way; only the variable that holds them differs.
AudioPort* reopen(AudioPort*& port) {
    if (port) {
        cur_output().port.close_audio_port(port);
        port = nullptr;
    }
    port = cur_output().port.open_audio_port();
    if (!port) cur_hooks().message(OPEN_FAILED);
    return port;
}

void close(AudioPort*& port) {
    cur_output().port.close_audio_port(port);   // also with no port: the layer may hold more than ports
    port = nullptr;
}

}  // namespace

int InitAudio() { return reopen(cur_output().audio_port) ? 1 : 0; }

AudioPort* InitQWERTYAudio() { return reopen(cur_output().qwerty_audio_port); }

void CloseAudio() { close(cur_output().audio_port); }

void CloseQWERTYAudio() { close(cur_output().qwerty_audio_port); }

long ALgetfilled(AudioPort* port) { return port ? cur_output().port.audio_port_filled(port) : 0; }

void ALwritesamps(AudioPort* port, const int16_t* samples, long count) {
    if (port && count > 0) cur_output().port.write_audio_port(port, samples, count);
}

int ALgetchannels(AudioPort* port) { return port ? cur_output().port.audio_port_channels(port) : 0; }

FILE* OpenRawOutputFile() {
    // A shared directory: refuse a planted link (symbolic: O_NOFOLLOW; hard: the link
    // count) and anything that is not a regular file of ours before truncating. O_NONBLOCK
    // keeps a planted FIFO from hanging the open.
    int fd = open(cur_output().raw_output_path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1 ||
        ftruncate(fd, 0) != 0) {
        ::close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, "wb");
    if (!f) ::close(fd);
    return f;
}

void OpenRawOutput() {
    CloseRawOutput();
    cur_output().fp_out_raw = OpenRawOutputFile();
}

void CloseRawOutput() {
    if (cur_output().fp_out_raw) std::fclose(cur_output().fp_out_raw);
    cur_output().fp_out_raw = nullptr;
}

}  // namespace vornu
