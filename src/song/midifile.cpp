// Standard MIDI File 1.0 reader: header and track chunks, running status, exclusive
// messages with continuation packets, meta events. Every length in the file is taken as
// a claim only: bytes are pulled one at a time and counted against the chunk, so a
// length larger than the data ends in an error at the true end instead of a large
// allocation or a read past the data.
#include "song/midifile.h"

#include <climits>
#include <cstdio>
#include <new>
#include <string>

#include "song/tables.h"

namespace vornu {

int (*Mf_getc)() = nullptr;
void (*Mf_error)(const char*) = nullptr;
void (*Mf_header)(int, int, int) = nullptr;
void (*Mf_trackstart)() = nullptr;
void (*Mf_trackend)() = nullptr;
void (*Mf_noteon)(int, int, int) = nullptr;
void (*Mf_noteoff)(int, int, int) = nullptr;
void (*Mf_pressure)(int, int, int) = nullptr;
void (*Mf_parameter)(int, int, int) = nullptr;
void (*Mf_pitchbend)(int, int, int) = nullptr;
void (*Mf_program)(int, int) = nullptr;
void (*Mf_chanpressure)(int, int) = nullptr;
void (*Mf_sysex)(int, const char*) = nullptr;
void (*Mf_arbitrary)(int, const char*) = nullptr;
void (*Mf_metamisc)(int, int, const char*) = nullptr;
void (*Mf_seqspecific)(int, const char*) = nullptr;
void (*Mf_seqnum)(int) = nullptr;
void (*Mf_text)(int, int, const char*) = nullptr;
void (*Mf_eot)() = nullptr;
void (*Mf_timesig)(int, int, int, int) = nullptr;
void (*Mf_smpte)(int, int, int, int, int) = nullptr;
void (*Mf_tempo)(long) = nullptr;
void (*Mf_keysig)(int, int) = nullptr;

int Mf_nomerge = 0;
long Mf_currtime = 0;
long Mf_currdelta = 0;

namespace {

bool stop_requested = false;

// Unwinds the reader to midifile(); never leaves this file.
struct read_failure {
    const char* message;
};
struct read_stopped {};

class reader {
public:
    int read_file() {
        const int first = Mf_getc();
        if (first == EOF) return 1;  // no data at all: a song without tracks
        std::string id(1, static_cast<char>(first));
        for (int i = 0; i < 3; i++) id += static_cast<char>(raw_byte("missing MThd chunk"));
        if (id != "MThd") fail("missing MThd chunk");
        const unsigned long length = read_be(4);
        if (length < 6) fail("header chunk shorter than 6 bytes");
        const int format = static_cast<int>(read_be(2));
        const int ntrks = static_cast<int>(read_be(2));
        const int division = static_cast<int>(read_be(2));
        for (unsigned long i = 6; i < length; i++) raw_byte("premature end of file in header");
        if (Mf_header) Mf_header(format, ntrks, division);
        check_stop();
        for (int t = 0; t < ntrks; t++) read_track();
        return 1;
    }

private:
    long chunk_left_ = 0;    // bytes of the current track chunk not read yet
    int running_ = 0;        // status of the last channel message of the track, or 0
    bool sysex_open_ = false;
    std::string sysex_;

    [[noreturn]] static void fail(const char* message) { throw read_failure{message}; }

    static void check_stop() {
        if (stop_requested) throw read_stopped{};
    }

    static int raw_byte(const char* what_if_missing) {
        const int c = Mf_getc();
        if (c == EOF) fail(what_if_missing);
        return c & 0xFF;
    }

    static unsigned long read_be(int n) {
        unsigned long v = 0;
        for (int i = 0; i < n; i++) v = (v << 8) | static_cast<unsigned long>(raw_byte("premature end of file"));
        return v;
    }

    // One byte of the current track chunk.
    int byte() {
        if (chunk_left_ <= 0) fail("event runs past the end of its track chunk");
        chunk_left_--;
        return raw_byte("premature end of file in track");
    }

    int data_byte() { return byte() & 0x7F; }

    long var_len() {
        long v = 0;
        for (int i = 0; i < 4; i++) {
            const int c = byte();
            v = (v << 7) | (c & 0x7F);
            if (!(c & 0x80)) return v;
        }
        fail("variable-length quantity longer than 4 bytes");
    }

    // Reads a payload of a claimed length. The buffer grows only with bytes that
    // actually arrive, so a false length costs no more memory than the file holds.
    void read_payload(std::string& into, long length) {
        if (length > chunk_left_) fail("event runs past the end of its track chunk");
        if (into.empty()) into.reserve(static_cast<size_t>(length < 65536 ? length : 65536));
        for (long i = 0; i < length; i++) into += static_cast<char>(byte());
    }

    void find_track_chunk() {
        for (;;) {
            const int first = Mf_getc();
            if (first == EOF) fail("missing MTrk chunk");
            std::string id(1, static_cast<char>(first));
            for (int i = 0; i < 3; i++) id += static_cast<char>(raw_byte("missing MTrk chunk"));
            const unsigned long length = read_be(4);
            if (id == "MTrk") {
                chunk_left_ = static_cast<long>(length);
                return;
            }
            // A chunk of a kind this reader does not know is skipped.
            for (unsigned long i = 0; i < length; i++) raw_byte("premature end of file in chunk");
        }
    }

    void read_track() {
        find_track_chunk();
        Mf_currtime = 0;
        Mf_currdelta = 0;
        running_ = 0;
        sysex_open_ = false;
        if (Mf_trackstart) Mf_trackstart();
        check_stop();
        bool ended = false;
        while (chunk_left_ > 0 && !ended) {
            const long delta = var_len();
            Mf_currdelta = delta;
            Mf_currtime += delta;
            if (Mf_currtime > INT_MAX) fail("track longer than 2^31 ticks");
            if (Mf_currtime > max_accum_delta_time) max_accum_delta_time = Mf_currtime;
            ended = read_event();
            check_stop();
        }
        if (sysex_open_) fail("exclusive message not finished at the end of the track");
        while (chunk_left_ > 0) byte();  // anything after the end-of-track event
        if (Mf_trackend) Mf_trackend();
        check_stop();
    }

    // Returns true at the end-of-track meta event.
    bool read_event() {
        int c = byte();
        if (sysex_open_ && c != 0xF7) fail("broken exclusive message: continuation packet expected");
        if (c < 0x80) {
            if (!running_) fail("unexpected running status");
            channel_message(running_, c & 0x7F);
            return false;
        }
        if (c < 0xF0) {
            running_ = c;
            channel_message(c, data_byte());
            return false;
        }
        switch (c) {
        case 0xF0: exclusive(); return false;
        case 0xF7: continuation(); return false;
        case 0xFF: return meta();
        default: fail("unexpected status byte");
        }
    }

    void channel_message(int status, int d1) {
        const int channel = status & 0x0F;
        switch (status & 0xF0) {
        case 0x80: {
            const int d2 = data_byte();
            if (Mf_noteoff) Mf_noteoff(channel, d1, d2);
            break;
        }
        case 0x90: {
            const int d2 = data_byte();
            if (Mf_noteon) Mf_noteon(channel, d1, d2);
            break;
        }
        case 0xA0: {
            const int d2 = data_byte();
            if (Mf_pressure) Mf_pressure(channel, d1, d2);
            break;
        }
        case 0xB0: {
            const int d2 = data_byte();
            if (Mf_parameter) Mf_parameter(channel, d1, d2);
            break;
        }
        case 0xC0:
            if (Mf_program) Mf_program(channel, d1);
            break;
        case 0xD0:
            if (Mf_chanpressure) Mf_chanpressure(channel, d1);
            break;
        case 0xE0: {
            const int d2 = data_byte();
            if (Mf_pitchbend) Mf_pitchbend(channel, d1, d2);
            break;
        }
        }
    }

    void deliver_sysex() {
        if (Mf_sysex) Mf_sysex(static_cast<int>(sysex_.size()), sysex_.data());
        sysex_.clear();
    }

    void exclusive() {
        const long length = var_len();
        sysex_.assign(1, static_cast<char>(0xF0));
        read_payload(sysex_, length);
        const bool finished = sysex_.size() > 1 && static_cast<uint8_t>(sysex_.back()) == 0xF7;
        if (Mf_nomerge || finished) deliver_sysex();
        sysex_open_ = !finished;
    }

    void continuation() {
        const long length = var_len();
        if (!sysex_open_) {
            std::string packet;
            read_payload(packet, length);
            if (Mf_arbitrary) Mf_arbitrary(static_cast<int>(packet.size()), packet.data());
            return;
        }
        const size_t before = sysex_.size();
        read_payload(sysex_, length);
        sysex_open_ = !(sysex_.size() > before && static_cast<uint8_t>(sysex_.back()) == 0xF7);
        if (Mf_nomerge || !sysex_open_) deliver_sysex();
    }

    bool meta() {
        const int type = byte();
        const long length = var_len();
        std::string d;
        read_payload(d, length);
        const int n = static_cast<int>(d.size());
        auto u = [&d](int i) { return static_cast<int>(static_cast<uint8_t>(d[i])); };
        if (type == 0x2F) {
            if (Mf_eot) Mf_eot();
            return true;
        }
        if (type >= 0x01 && type <= 0x0F) {
            if (Mf_text) Mf_text(type, n, d.data());
        } else if (type == 0x00 && n == 2) {
            if (Mf_seqnum) Mf_seqnum((u(0) << 8) | u(1));
        } else if (type == 0x51 && n >= 3) {
            if (Mf_tempo) Mf_tempo((static_cast<long>(u(0)) << 16) | (u(1) << 8) | u(2));
        } else if (type == 0x54 && n >= 5) {
            if (Mf_smpte) Mf_smpte(u(0), u(1), u(2), u(3), u(4));
        } else if (type == 0x58 && n >= 4) {
            if (Mf_timesig) Mf_timesig(u(0), u(1), u(2), u(3));
        } else if (type == 0x59 && n >= 2) {
            if (Mf_keysig) Mf_keysig(static_cast<signed char>(d[0]), u(1));
        } else if (type == 0x7F) {
            if (Mf_seqspecific) Mf_seqspecific(n, d.data());
        } else {
            if (Mf_metamisc) Mf_metamisc(type, n, d.data());
        }
        return false;
    }
};

}  // namespace

void mf_stop_read() { stop_requested = true; }

int midifile() {
    stop_requested = false;
    Mf_currtime = 0;
    Mf_currdelta = 0;
    if (!Mf_getc) {
        if (Mf_error) Mf_error("no input");
        return 0;
    }
    try {
        reader r;
        return r.read_file();
    } catch (const read_failure& f) {
        if (Mf_error) Mf_error(f.message);
    } catch (const read_stopped&) {
    } catch (const std::bad_alloc&) {
        if (Mf_error) Mf_error("out of memory");
    }
    return 0;
}

void mf_clear_hooks() {
    Mf_getc = nullptr;
    Mf_error = nullptr;
    Mf_header = nullptr;
    Mf_trackstart = nullptr;
    Mf_trackend = nullptr;
    Mf_noteon = nullptr;
    Mf_noteoff = nullptr;
    Mf_pressure = nullptr;
    Mf_parameter = nullptr;
    Mf_pitchbend = nullptr;
    Mf_program = nullptr;
    Mf_chanpressure = nullptr;
    Mf_sysex = nullptr;
    Mf_arbitrary = nullptr;
    Mf_metamisc = nullptr;
    Mf_seqspecific = nullptr;
    Mf_seqnum = nullptr;
    Mf_text = nullptr;
    Mf_eot = nullptr;
    Mf_timesig = nullptr;
    Mf_smpte = nullptr;
    Mf_tempo = nullptr;
    Mf_keysig = nullptr;
    Mf_nomerge = 0;
}

}  // namespace vornu
