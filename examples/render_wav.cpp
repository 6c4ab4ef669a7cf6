// render_wav: renders a MIDI song to a 16-bit WAV file with Vornu's engine, through the
// pull call, as vornu-render does with no options (mono, 44100 Hz).
//   render_wav SONG.mid OUT.wav [PATCHES.ini | BANK.sf2]
// Without a patch set or bank, the one installed for the system's freepats plays.
#include <vornu/vornu.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// A little-endian field of `bytes` bytes.
static void put(std::FILE* f, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) std::fputc(static_cast<int>((value >> (8 * i)) & 0xff), f);
}

// 16-bit PCM: the format chunk's size, format 1, channels, rate, bytes a second and a
// frame, bits a sample.
static void wav_header(std::FILE* f, uint32_t rate, uint32_t channels, uint32_t data_bytes) {
    std::fputs("RIFF", f);
    put(f, 36 + data_bytes, 4);
    std::fputs("WAVEfmt ", f);
    const uint32_t fields[][2] = {{16, 4}, {1, 2}, {channels, 2}, {rate, 4}, {rate * channels * 2, 4},
                                  {channels * 2, 2}, {16, 2}};
    for (const auto& field : fields) put(f, field[0], static_cast<int>(field[1]));
    std::fputs("data", f);
    put(f, data_bytes, 4);
}

static int failed(const char* name, const vornu::Status& s) {
    std::fprintf(stderr, "render_wav: %s: %s\n", name, s.message.c_str());
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: render_wav SONG.mid OUT.wav [PATCHES.ini | BANK.sf2]\n");
        return 2;
    }
    vornu::Engine engine;
    if (argc == 4) {
        const std::string patches = argv[3];
        const bool bank = patches.size() > 4 && patches.compare(patches.size() - 4, 4, ".sf2") == 0;
        if (vornu::Status s = bank ? engine.load_soundfont(patches) : engine.load_patch_set(patches); !s)
            return failed(argv[3], s);
    }
    if (vornu::Status s = engine.load_song(argv[1]); !s) return failed(argv[1], s);
    for (const std::string& message : engine.take_messages()) std::fprintf(stderr, "%s\n", message.c_str());

    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) return failed(argv[2], {false, std::strerror(errno)});
    const int channels = engine.channels();
    wav_header(out, engine.sample_rate(), channels, 0);   // the sizes are known at the end
    std::vector<int16_t> samples(4096 * channels);
    uint32_t data_bytes = 0;
    while (long frames = engine.render(samples.data(), 4096)) {
        for (long i = 0; i < frames * channels; i++) put(out, static_cast<uint16_t>(samples[i]), 2);
        data_bytes += static_cast<uint32_t>(frames * channels * 2);
    }
    std::rewind(out);
    wav_header(out, engine.sample_rate(), channels, data_bytes);
    return std::fclose(out) == 0 ? 0 : failed(argv[2], {false, std::strerror(errno)});
}
