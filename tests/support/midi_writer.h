// A tiny Standard MIDI File writer for building test songs in code.
//
//   using namespace vornu::test;
//   MidiTrack t;
//   t.tempo(0, 500000).program(0, 0, 5).note_on(0, 0, 60, 100).note_off(480, 0, 60);
//   std::vector<uint8_t> bytes = MidiFile{480, {t}}.build();
//
// Every event takes its delta time (ticks since the previous event of the track) first.
// MidiFile::build() appends an end-of-track meta event to each track unless the track's
// `end_of_track` is false, and writes the header's track count as the number of tracks
// unless `header_tracks` is set. For broken files use `raw()` on a track, `chunk()` for
// a chunk with any id and length field, and `header()` for a lone MThd chunk.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornu::test {

using bytes = std::vector<uint8_t>;

// Variable-length quantity: 7 bits per byte, most significant first. Values above
// 0x0FFFFFFF give five bytes, which a conforming reader must refuse.
bytes vlq(uint32_t value);

class MidiTrack {
public:
    // When set, a channel message whose status byte equals the previous channel
    // message's status (with no meta or sysex event in between) is written without it.
    bool running_status = false;
    bool end_of_track = true;

    MidiTrack& note_on(uint32_t delta, int channel, int note, int velocity);
    MidiTrack& note_off(uint32_t delta, int channel, int note, int velocity = 0);
    MidiTrack& controller(uint32_t delta, int channel, int number, int value);
    MidiTrack& program(uint32_t delta, int channel, int program);
    MidiTrack& pitch_bend(uint32_t delta, int channel, int low7, int high7);
    MidiTrack& poly_pressure(uint32_t delta, int channel, int note, int pressure);
    MidiTrack& channel_pressure(uint32_t delta, int channel, int pressure);
    MidiTrack& tempo(uint32_t delta, uint32_t us_per_quarter);
    MidiTrack& meta(uint32_t delta, int type, std::string_view data);
    MidiTrack& text(uint32_t delta, std::string_view text, int type = 1);
    // F0 <len> data: `data` should end with 0xF7 unless continuation packets follow.
    MidiTrack& sysex(uint32_t delta, const bytes& data);
    // F7 <len> data: a continuation packet, or an escape when no sysex is open.
    MidiTrack& sysex_continue(uint32_t delta, const bytes& data);
    // Any bytes, appended as they are (a delta is not written).
    MidiTrack& raw(const bytes& data);

    const bytes& data() const { return data_; }

private:
    void channel_message(uint32_t delta, uint8_t status, std::initializer_list<int> data);
    void system_event(uint32_t delta);
    bytes data_;
    int last_status_ = -1;
};

struct MidiFile {
    MidiFile() = default;
    MidiFile(int division_, std::vector<MidiTrack> tracks_, int format_ = 1)
        : division(division_), tracks(std::move(tracks_)), format(format_) {}

    int division = 480;
    std::vector<MidiTrack> tracks;
    int format = 1;
    std::optional<int> header_tracks;  // track count written in the header

    bytes build() const;
};

// A chunk: 4-byte id, 32-bit big-endian length (the payload size unless overridden).
bytes chunk(std::string_view id, const bytes& payload, std::optional<uint32_t> length = {});
// A complete MThd chunk.
bytes header(int format, int tracks, int division);
// Concatenation.
bytes operator+(bytes a, const bytes& b);

// Writes the bytes to a file; returns false on failure.
bool write_file(const std::string& path, const bytes& data);

}  // namespace vornu::test
