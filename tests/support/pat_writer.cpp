// The test patch writer: lays out the headers and wave records of a .pat file in memory.
#include "support/pat_writer.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vornu::test {
namespace {

// Writes the low `bytes` bytes of value little-endian at offset. out must already extend that far.
void put(std::vector<uint8_t>& out, size_t offset, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Copies at most `field` bytes and writes no terminator. The rest of the field stays as the zeros
// it was sized with, so text that fills the field has no NUL.
void put_text(std::vector<uint8_t>& out, size_t offset, const std::string& text, size_t field) {
    std::memcpy(out.data() + offset, text.data(), std::min(text.size(), field));
}

}  // namespace

// Each sample goes in as its 16-bit pattern, low byte first; modes keeps its default.
pat_wave pat_wave::from_samples(const std::vector<int16_t>& samples) {
    pat_wave w;
    for (int16_t s : samples) {
        auto u = static_cast<uint16_t>(s);
        w.data.push_back(static_cast<uint8_t>(u & 0xff));
        w.data.push_back(static_cast<uint8_t>(u >> 8));
    }
    return w;
}

// Same layout as from_samples, with mode bit 2 added to the default.
pat_wave pat_wave::from_unsigned(const std::vector<uint16_t>& samples) {
    pat_wave w;
    for (uint16_t u : samples) {
        w.data.push_back(static_cast<uint8_t>(u & 0xff));
        w.data.push_back(static_cast<uint8_t>(u >> 8));
    }
    w.modes |= 2;
    return w;
}

pat_wave pat_wave::ramp(size_t n) {
    std::vector<int16_t> s(n);
    // i * 3 - 5000 is computed in size_t, so it wraps before being cut to 16 bits. Sample 0 is
    // -5000 and sample 1 is -4997.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(static_cast<uint16_t>(i * 3 - 5000));
    return from_samples(s);
}

std::vector<uint8_t> build_pat(const pat_file& pat) {
    // The fixed headers start as PAT_HEADERS_SIZE zero bytes, and only the fields set below differ
    // from zero.
    std::vector<uint8_t> out(PAT_HEADERS_SIZE, 0);
    put_text(out, 0, pat.header_text, 12);
    put_text(out, 12, pat.id, 10);
    put_text(out, 22, "test patch", 60);
    out[82] = 1;   // instruments
    out[83] = 14;  // voices
    out[84] = 0;   // channels
    put(out, 85, static_cast<uint32_t>(pat.waves.size()), 2);
    put(out, 87, 127, 2);  // master volume
    put_text(out, 131, pat.instrument_name, 16);
    out[151] = 1;  // layers
    // claimed_waves lets the layer's wave count disagree with the waves actually written.
    out[PAT_WAVE_COUNT_OFFSET] =
        pat.claimed_waves ? *pat.claimed_waves : static_cast<uint8_t>(pat.waves.size());
    for (const pat_wave& w : pat.waves) {
        // Each wave adds a zeroed PAT_WAVE_HEADER_SIZE-byte header at the current end, then its
        // data directly after it.
        size_t h = out.size();
        out.resize(h + PAT_WAVE_HEADER_SIZE, 0);
        put_text(out, h, "wave", 7);
        // claimed_size, when set, lets the size field disagree with the data written after the
        // header.
        put(out, h + 8, w.claimed_size ? *w.claimed_size : static_cast<uint32_t>(w.data.size()), 4);
        put(out, h + 12, w.loop_start, 4);
        put(out, h + 16, w.loop_end, 4);
        put(out, h + 20, w.rate, 2);
        put(out, h + 22, 8176, 4);       // low frequency
        put(out, h + 26, 12543854, 4);   // high frequency
        put(out, h + 30, static_cast<uint32_t>(w.root_frequency), 4);
        out[h + 55] = w.modes;
        out.insert(out.end(), w.data.begin(), w.data.end());
    }
    return out;
}

bool write_pat(const std::string& path, const pat_file& pat) { return write_file(path, build_pat(pat)); }

// 440000 * 2^((note - 69) / 12) thousandths of a hertz, rounded. Note 60 gives 261625.6, rounded
// to 261626, which is pat_wave's default root.
int32_t note_frequency(int note) {
    return static_cast<int32_t>(std::lround(440000.0 * std::pow(2.0, (note - 69) / 12.0)));
}

// mkdtemp needs a writable, NUL-terminated copy of the pattern. Any failure aborts the test run.
scoped_temp_dir::scoped_temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vornu-test-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) std::abort();
    path_ = buf.data();
}

// The error_code form of remove_all does not throw, which keeps the destructor from throwing.
scoped_temp_dir::~scoped_temp_dir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// Saves the current directory before changing it, so the destructor can go back. A failed chdir in
// either direction aborts.
scoped_chdir::scoped_chdir(const std::string& dir) {
    previous_ = std::filesystem::current_path().string();
    if (chdir(dir.c_str()) != 0) std::abort();
}

scoped_chdir::~scoped_chdir() {
    if (chdir(previous_.c_str()) != 0) std::abort();
}

}  // namespace vornu::test
