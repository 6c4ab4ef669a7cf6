// Song configuration files as vornu-render reads them: "M" names the song, "T" gives
// each track's program (or -1 for percussion). Every other character is skipped.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace vornu::render {

struct track_program {
    int track;     // 1-based, as written
    int program;   // 0..127, or negative for percussion
};

// One section of a configuration file, in file order.
struct config_section {
    char kind;                           // 'M' or 'T'
    std::string song;                    // M: the song path (one word, at most 255 bytes)
    std::vector<track_program> tracks;   // T: the pairs read (a short file gives fewer)
};

// Reads every section of the file. A malformed number ends the section it is in.
std::vector<config_section> ReadConfigSections(FILE* file);

// Applies one track section to the playback event list: every note of track t plays
// program q, or becomes percussion for a negative q. Programs above 127 and track
// numbers the song does not have change nothing.
void ConfigureTracks(const config_section& section);

}  // namespace vornu::render
