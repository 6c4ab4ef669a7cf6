// Reading song configuration files for vornu-render.
#include "render/song_config.h"

#include <cctype>

#include "song/event_list.h"

namespace vornu::render {

namespace {

bool read_int(FILE* f, int& value) { return std::fscanf(f, "%d", &value) == 1; }

}  // namespace

// Reads the file one character at a time: an M or T anywhere, even inside a word, starts a
// section, and everything else is skipped. For example, "M a.mid T 2 1 5 3 -1" gives the song
// "a.mid" and the pairs (1,5) and (3,-1).
std::vector<config_section> ReadConfigSections(FILE* file) {
    std::vector<config_section> sections;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c == 'M') {
            config_section s{'M', {}, {}};
            // The path is the next word; white space ends it.
            while ((c = std::fgetc(file)) != EOF && std::isspace(c)) {
            }
            while (c != EOF && !std::isspace(c)) {
                // A longer path is cut to 255 bytes, but the rest of the word is still consumed.
                if (s.song.size() < 255) s.song.push_back(static_cast<char>(c));
                c = std::fgetc(file);
            }
            sections.push_back(std::move(s));
        } else if (c == 'T') {
            config_section s{'T', {}, {}};
            int n = 0;
            // An unreadable count still adds the T section, with no pairs.
            if (read_int(file, n)) {
                for (int i = 0; i < n; i++) {
                    track_program tp{};
                    if (!read_int(file, tp.track) || !read_int(file, tp.program)) break;
                    s.tracks.push_back(tp);
                }
            }
            sections.push_back(std::move(s));
        }
    }
    return sections;
}

void ConfigureTracks(const config_section& section) {
    for (const track_program& tp : section.tracks) {
        if (tp.program > 127) continue;
        for (m_event* e = FirstMEvent(); e; e = e->next) {
            // Listed notes carry a 0-based track, while the file's track numbers are 1-based, so
            // file track 1 matches e->track 0.
            if (e->track + 1 != tp.track) continue;
            if (tp.program < 0)
                e->percussion = 1;
            else
                e->program = tp.program;
        }
    }
}

}  // namespace vornu::render
