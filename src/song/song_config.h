// Song configuration files: a text file that names a MIDI file ("M" and its path) and
// gives each of the song's tracks a General MIDI program, or -1 for percussion ("T", the
// track count, then pairs of track number and program). Reading looks only at the two
// letters and what follows them; every other character is skipped, so a file may hold any
// sequence of sections.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace vornu {

// Longest song path a configuration file may name. A longer path is refused whole rather
// than cut short, which could name another file.
constexpr size_t SONG_CONFIG_PATH_MAX = 4095;

struct track_program {
    int track;     // 1-based, in the song's file order
    int program;   // 0..127, or negative for percussion
};

struct config_section {
    char kind = 0;                       // 'M' or 'T'
    std::string song;                    // M: the song path (empty when missing or refused)
    bool song_too_long = false;          // M: the path was longer than SONG_CONFIG_PATH_MAX
    std::vector<track_program> tracks;   // T: the pairs read (a short file gives fewer)
};

// Reads on to the next "M" or "T" and the items that follow it. Returns false at the end of
// the file. The path after "M" is one word (white space ends it), or a text in double
// quotes, with \" and \\ inside, as the writer sets down paths that hold white space.
bool ReadConfigSection(FILE* file, config_section& section);

// Reads the items of a track section from just after its "T": the count, then that many
// pairs. A malformed or missing number ends the section with the pairs read so far.
std::vector<track_program> ReadConfigTracks(FILE* file);

// The song path as a configuration file holds it: as it is when it is one plain word,
// quoted otherwise.
std::string ConfigPathWord(const std::string& path);

// The program each track's first listed note plays, for tracks 0 .. track_count - 1: its
// program, -1 for a percussion note, 0 for a track without notes.
std::vector<int> TrackPrograms(int track_count);

// Writes a whole configuration file for one song. Returns false as soon as a write fails.
bool WriteSongConfig(FILE* out, const std::string& song, const std::vector<int>& programs);

}  // namespace vornu
