// A tiny Standard MIDI File writer for building test songs in code.
#include "support/midi_writer.h"

#include <cstdio>

namespace vornu::test {

// Pushes the low 7 bits first, then puts each higher group in front with 0x80 set. For 200 (0xC8)
// that is 0x48, then 0x81 in front: {0x81, 0x48}. 0 gives {0x00}.
bytes vlq(uint32_t value) {
    bytes out;
    out.push_back(value & 0x7F);
    value >>= 7;
    while (value) {
        out.insert(out.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
        value >>= 7;
    }
    return out;
}

// Takes a by value, appends b to it and returns it.
bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

namespace {
void append(bytes& to, const bytes& from) { to.insert(to.end(), from.begin(), from.end()); }
}  // namespace

// The status byte is left out only when running_status is on and equals the last status written.
// last_status_ is updated in both cases, so a run of equal statuses writes the byte once.
void MidiTrack::channel_message(uint32_t delta, uint8_t status, std::initializer_list<int> data) {
    append(data_, vlq(delta));
    if (!running_status || status != last_status_) data_.push_back(status);
    last_status_ = status;
    for (int d : data) data_.push_back(static_cast<uint8_t>(d));
}

// Writes only the delta. Resetting last_status_ to -1 makes the next channel message write its
// status, because a meta or sysex event ends running status.
void MidiTrack::system_event(uint32_t delta) {
    append(data_, vlq(delta));
    last_status_ = -1;
}

MidiTrack& MidiTrack::note_on(uint32_t delta, int channel, int note, int velocity) {
    // channel & 15 keeps the low four bits, so channel 17 is written as channel 1.
    channel_message(delta, 0x90 | (channel & 15), {note, velocity});
    return *this;
}
MidiTrack& MidiTrack::note_off(uint32_t delta, int channel, int note, int velocity) {
    channel_message(delta, 0x80 | (channel & 15), {note, velocity});
    return *this;
}
MidiTrack& MidiTrack::poly_pressure(uint32_t delta, int channel, int note, int pressure) {
    channel_message(delta, 0xA0 | (channel & 15), {note, pressure});
    return *this;
}
MidiTrack& MidiTrack::controller(uint32_t delta, int channel, int number, int value) {
    channel_message(delta, 0xB0 | (channel & 15), {number, value});
    return *this;
}
MidiTrack& MidiTrack::program(uint32_t delta, int channel, int program) {
    channel_message(delta, 0xC0 | (channel & 15), {program});
    return *this;
}
MidiTrack& MidiTrack::channel_pressure(uint32_t delta, int channel, int pressure) {
    channel_message(delta, 0xD0 | (channel & 15), {pressure});
    return *this;
}
MidiTrack& MidiTrack::pitch_bend(uint32_t delta, int channel, int low7, int high7) {
    channel_message(delta, 0xE0 | (channel & 15), {low7, high7});
    return *this;
}

// Writes FF, the type, a variable-length length, then the data bytes as they are.
MidiTrack& MidiTrack::meta(uint32_t delta, int type, std::string_view data) {
    system_event(delta);
    data_.push_back(0xFF);
    data_.push_back(static_cast<uint8_t>(type));
    append(data_, vlq(static_cast<uint32_t>(data.size())));
    data_.insert(data_.end(), data.begin(), data.end());
    return *this;
}
MidiTrack& MidiTrack::tempo(uint32_t delta, uint32_t us) {
    // 24-bit big-endian: 600000 = 0x0927C0 gives 09 27 C0. Bits above 24 are dropped.
    const char d[3] = {static_cast<char>(us >> 16), static_cast<char>(us >> 8), static_cast<char>(us)};
    return meta(delta, 0x51, std::string_view(d, 3));
}
MidiTrack& MidiTrack::text(uint32_t delta, std::string_view text, int type) {
    return meta(delta, type, text);
}

MidiTrack& MidiTrack::sysex(uint32_t delta, const bytes& data) {
    system_event(delta);
    data_.push_back(0xF0);
    append(data_, vlq(static_cast<uint32_t>(data.size())));
    append(data_, data);
    return *this;
}
MidiTrack& MidiTrack::sysex_continue(uint32_t delta, const bytes& data) {
    system_event(delta);
    data_.push_back(0xF7);
    append(data_, vlq(static_cast<uint32_t>(data.size())));
    append(data_, data);
    return *this;
}
// Leaves last_status_ untouched, so running status can carry on across raw bytes.
MidiTrack& MidiTrack::raw(const bytes& data) {
    append(data_, data);
    return *this;
}

bytes chunk(std::string_view id, const bytes& payload, std::optional<uint32_t> length) {
    // resize pads an id shorter than four characters with spaces and cuts a longer one to four.
    bytes out(id.begin(), id.end());
    out.resize(4, ' ');
    const uint32_t n = length ? *length : static_cast<uint32_t>(payload.size());
    // 32-bit length, most significant byte first. An explicit length can differ from the payload
    // size, which makes a chunk lie about its size.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(n >> shift));
    return out + payload;
}

bytes header(int format, int tracks, int division) {
    // Each value is written as two big-endian bytes; anything above 16 bits is dropped.
    auto be16 = [](int v) { return bytes{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; };
    return chunk("MThd", be16(format) + be16(tracks) + be16(division));
}

bytes MidiFile::build() const {
    // The header's track count is header_tracks when set, else the number of tracks. End-of-track
    // (delta 0, FF 2F 00) is appended after each track's own bytes when end_of_track is true.
    bytes out = header(format, header_tracks ? *header_tracks : static_cast<int>(tracks.size()), division);
    for (const MidiTrack& t : tracks) {
        bytes payload = t.data();
        if (t.end_of_track) payload = payload + bytes{0x00, 0xFF, 0x2F, 0x00};
        append(out, chunk("MTrk", payload));
    }
    return out;
}

bool write_file(const std::string& path, const bytes& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // fwrite is skipped for empty data. The fclose result is checked as well, since the final
    // flush can fail.
    const bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace vornu::test
