// A tiny writer of Gravis UltraSound patch files (.pat) for tests: one instrument, one
// layer, any number of waves, each with its own size, loop points, rate, root frequency,
// mode bits and raw data. Fields the player never reads are written as zeros.
//
//   vornu::test::pat_file pat;
//   pat.waves.push_back(vornu::test::pat_wave::from_samples({0, 1000, -1000, 0}));
//   pat.waves.back().root_frequency = vornu::test::note_frequency(60);
//   vornu::test::write_pat("/tmp/x.pat", pat);
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/midi_writer.h"   // write_file(path, bytes)

namespace vornu::test {

struct pat_wave {
    std::vector<uint8_t> data;             // wave data exactly as stored in the file
    std::optional<uint32_t> claimed_size;  // wave size field; default data.size()
    uint32_t loop_start = 0;               // in bytes, as in the file
    uint32_t loop_end = 0;                 // in bytes
    uint16_t rate = 44100;                 // recorded sample rate in Hz
    int32_t root_frequency = 261626;       // thousandths of a hertz (note 60 by default)
    uint8_t modes = 1;                     // 1: 16-bit, 2: unsigned data, 4: looping

    // Signed 16-bit samples stored little-endian.
    static pat_wave from_samples(const std::vector<int16_t>& samples);
    // Unsigned 16-bit samples stored little-endian, with the unsigned mode bit set.
    static pat_wave from_unsigned(const std::vector<uint16_t>& samples);
    // n samples of a ramp (sample i holds i * 3 - 5000, wrapping), signed.
    static pat_wave ramp(size_t n);
};

struct pat_file {
    std::string header_text = "GF1PATCH110";  // 12-byte field, not examined by the player
    std::string id = "ID#000002";             // 10-byte identifier field
    std::string instrument_name = "Test";     // 16-byte field
    std::optional<uint8_t> claimed_waves;     // layer's wave count; default waves.size()
    std::vector<pat_wave> waves;
};

// Offsets of the fixed parts, for tests that cut or patch a file at a given field.
constexpr size_t PAT_HEADERS_SIZE = 239;   // file + instrument + layer headers
constexpr size_t PAT_WAVE_HEADER_SIZE = 96;
constexpr size_t PAT_WAVE_COUNT_OFFSET = 198;

std::vector<uint8_t> build_pat(const pat_file& pat);
bool write_pat(const std::string& path, const pat_file& pat);

// Root frequency of a MIDI note in thousandths of a hertz (equal temperament, A4 = 440 Hz).
int32_t note_frequency(int note);

// A fresh directory under the system's temp folder, removed with its contents at the end
// of the scope.
class scoped_temp_dir {
public:
    scoped_temp_dir();
    ~scoped_temp_dir();
    scoped_temp_dir(const scoped_temp_dir&) = delete;
    scoped_temp_dir& operator=(const scoped_temp_dir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs the scope with the working directory set to dir, restoring the previous one after.
class scoped_chdir {
public:
    explicit scoped_chdir(const std::string& dir);
    ~scoped_chdir();
    scoped_chdir(const scoped_chdir&) = delete;
    scoped_chdir& operator=(const scoped_chdir&) = delete;

private:
    std::string previous_;
};

}  // namespace vornu::test
