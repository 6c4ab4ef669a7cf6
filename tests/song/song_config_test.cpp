// The configuration file format as read: sections in file order, the song path as one word
// or quoted, every other character skipped, short and malformed track sections.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "song/song_config.h"

namespace vornu {
namespace {

// The sections of a text, each as "M:<path>" ("M!" when refused) or "T:t=p,t=p".
std::vector<std::string> sections_of(const std::string& text) {
    // fmemopen serves the string as a read-only FILE; the const_cast only satisfies its signature.
    // If it fails, f is null and the result is empty.
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    std::vector<std::string> out;
    config_section s;
    // The same section object is refilled on each call, until ReadConfigSection reports that no
    // section is left.
    while (f && ReadConfigSection(f, s)) {
        std::string line(1, s.kind);
        if (s.kind == 'M') {
            // A refused path logs only "M!", so tests see the refusal without its text.
            line += s.song_too_long ? "!" : ":" + s.song;
        } else {
            line += ":";
            for (const track_program& tp : s.tracks)
                line += std::to_string(tp.track) + "=" + std::to_string(tp.program) + ",";
        }
        out.push_back(line);
    }
    if (f) std::fclose(f);
    return out;
}

TEST(SongConfigFormat, SectionsAsRead) {
    using S = std::vector<std::string>;
    // "T 3 1 5 2" declares three pairs but holds one full pair; "x" ends its section with no pair
    // kept, not even the ones before it.
    struct Case {
        const char* name;
        std::string text;
        S sections;
    } cases[] = {
        {"as written", "M\nsong.mid\nT\n2\n1  0\n2  -1\n", {"M:song.mid", "T:1=0,2=-1,"}},
        {"one line, other characters skipped", "xx M a.mid zz T 1 1 48 trailing", {"M:a.mid", "T:1=48,"}},
        {"two song sections", "M a.mid T 1 1 5 M b.mid T 1 1 6", {"M:a.mid", "T:1=5,", "M:b.mid", "T:1=6,"}},
        {"blank in an old path ends the word", "M my song.mid", {"M:my"}},
        {"quoted path with escapes", "M \"my \\\"best\\\" song.mid\"\nT 0", {"M:my \"best\" song.mid", "T:"}},
        {"short track section", "T 3 1 5 2", {"T:1=5,"}},
        {"malformed number ends the section", "T 2 1 x 2 7", {"T:"}},
        {"song word at the end of the file", "M", {"M:"}},
        {"lower-case letters are not sections", "m a.mid t 1 1 1", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(sections_of(c.text), c.sections) << c.name;
}

TEST(SongConfigFormat, PathsLongerThanTheLimitAreRefusedWhole) {
    const std::string longest(SONG_CONFIG_PATH_MAX, 'a');
    // A path of exactly SONG_CONFIG_PATH_MAX characters is kept; one more is refused whole, bare
    // or quoted, and reading still goes on to the T section.
    EXPECT_EQ(sections_of("M " + longest + " T 0"), (std::vector<std::string>{"M:" + longest, "T:"}));
    EXPECT_EQ(sections_of("M " + longest + "b T 0"), (std::vector<std::string>{"M!", "T:"}));
    EXPECT_EQ(sections_of("M \"" + longest + "b\" T 0"), (std::vector<std::string>{"M!", "T:"}));
}

TEST(SongConfigFormat, PathWordsReadBackAsTheyWereGiven) {
    for (const std::string path : {"song.mid", "my songs/a b.mid", "\"quoted\".mid", "back\\slash .mid", "tab\there"}) {
        // Each path is written with ConfigPathWord and must read back unchanged, including its
        // blanks, quotes, backslashes and tabs.
        const std::vector<std::string> read = sections_of("M\n" + ConfigPathWord(path) + "\nT\n0\n");
        ASSERT_EQ(read.size(), 2u) << path;
        EXPECT_EQ(read[0], "M:" + path);
    }
    EXPECT_EQ(ConfigPathWord("plain/path.mid"), "plain/path.mid");   // old readers read it too
}

}  // namespace
}  // namespace vornu
