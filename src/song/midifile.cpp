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

namespace {

// Unwinds the reader to midifile(); never leaves this file.
struct read_failure {
    // The text handed to Mf_error; each one thrown here is a string literal, so it is still valid
    // when midifile() catches it.
    const char* message;
};
// Thrown when a hook has called mf_stop_read(); midifile() catches it without calling Mf_error.
struct read_stopped {};

// One object per midifile() call. Everything that belongs to a track (chunk budget, running
// status, open exclusive message) is reset by read_track(), so nothing carries from one track to
// the next.
class reader {
public:
    // Returns 1 both for a source with no bytes and for a file whose tracks all read through;
    // every fault leaves by an exception instead. The format field is passed on unchecked, and
    // bytes after the last announced track are never read.
    int read_file() {
        const int first = cur_reader().Mf_getc();
        if (first == EOF) return 1;  // no data at all: a song without tracks
        std::string id(1, static_cast<char>(first));
        for (int i = 0; i < 3; i++) id += static_cast<char>(raw_byte("missing MThd chunk"));
        if (id != "MThd") fail("missing MThd chunk");
        const unsigned long length = read_be(4);
        if (length < 6) fail("header chunk shorter than 6 bytes");
        const int format = static_cast<int>(read_be(2));
        const int ntrks = static_cast<int>(read_be(2));
        const int time_division = static_cast<int>(read_be(2));
        // Header bytes past the six known ones are skipped; a header length of 8, for example,
        // skips two bytes before the tracks begin.
        for (unsigned long i = 6; i < length; i++) raw_byte("premature end of file in header");
        if (cur_reader().Mf_header) cur_reader().Mf_header(format, ntrks, time_division);
        // A header hook that refuses the file stops the read here, before any track chunk is
        // looked for.
        check_stop();
        // The header's track count decides how many MTrk chunks are read; fewer chunks in the data
        // end in "missing MTrk chunk".
        for (int t = 0; t < ntrks; t++) read_track();
        return 1;
    }

private:
    // Set from the MTrk length and counted down by byte(); read_track's loop ends when it reaches
    // 0.
    long chunk_left_ = 0;    // bytes of the current track chunk not read yet
    int running_ = 0;        // status of the last channel message of the track, or 0
    // True while an F0 message has not yet ended in F7; then only F7 continuation packets may
    // follow.
    bool sysex_open_ = false;
    // The exclusive message being gathered, always starting with F0 while it is in use.
    std::string sysex_;

    [[noreturn]] static void fail(const char* message) { throw read_failure{message}; }

    // Called after each step that may run a hook, so a stop takes effect as soon as that hook
    // returns.
    static void check_stop() {
        if (cur_reader().stop_requested) throw read_stopped{};
    }

    // Reads outside the chunk count; used for chunk ids, lengths and skipped bytes. The mask
    // yields 0..255.
    static int raw_byte(const char* what_if_missing) {
        const int c = cur_reader().Mf_getc();
        if (c == EOF) fail(what_if_missing);
        return c & 0xFF;
    }

    // Big-endian: the bytes 00 00 01 E0 give 480.
    static unsigned long read_be(int n) {
        unsigned long v = 0;
        for (int i = 0; i < n; i++) v = (v << 8) | static_cast<unsigned long>(raw_byte("premature end of file"));
        return v;
    }

    // One byte of the current track chunk.
    int byte() {
        // The chunk's own length is the limit, so an event that crosses it fails even when the
        // file holds more bytes.
        if (chunk_left_ <= 0) fail("event runs past the end of its track chunk");
        chunk_left_--;
        return raw_byte("premature end of file in track");
    }

    int data_byte() { return byte() & 0x7F; }

    // Seven bits per byte, high bit set on all but the last: 81 40 gives (1 << 7) | 0x40 = 192. At
    // most four bytes, so the value stays below 2^28.
    long var_len() {
        long v = 0;
        for (int i = 0; i < 4; i++) {
            const int c = byte();
            v = (v << 7) | (c & 0x7F);
            if (!(c & 0x80)) return v;
        }
        // Four bytes that all carried the continuation bit; fail() does not return, so no value is
        // needed.
        fail("variable-length quantity longer than 4 bytes");
    }

    // Reads a payload of a claimed length. The buffer grows only with bytes that
    // actually arrive, so a false length costs no more memory than the file holds.
    void read_payload(std::string& into, long length) {
        // Checked against the chunk before any byte is read, so a length past the chunk fails at
        // once.
        if (length > chunk_left_) fail("event runs past the end of its track chunk");
        // The reservation is capped at 64 KiB and made only for an empty buffer, so packets
        // appended to an open exclusive message do not reserve again.
        if (into.empty()) into.reserve(static_cast<size_t>(length < 65536 ? length : 65536));
        for (long i = 0; i < length; i++) into += static_cast<char>(byte());
    }

    // Unknown chunks are skipped by their full claimed length with raw_byte; running out of data
    // during a skip is an error.
    void find_track_chunk() {
        for (;;) {
            const int first = cur_reader().Mf_getc();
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
        // Ticks restart at 0 for each track, and running status and exclusive state do not cross
        // from one track to the next.
        cur_reader().Mf_currtime = 0;
        cur_reader().Mf_currdelta = 0;
        running_ = 0;
        sysex_open_ = false;
        if (cur_reader().Mf_trackstart) cur_reader().Mf_trackstart();
        check_stop();
        bool ended = false;
        // The loop ends at the chunk's end or at the end-of-track meta event; a chunk without that
        // event is still accepted.
        while (chunk_left_ > 0 && !ended) {
            const long delta = var_len();
            cur_reader().Mf_currdelta = delta;
            cur_reader().Mf_currtime += delta;
            // Keeps absolute ticks within int, the type the hooks store them in.
            if (cur_reader().Mf_currtime > INT_MAX) fail("track longer than 2^31 ticks");
            // The largest tick seen over all tracks read so far.
            if (cur_reader().Mf_currtime > cur_song().max_accum_delta_time) cur_song().max_accum_delta_time = cur_reader().Mf_currtime;
            ended = read_event();
            check_stop();
        }
        if (sysex_open_) fail("exclusive message not finished at the end of the track");
        while (chunk_left_ > 0) byte();  // anything after the end-of-track event
        if (cur_reader().Mf_trackend) cur_reader().Mf_trackend();
        check_stop();
    }

    // Returns true at the end-of-track meta event.
    bool read_event() {
        // Running status: a data byte here is the first data byte of a message with the previous
        // status. Exclusive and meta events leave running_ as it was.
        int c = byte();
        // The delta before the packet has already been read; any event other than F7 breaks the
        // open message.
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
        // System common and real-time status bytes (F1..F6, F8..FE) are not accepted in a file.
        default: fail("unexpected status byte");
        }
    }

    // d1 arrives already read; program change (C0) and channel pressure (D0) carry one data byte,
    // the rest carry two. data_byte() masks each to 0..127.
    void channel_message(int status, int d1) {
        const int channel = status & 0x0F;
        switch (status & 0xF0) {
        case 0x80: {
            const int d2 = data_byte();
            if (cur_reader().Mf_noteoff) cur_reader().Mf_noteoff(channel, d1, d2);
            break;
        }
        case 0x90: {
            const int d2 = data_byte();
            if (cur_reader().Mf_noteon) cur_reader().Mf_noteon(channel, d1, d2);
            break;
        }
        case 0xA0: {
            const int d2 = data_byte();
            if (cur_reader().Mf_pressure) cur_reader().Mf_pressure(channel, d1, d2);
            break;
        }
        case 0xB0: {
            const int d2 = data_byte();
            if (cur_reader().Mf_parameter) cur_reader().Mf_parameter(channel, d1, d2);
            break;
        }
        case 0xC0:
            if (cur_reader().Mf_program) cur_reader().Mf_program(channel, d1);
            break;
        case 0xD0:
            if (cur_reader().Mf_chanpressure) cur_reader().Mf_chanpressure(channel, d1);
            break;
        case 0xE0: {
            const int d2 = data_byte();
            if (cur_reader().Mf_pitchbend) cur_reader().Mf_pitchbend(channel, d1, d2);
            break;
        }
        }
    }

    // Clearing after delivery means that under Mf_nomerge the first call carries F0 and the first
    // packet, and each later call carries only its own packet.
    void deliver_sysex() {
        if (cur_reader().Mf_sysex) cur_reader().Mf_sysex(static_cast<int>(sysex_.size()), sysex_.data());
        sysex_.clear();
    }

    // Example: F0 05 7E 7F 09 01 F7 gives the buffer F0 7E 7F 09 01 F7, which ends in F7, so it is
    // delivered at once and nothing stays open.
    void exclusive() {
        const long length = var_len();
        sysex_.assign(1, static_cast<char>(0xF0));
        read_payload(sysex_, length);
        // size() > 1 requires at least one payload byte, so the leading F0 itself never counts as
        // the end.
        const bool finished = sysex_.size() > 1 && static_cast<uint8_t>(sysex_.back()) == 0xF7;
        if (cur_reader().Mf_nomerge || finished) deliver_sysex();
        sysex_open_ = !finished;
    }

    // An F7 packet with no open message goes to Mf_arbitrary in its own buffer, leaving sysex_
    // untouched.
    void continuation() {
        const long length = var_len();
        if (!sysex_open_) {
            std::string packet;
            read_payload(packet, length);
            if (cur_reader().Mf_arbitrary) cur_reader().Mf_arbitrary(static_cast<int>(packet.size()), packet.data());
            return;
        }
        const size_t before = sysex_.size();
        read_payload(sysex_, length);
        // The message stays open until a packet ends in F7; an empty packet adds nothing and keeps
        // it open.
        sysex_open_ = !(sysex_.size() > before && static_cast<uint8_t>(sysex_.back()) == 0xF7);
        if (cur_reader().Mf_nomerge || !sysex_open_) deliver_sysex();
    }

    // The whole payload is read before dispatch, so unhandled types are still consumed. A known
    // type with too few bytes (a two-byte tempo, for example) goes to Mf_metamisc.
    bool meta() {
        const int type = byte();
        const long length = var_len();
        std::string d;
        read_payload(d, length);
        const int n = static_cast<int>(d.size());
        // Each byte is turned into 0..255 so that high bytes do not become negative.
        auto u = [&d](int i) { return static_cast<int>(static_cast<uint8_t>(d[i])); };
        if (type == 0x2F) {
            if (cur_reader().Mf_eot) cur_reader().Mf_eot();
            return true;
        }
        if (type >= 0x01 && type <= 0x0F) {
            if (cur_reader().Mf_text) cur_reader().Mf_text(type, n, d.data());
        } else if (type == 0x00 && n == 2) {
            if (cur_reader().Mf_seqnum) cur_reader().Mf_seqnum((u(0) << 8) | u(1));
        } else if (type == 0x51 && n >= 3) {
            // A 24-bit value: 07 A1 20 gives 500000 microseconds per quarter note.
            if (cur_reader().Mf_tempo) cur_reader().Mf_tempo((static_cast<long>(u(0)) << 16) | (u(1) << 8) | u(2));
        } else if (type == 0x54 && n >= 5) {
            if (cur_reader().Mf_smpte) cur_reader().Mf_smpte(u(0), u(1), u(2), u(3), u(4));
        } else if (type == 0x58 && n >= 4) {
            if (cur_reader().Mf_timesig) cur_reader().Mf_timesig(u(0), u(1), u(2), u(3));
        } else if (type == 0x59 && n >= 2) {
            // The first byte is signed: FE gives -2, two flats.
            if (cur_reader().Mf_keysig) cur_reader().Mf_keysig(static_cast<signed char>(d[0]), u(1));
        } else if (type == 0x7F) {
            if (cur_reader().Mf_seqspecific) cur_reader().Mf_seqspecific(n, d.data());
        } else {
            if (cur_reader().Mf_metamisc) cur_reader().Mf_metamisc(type, n, d.data());
        }
        return false;
    }
};

}  // namespace

// Only sets the flag; check_stop() acts on it once the running hook returns.
void mf_stop_read() { cur_reader().stop_requested = true; }

// The stop flag and the tick position are reset on each call, so a stop from an earlier read does
// not end this one.
int midifile() {
    cur_reader().stop_requested = false;
    cur_reader().Mf_currtime = 0;
    cur_reader().Mf_currdelta = 0;
    if (!cur_reader().Mf_getc) {
        if (cur_reader().Mf_error) cur_reader().Mf_error("no input");
        return 0;
    }
    try {
        reader r;
        return r.read_file();
    } catch (const read_failure& f) {
        // Only format faults reach Mf_error with the reader's message; a requested stop is silent.
        // Exceptions from hooks other than these three kinds pass through to the caller.
        if (cur_reader().Mf_error) cur_reader().Mf_error(f.message);
    } catch (const read_stopped&) {
    } catch (const std::bad_alloc&) {
        if (cur_reader().Mf_error) cur_reader().Mf_error("out of memory");
    }
    return 0;
}

// Leaves the tick position and the stop flag alone; midifile() resets those itself.
void mf_clear_hooks() {
    cur_reader().Mf_getc = nullptr;
    cur_reader().Mf_error = nullptr;
    cur_reader().Mf_header = nullptr;
    cur_reader().Mf_trackstart = nullptr;
    cur_reader().Mf_trackend = nullptr;
    cur_reader().Mf_noteon = nullptr;
    cur_reader().Mf_noteoff = nullptr;
    cur_reader().Mf_pressure = nullptr;
    cur_reader().Mf_parameter = nullptr;
    cur_reader().Mf_pitchbend = nullptr;
    cur_reader().Mf_program = nullptr;
    cur_reader().Mf_chanpressure = nullptr;
    cur_reader().Mf_sysex = nullptr;
    cur_reader().Mf_arbitrary = nullptr;
    cur_reader().Mf_metamisc = nullptr;
    cur_reader().Mf_seqspecific = nullptr;
    cur_reader().Mf_seqnum = nullptr;
    cur_reader().Mf_text = nullptr;
    cur_reader().Mf_eot = nullptr;
    cur_reader().Mf_timesig = nullptr;
    cur_reader().Mf_smpte = nullptr;
    cur_reader().Mf_tempo = nullptr;
    cur_reader().Mf_keysig = nullptr;
    cur_reader().Mf_nomerge = 0;
}

}  // namespace vornu
