// The Gravis UltraSound patch reader: turns the first layer of a .pat file into an
// instrument record (all waves, ordered by falling root note) or a percussion record
// (the last wave), with 16-bit signed samples in host order.
//
// Every field is checked against the bytes that remain before it is used, so a short or
// lying file is refused without touching memory it does not describe and without
// allocating for sizes it does not hold.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "instruments/instruments.h"
#include "core/hooks.h"
#include "instruments/read_at.h"
#include "instruments/wave_pool.h"

namespace vornu {

// Equal-tempered frequencies in Hz of notes 12..119, A4 (note 69) = 440 Hz.
const float freq_table[108] = {
    16.354f,   17.324f,   18.354f,   19.445f,   20.602f,   21.827f,   23.125f,   24.500f,
    25.957f,   27.500f,   29.135f,   30.868f,   32.703f,   34.648f,   36.708f,   38.891f,
    41.203f,   43.654f,   46.249f,   48.999f,   51.913f,   55.000f,   58.270f,   61.735f,
    65.406f,   69.296f,   73.416f,   77.782f,   82.407f,   87.307f,   92.499f,   97.999f,
    103.826f,  110.000f,  116.541f,  123.471f,  130.813f,  138.591f,  146.832f,  155.563f,
    164.814f,  174.614f,  184.997f,  195.998f,  207.652f,  220.000f,  233.082f,  246.942f,
    261.626f,  277.183f,  293.665f,  311.127f,  329.628f,  349.228f,  369.994f,  391.995f,
    415.305f,  440.000f,  466.164f,  493.883f,  523.251f,  554.365f,  587.330f,  622.254f,
    659.255f,  698.456f,  739.989f,  783.991f,  830.609f,  880.000f,  932.328f,  987.767f,
    1046.502f, 1108.731f, 1174.659f, 1244.508f, 1318.510f, 1396.913f, 1479.978f, 1567.982f,
    1661.219f, 1760.000f, 1864.655f, 1975.533f, 2093.005f, 2217.461f, 2349.318f, 2489.016f,
    2637.020f, 2793.826f, 2959.955f, 3135.963f, 3322.438f, 3520.000f, 3729.310f, 3951.066f,
    4186.009f, 4434.922f, 4698.636f, 4978.032f, 5274.041f, 5587.652f, 5919.911f, 6271.927f,
    6644.875f, 7040.000f, 7458.620f, 7902.135f,
};

namespace {

constexpr size_t FILE_HEADER_SIZE = 129;
constexpr size_t INSTRUMENT_HEADER_SIZE = 63;
constexpr size_t LAYER_HEADER_SIZE = 47;
constexpr size_t HEADERS_SIZE = FILE_HEADER_SIZE + INSTRUMENT_HEADER_SIZE + LAYER_HEADER_SIZE;
constexpr size_t ID_OFFSET = 12;
constexpr size_t INSTRUMENT_NAME_OFFSET = 131;
constexpr size_t WAVE_COUNT_OFFSET = 198;
constexpr size_t WAVE_HEADER_SIZE = 96;
constexpr uint32_t SHORT_WAVE = 10000;   // waves shorter than this are filled out
constexpr uint8_t MODE_UNSIGNED = 2;
constexpr uint8_t MODE_LOOPING = 4;

uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool id_matches(const uint8_t* header) {
    static const char id[10] = "ID#000002";   // nine characters and the NUL
    return std::memcmp(header + ID_OFFSET, id, sizeof id) == 0;
}

void say_not_a_patch(const char* path) {
    const std::string line = std::string(path) + "  is NOT A VALID PATCH FILE!";
    cur_hooks().message(line.c_str());
}

struct converted_wave {
    wave_buffer buffer;
    uint32_t length = 0;
};

// A patch's bytes in memory.
struct memory_source {
    const uint8_t* bytes;
    size_t size;
    bool get(size_t pos, size_t n, void* out) const {
        if (pos > size || n > size - pos) return false;
        if (n) std::memcpy(out, bytes + pos, n);
        return true;
    }
};

// A patch file, read piece by piece: the headers into small buffers and every wave
// straight into its own sample buffer, so no copy of the whole file is ever made.
// `size` is the file's size when it was opened; a file that has shrunk since fails
// the read that reaches past its end.
struct file_source {
    int fd;
    size_t size;
    bool get(size_t pos, size_t n, void* out) const { return read_exactly_at(fd, out, n, pos); }
};

// Converts the size bytes of wave data at pos into host-order signed samples. Short waves
// are filled out to 9999 samples with their next-to-last sample (which also replaces the
// last one); a wave of fewer than two samples has none and is filled with silence. The
// raw bytes are read into the sample buffer itself and converted in place: each sample
// is made from its own two bytes only. Returns 1 when done, 0 when the bytes cannot be
// read and -1 when the buffer cannot be allocated.
template <class Source>
int convert_wave(const Source& source, size_t pos, uint32_t size, bool is_unsigned, converted_wave& out) {
    uint32_t length = size / 2;
    size_t count = length < SHORT_WAVE ? SHORT_WAVE : length;
    wave_buffer buffer = new_wave_buffer(count);
    if (!buffer) return -1;
    if (!source.get(pos, size_t{length} * 2, buffer.get())) return 0;
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
        // The file's order is the host's: signed samples are ready as they are, and an
        // unsigned one becomes signed by taking 32768 off, which flips its top bit.
        if (is_unsigned) {
            uint16_t* raw = reinterpret_cast<uint16_t*>(buffer.get());
            for (uint32_t i = 0; i < length; ++i) raw[i] ^= 0x8000;
        }
    } else {
        const int bias = is_unsigned ? 32768 : 0;
        for (uint32_t i = 0; i < length; ++i) {
            uint8_t b[2];
            std::memcpy(b, &buffer[i], 2);
            int value = static_cast<int>(le16(b));
            if (!is_unsigned && value >= 32768) value -= 65536;
            buffer[i] = static_cast<int16_t>(value - bias);
        }
    }
    if (length < SHORT_WAVE) {
        int16_t fill = length >= 2 ? buffer[length - 2] : 0;
        for (size_t i = length >= 1 ? length - 1 : 0; i < SHORT_WAVE; ++i) buffer[i] = fill;
        length = SHORT_WAVE - 1;
    }
    out.buffer = std::move(buffer);
    out.length = length;
    return 1;
}

// Exchange sort by falling root note. Two waves with equal roots are never exchanged with
// each other, but each may be exchanged with a third one, so their file order is not kept:
// roots 48, 60, 60, 72 end as 72, then the second 60, then the first, then 48.
void order_by_root(instrument_def& d) {
    for (int n = 0; n < d.num_samples; ++n) {
        for (int m = n; m < d.num_samples; ++m) {
            if (d.root_note[n] < d.root_note[m]) {
                std::swap(d.loop_start[n], d.loop_start[m]);
                std::swap(d.loop_end[n], d.loop_end[m]);
                std::swap(d.root_note[n], d.root_note[m]);
                std::swap(d.length[n], d.length[m]);
                std::swap(d.data[n], d.data[m]);
                std::swap(d.wave_rate[n], d.wave_rate[m]);
            }
        }
    }
}

}  // namespace

int SearchForMidiNoteNum(int32_t frequency) {
    float f = static_cast<float>(frequency / 1000.0);
    float best = 1000.0f;
    int result = 60;
    for (int i = 0; i < 108; ++i) {
        float d = std::fabs(freq_table[i] - f);
        if (d < best) {
            best = d;
            result = i + 12;
        }
    }
    return result;
}

namespace {

template <class Source>
int read_patch_from(const Source& source, const char* path, int index, int percussion) {
    const size_t size = source.size;
    // The scratch record starts empty on every read, so a patch without waves yields no
    // sound rather than the previous patch's waves.
    instrument_def& inst = cur_bank().converted_instrument_def;
    percussion_def& perc = cur_bank().converted_percussion_def;
    if (percussion)
        perc = percussion_def{};
    else
        inst = instrument_def{};

    // A refused read leaves the scratch record empty: nothing in it points at a buffer
    // that the refusal released.
    auto refuse = [&](bool say) {
        if (say) say_not_a_patch(path);
        if (percussion)
            perc = percussion_def{};
        else
            inst = instrument_def{};
        return 0;
    };

    // The headers first: a file of another kind is refused before the rest is read.
    uint8_t head[HEADERS_SIZE];
    if (size < HEADERS_SIZE || !source.get(0, HEADERS_SIZE, head) || !id_matches(head)) return refuse(true);

    if (percussion) {
        // The 16th byte of the name field counts as NUL: at most 15 characters.
        const char* name = reinterpret_cast<const char*>(head + INSTRUMENT_NAME_OFFSET);
        size_t n = strnlen(name, 15);
        std::memcpy(perc.name, name, n);
        perc.name[n] = '\0';
    } else if (index >= 0 && index < 128) {
        std::memcpy(inst.name, cur_bank().instrument_defs[index].name, sizeof inst.name);
        inst.name[sizeof inst.name - 1] = '\0';
    }

    const int waves_in_file = head[WAVE_COUNT_OFFSET];
    // An instrument holds MAX_WAVES waves; further ones are not read. A drum sound is the
    // last wave, so every wave of a percussion patch is read.
    const int waves_to_read = percussion ? waves_in_file : std::min(waves_in_file, MAX_WAVES);

    wave_buffer kept[MAX_WAVES];
    wave_buffer drum_wave;
    size_t pos = HEADERS_SIZE;
    for (int w = 0; w < waves_to_read; ++w) {
        uint8_t h[WAVE_HEADER_SIZE];
        if (size - pos < WAVE_HEADER_SIZE || !source.get(pos, WAVE_HEADER_SIZE, h)) return refuse(true);
        pos += WAVE_HEADER_SIZE;
        const uint32_t wave_size = le32(h + 8);
        if (wave_size > size - pos) return refuse(true);
        const uint8_t modes = h[55];
        // A drum sound is the last wave: the one before gives back its room first.
        if (percussion) {
            perc.data = nullptr;
            drum_wave.reset();
        }
        converted_wave wave;
        const int converted = convert_wave(source, pos, wave_size, (modes & MODE_UNSIGNED) != 0, wave);
        if (converted <= 0) return refuse(converted == 0);
        pos += wave_size;

        if (percussion) {
            perc.rate = le16(h + 20);
            perc.length = wave.length;
            perc.data = wave.buffer.get();
            drum_wave = std::move(wave.buffer);
        } else {
            inst.looping = (modes & MODE_LOOPING) ? 1 : 0;
            inst.loop_start[w] = le32(h + 12) / 2;
            inst.loop_end[w] = le32(h + 16) / 2;
            inst.root_note[w] = SearchForMidiNoteNum(static_cast<int32_t>(le32(h + 30)));
            inst.length[w] = wave.length;
            inst.data[w] = wave.buffer.get();
            inst.rate = le16(h + 20);
            inst.wave_rate[w] = inst.rate;
            kept[w] = std::move(wave.buffer);
        }
    }

    if (percussion) {
        if (drum_wave) keep_wave_buffer(std::move(drum_wave));
    } else {
        inst.num_samples = waves_to_read;
        for (auto& buffer : kept)
            if (buffer) keep_wave_buffer(std::move(buffer));
        order_by_root(inst);
    }
    return 1;
}

}  // namespace

int read_patch_bytes(const uint8_t* bytes, size_t size, const char* path, int index, int percussion) {
    return read_patch_from(memory_source{bytes, size}, path, index, percussion);
}

int read_patch(const char* path, int index, int percussion) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const std::string line = std::string("ERROR OPENING FILE: ") + path;
        cur_hooks().message(line.c_str());
        return 0;
    }
    struct stat st;
    int result;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        result = read_patch_from(file_source{fd, static_cast<size_t>(st.st_size)}, path, index, percussion);
    } else {
        // Not a plain file (a pipe, a device, a directory): its size is what can be read,
        // and only once the headers showed a patch is the rest read.
        std::vector<uint8_t> bytes;
        uint8_t chunk[65536];
        ssize_t n;
        size_t want = HEADERS_SIZE;
        while (bytes.size() < want && ((n = ::read(fd, chunk, std::min(sizeof chunk, want - bytes.size()))) > 0 ||
                                       (n < 0 && errno == EINTR))) {
            if (n > 0) bytes.insert(bytes.end(), chunk, chunk + n);
            if (bytes.size() == HEADERS_SIZE && id_matches(bytes.data())) want = SIZE_MAX;
        }
        result = read_patch_bytes(bytes.data(), bytes.size(), path, index, percussion);
    }
    ::close(fd);
    return result;
}

int ConvertPAT(const char* path, int index, int percussion) { return read_patch(path, index, percussion); }

}  // namespace vornu
