// Real songs read and built without error, and every kept fuzzing input replayed.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "song_fixture.h"
#include "support/fresh_engine.h"

using namespace vornu;
using namespace vornu::test;
namespace fs = std::filesystem;

namespace {

// Returns the regular files in dir with the given extension, where an empty extension matches
// every file; the error_code overload turns a missing directory into an empty list, which the
// tests treat as a skip, and sorting keeps the order stable.
std::vector<fs::path> files_in(const fs::path& dir, const std::string& extension) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file() && (extension.empty() || entry.path().extension() == extension))
            out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

bytes load(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // istreambuf_iterator copies every byte as it is, since the stream is binary.
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What every built list must satisfy, whatever the input.
void expect_sane_list() {
    // Walks the list from FirstMEvent and checks that each prev link points back to the previous
    // node (the first to the list head), starts never decrease, and every field stays in range.
    unsigned prev = 0, largest = 0;
    const m_event* back = cur_events().m_event_list_head;
    for (m_event* e = FirstMEvent(); e; e = e->next) {
        // A failed ASSERT here leaves only this helper, not the calling test, so the caller's
        // later checks still run.
        ASSERT_EQ(e->prev, back);
        ASSERT_GE(e->start, prev);
        ASSERT_GT(e->duration, 0u);
        ASSERT_GE(e->channel, 0);
        ASSERT_LT(e->channel, 16);
        ASSERT_GE(e->note, 0);
        ASSERT_LT(e->note, 128);
        ASSERT_GE(e->program, 0);
        ASSERT_LT(e->program, 128);
        ASSERT_GE(e->track, 0);
        ASSERT_LT(e->track, MAX_TRACKS);
        ASSERT_LE(e->pan, 127);
        prev = e->start;
        largest = std::max(largest, e->start);
        back = e;
    }
    // Starts never decrease, so the recorded maximum must equal the last event's start.
    EXPECT_EQ(cur_events().orig_max_sample_index, largest);
    for (int i = 0; i < cur_events().num_control_messages; i++) {
        ASSERT_LT(cur_events().control_messages[i].channel, 16);
        // 16383 is the largest 14-bit value.
        ASSERT_LE(cur_events().control_messages[i].value, 16383);
        if (i) {
            ASSERT_GE(static_cast<unsigned>(cur_events().control_messages[i].position),
                      static_cast<unsigned>(cur_events().control_messages[i - 1].position));
        }
    }
}

}  // namespace

class RealSongs : public SongTest {};

TEST_F(RealSongs, EveryOpenMsxSongReadsAndBuilds) {
    const fs::path dir = "/usr/share/games/openttd/baseset/openmsx";
    const auto songs = files_in(dir, ".mid");
    // When the directory does not exist, files_in returns nothing and the test is skipped instead
    // of failing.
    if (songs.empty()) GTEST_SKIP() << "openttd-openmsx is not installed";
    for (const fs::path& song : songs) {
        SCOPED_TRACE(song.filename().string());
        // Each song gets fresh song state and an empty fatal record, so one song's output cannot
        // mask another's.
        test::renew_song();
        ui_record::fatals.clear();
        const bytes data = load(song);
        ASSERT_EQ(read(data), 1);
        EXPECT_TRUE(ui_record::fatals.empty());
        EXPECT_GT(cur_song().cur_track, 0);
        EXPECT_GT(notes().size(), 10u);
        EXPECT_FALSE(ui_record::map_buttons.empty());
        expect_sane_list();
        // Real songs last between ten seconds and half an hour.
        EXPECT_GT(cur_events().orig_max_sample_index, 10u * 22050u);
        EXPECT_LT(cur_events().orig_max_sample_index, 1800u * 22050u);
    }
}

TEST_F(RealSongs, KeptFuzzingInputsFailCleanlyOrBuildSaneLists) {
    // The empty extension takes every file in the directory, whatever its name.
    const auto inputs = files_in(fs::path(VORNU_SOURCE_DIR) / "fuzz" / "regressions" / "midi", "");
    if (inputs.empty()) GTEST_SKIP() << "no kept inputs";
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        test::renew_song();
        ui_record::fatals.clear();
        const bytes data = load(input);
        const int ok = read(data);
        // Each input either succeeds with no fatal report and a well-formed list, or fails with
        // exactly one fatal report and an empty event list.
        if (ok) {
            EXPECT_TRUE(ui_record::fatals.empty());
            expect_sane_list();
        } else {
            EXPECT_EQ(ui_record::fatals.size(), 1u);
            EXPECT_EQ(FirstMEvent(), nullptr);
        }
    }
}
