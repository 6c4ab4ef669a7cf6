// The SoundFont 2 reader: opens a bank once, checks and indexes its preset headers, and
// turns a preset into the same instrument record a patch gives (one wave per key range),
// or one key of a drum kit into a percussion record, reading only those samples.
//
// The bank stays open (its descriptor, or the bytes it was given) for as long as the
// object lives; sample data is read when a preset or a drum key asks for it, straight into
// wave buffers, and each stretch of samples is read once however many presets use it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "instruments/instruments.h"

namespace vornu {

constexpr int SOUNDFONT_DRUM_BANK = 128;
// The velocity the waves of a preset are chosen for: zones outside it are left out.
constexpr int SOUNDFONT_VELOCITY = 100;

class soundfont {
public:
    // Opens and checks a bank file. Null, with the reason in error, when the file cannot be
    // opened, is not a SoundFont 2 bank, or holds less than its headers claim.
    static std::unique_ptr<soundfont> open(const std::string& path, std::string& error);
    // The same from bytes in memory (copied); name is used in messages only.
    static std::unique_ptr<soundfont> from_bytes(const uint8_t* bytes, size_t size, const std::string& name,
                                                 std::string& error);
    ~soundfont();
    soundfont(const soundfont&) = delete;
    soundfont& operator=(const soundfont&) = delete;

    const std::string& path() const;
    // The bank's own name (its INAM text), empty when it has none.
    const std::string& bank_name() const;

    int preset_count() const;
    // Index of the preset with that bank and program number, or -1. When a bank lists one
    // twice, the first one counts.
    int find_preset(int bank, int program) const;
    std::string preset_name(int preset) const;
    int preset_bank(int preset) const;
    int preset_program(int preset) const;

    // The preset as an instrument: one wave per run of keys that one zone covers at
    // SOUNDFONT_VELOCITY, ordered by falling root note. False, with the reason in error,
    // when no zone sounds at that velocity or its samples cannot be read; out is then left
    // as it was. Wave buffers stay allocated until reset_instruments.
    bool read_instrument(int preset, instrument_def& out, std::string& error);
    // The sound of one key of a drum kit preset, its pitch at that key folded into the rate.
    bool read_drum(int preset, int key, percussion_def& out, std::string& error);

    // Forgets which samples were read: the next preset reads them again. To be called when
    // the wave buffers are released.
    void forget_samples();

    // What the reader has taken from the file so far: bytes of sample data, and the end of
    // the furthest read (never past file_size).
    uint64_t sample_bytes_read() const;
    uint64_t furthest_read() const;
    uint64_t file_size() const;

    struct state;

private:
    explicit soundfont(std::unique_ptr<state> s);
    std::unique_ptr<state> s_;
};

}  // namespace vornu
