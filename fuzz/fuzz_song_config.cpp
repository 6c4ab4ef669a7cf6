// libFuzzer harness for the song configuration reader: any bytes are read section by
// section (from memory). Every song path read stays within the longest path allowed, and
// a path read back from what the writer sets down for it is the same path.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "song/song_config.h"

using namespace vornu;

namespace {

// Writes a configuration file for song and reads its "M" section back.
std::string round_trip(const std::string& song) {
    char* buffer = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&buffer, &length);
    if (!out) return song;
    const bool written = WriteSongConfig(out, song, {0, -1, 5});
    std::fclose(out);
    std::string back = song;
    if (written) {
        FILE* in = fmemopen(buffer, length, "r");
        config_section section;
        if (in && ReadConfigSection(in, section) && section.kind == 'M') back = section.song;
        else back = "<no M section>";
        if (in) std::fclose(in);
    }
    std::free(buffer);
    return back;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!f) return 0;
    config_section section;
    for (int sections = 0; ReadConfigSection(f, section); ++sections) {
        if (section.kind != 'M' && section.kind != 'T') __builtin_trap();
        if (section.song.size() > SONG_CONFIG_PATH_MAX) __builtin_trap();
        if (section.kind == 'M' && !section.song.empty() &&
            section.song.find('\0') == std::string::npos && round_trip(section.song) != section.song)
            __builtin_trap();
        section = config_section{};
    }
    std::fclose(f);
    return 0;
}
