// Reading and writing the song configuration file format.
#include "song/song_config.h"

#include <cctype>

#include "song/event_list.h"

namespace vornu {

namespace {

// Returns the first character that is not white space, already consumed, or EOF.
int skip_space(FILE* file) {
    int c;
    while ((c = std::fgetc(file)) != EOF && std::isspace(c)) {
    }
    return c;
}

// Keeps a character of the path unless the path is already too long; then the rest of
// the word is still consumed but the path is refused.
void keep(config_section& s, int c) {
    if (s.song.size() < SONG_CONFIG_PATH_MAX)
        s.song.push_back(static_cast<char>(c));
    else
        s.song_too_long = true;
}

void read_song_path(FILE* file, config_section& s) {
    int c = skip_space(file);
    if (c == '"') {
        while ((c = std::fgetc(file)) != EOF && c != '"') {
            if (c == '\\') {
                c = std::fgetc(file);
                if (c == EOF) break;
            }
            keep(s, c);
        }
    } else {
        while (c != EOF && !std::isspace(c)) {
            keep(s, c);
            c = std::fgetc(file);
        }
    }
    // A refused path is emptied whole, never left cut short.
    if (s.song_too_long) s.song.clear();
}

// %d skips leading white space, line breaks included.
bool read_int(FILE* file, int& value) { return std::fscanf(file, "%d", &value) == 1; }

}  // namespace

std::vector<track_program> ReadConfigTracks(FILE* file) {
    std::vector<track_program> tracks;
    int n = 0;
    // With no count, nothing is read; with a count of zero or less, the loop does not run.
    if (!read_int(file, n)) return tracks;
    for (int i = 0; i < n; i++) {
        track_program tp{};
        if (!read_int(file, tp.track) || !read_int(file, tp.program)) break;
        tracks.push_back(tp);
    }
    return tracks;
}

bool ReadConfigSection(FILE* file, config_section& section) {
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        // Every other character is skipped, including stray text between sections.
        if (c != 'M' && c != 'T') continue;
        // Reset first, so nothing from a previously read section stays in the result.
        section = config_section{};
        section.kind = static_cast<char>(c);
        if (c == 'M')
            read_song_path(file, section);
        else
            section.tracks = ReadConfigTracks(file);
        return true;
    }
    return false;
}

std::string ConfigPathWord(const std::string& path) {
    // Plain means non-empty, not starting with a quote and free of white space. An empty path
    // comes out as two quotes; my song.mid comes out as "my song.mid".
    bool plain = !path.empty() && path.front() != '"';
    for (char c : path)
        if (std::isspace(static_cast<unsigned char>(c))) plain = false;
    if (plain) return path;
    std::string word = "\"";
    for (char c : path) {
        if (c == '"' || c == '\\') word.push_back('\\');
        word.push_back(c);
    }
    word.push_back('"');
    return word;
}

std::vector<int> TrackPrograms(int track_count) {
    // A negative count gives an empty result.
    std::vector<int> programs(track_count > 0 ? track_count : 0, 0);
    std::vector<bool> seen(programs.size(), false);
    size_t left = programs.size();
    // The walk stops early once every track has a program.
    for (m_event* e = FirstMEvent(); e && left; e = e->next) {
        if (e->track < 0 || static_cast<size_t>(e->track) >= programs.size() || seen[e->track]) continue;
        seen[e->track] = true;
        programs[e->track] = e->percussion ? -1 : e->program;
        left--;
    }
    return programs;
}

bool WriteSongConfig(FILE* out, const std::string& song, const std::vector<int>& programs) {
    // Tracks are written 1-based (i + 1), while programs[] is indexed from 0.
    if (std::fprintf(out, "M\n%s\nT\n%zu\n", ConfigPathWord(song).c_str(), programs.size()) < 0) return false;
    for (size_t i = 0; i < programs.size(); i++)
        if (std::fprintf(out, "%zu  %d\n", i + 1, programs[i]) < 0) return false;
    // The flush and the error check catch write failures that fprintf, which only fills the
    // buffer, did not report.
    return std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace vornu
