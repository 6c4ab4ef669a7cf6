// A tiny SoundFont 2 writer for tests: samples, instruments and presets with any
// generators, laid out as a RIFF "sfbk" form (INFO, sdta with smpl, pdta with all nine
// tables and their closing records). Each sample is followed by 46 zero points, as banks
// store them.
//
//   using namespace vornu::test;
//   sf2_file f;
//   f.samples.push_back(sf2_sample::sine("A", 441.0, 4410, 44100, 69));
//   f.instruments.push_back({"Sine", {sf2_zone{{key_range(0, 127)}, 0}}});
//   f.presets.push_back({"Sine", 0, 0, {sf2_zone{{}, 0}}});
//   std::vector<uint8_t> bytes = build_sf2(f);
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vornu::test {

struct sf2_sample {
    std::string name = "sample";
    std::vector<int16_t> data;
    uint32_t loop_start = 0;   // points from the sample's first one
    uint32_t loop_end = 0;
    uint32_t rate = 44100;
    uint8_t original_pitch = 60;
    int8_t correction = 0;     // cents
    uint16_t link = 0;
    uint16_t type = 1;         // 1 mono, 2 right, 4 left

    // n points of a sine of the given frequency at the sample's rate, amplitude 16000,
    // looped over its last whole periods when loop is set.
    static sf2_sample sine(const std::string& name, double frequency, uint32_t n, uint32_t rate, uint8_t pitch,
                           bool loop = false);
    // n points holding one value each: a sample that tells itself apart in tests.
    static sf2_sample constant(const std::string& name, int16_t value, uint32_t n);
};

// Generator operators the tests use.
enum sf2_op : uint16_t {
    SF2_START_OFFSET = 0,
    SF2_END_OFFSET = 1,
    SF2_LOOP_START_OFFSET = 2,
    SF2_LOOP_END_OFFSET = 3,
    SF2_START_COARSE_OFFSET = 4,
    SF2_END_COARSE_OFFSET = 12,
    SF2_PAN = 17,
    SF2_INSTRUMENT = 41,
    SF2_LOOP_START_COARSE_OFFSET = 45,
    SF2_ATTENUATION = 48,
    SF2_LOOP_END_COARSE_OFFSET = 50,
    SF2_COARSE_TUNE = 51,
    SF2_FINE_TUNE = 52,
    SF2_SAMPLE_ID = 53,
    SF2_SAMPLE_MODES = 54,
    SF2_SCALE_TUNING = 56,
    SF2_ROOT_KEY = 58,
};

struct sf2_gen {
    uint16_t oper;
    uint16_t amount;
};
sf2_gen gen(uint16_t oper, int value);   // value as a signed 16-bit amount
sf2_gen key_range(int low, int high);
sf2_gen vel_range(int low, int high);

// A zone: its generators, and the instrument (preset zone) or sample (instrument zone) it
// names, appended as the last generator; target -1 leaves it out (a global zone).
struct sf2_zone {
    std::vector<sf2_gen> gens;
    int target = -1;
};

struct sf2_instrument {
    std::string name;
    std::vector<sf2_zone> zones;
};

struct sf2_preset {
    std::string name;
    uint16_t program = 0;
    uint16_t bank = 0;
    std::vector<sf2_zone> zones;
};

struct sf2_file {
    std::string bank_name = "Test bank";
    std::vector<sf2_sample> samples;
    std::vector<sf2_instrument> instruments;
    std::vector<sf2_preset> presets;
};

std::vector<uint8_t> build_sf2(const sf2_file& f);
bool write_sf2(const std::string& path, const sf2_file& f);

// Offset of the header (id and size) of the first chunk with that id, found by walking
// the RIFF form and its lists; npos when there is none. For tests that corrupt one field.
size_t sf2_chunk_offset(const std::vector<uint8_t>& bytes, const std::string& id);
// Little-endian fields, for those tests.
void put_le16(std::vector<uint8_t>& bytes, size_t at, uint16_t value);
void put_le32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);

}  // namespace vornu::test
