// Engines as a program holds them: real songs with the installed freepats, each engine on
// a thread of its own, at once; and the pull call asked for frames in random counts. The
// stream must be the same bytes however it was asked for and whatever other engines do
// meanwhile. Built with ThreadSanitizer too (tools/test), where a shared write between
// engines is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vornu/vornu.h"

namespace {

const std::string SONGS = "/usr/share/games/openttd/baseset/openmsx/";
const std::string FREEPATS = "/usr/share/midi/freepats";

struct song_case {
    const char* name;
    bool stereo, effects, humanize;
};

// One engine's whole stream of a song, asked for `frames` at a time (0: random counts
// from 1 to 5000, from the given seed).
std::vector<int16_t> render_song(const song_case& c, long frames, unsigned seed = 1) {
    vornu::Engine engine;
    vornu::Settings s = engine.settings();
    s.stereo = c.stereo;
    s.filter = s.reverb = s.reverb_every_channel = s.spatialize = c.effects;
    s.humanize = c.humanize;
    s.polyphony = 16;
    EXPECT_TRUE(engine.set_settings(s));
    EXPECT_TRUE(engine.load_default_patch_set());
    const vornu::Status loaded = engine.load_song(SONGS + c.name);
    EXPECT_TRUE(loaded) << loaded.message;
    std::vector<int16_t> out;
    std::vector<int16_t> buffer(std::max(frames, 5000L) * 2);
    std::mt19937 pick(seed);
    std::uniform_int_distribution<long> count(1, 5000);
    for (;;) {
        const long want = frames > 0 ? frames : count(pick);
        const long got = engine.render(buffer.data(), want);
        out.insert(out.end(), buffer.begin(), buffer.begin() + got * engine.channels());
        if (got == 0) break;
    }
    return out;
}

class EngineThreads : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(SONGS + "chuggachugga.mid") || !std::filesystem::exists(FREEPATS))
            GTEST_SKIP() << "openttd-openmsx or freepats not installed";
    }
};

TEST_F(EngineThreads, RandomFrameCountsGiveTheBytesOfOneCall) {
    const song_case cases[] = {{"chuggachugga.mid", false, false, false}, {"5432gone_redfarn.mid", true, true, false}};
    for (const song_case& c : cases) {
        // The length in frames, then the whole song from one call of that many and one more.
        const long frames = static_cast<long>(render_song(c, 4096).size()) / (c.stereo ? 2 : 1);
        ASSERT_GT(frames, 44100) << c.name;
        const std::vector<int16_t> whole = render_song(c, frames + 1);
        ASSERT_EQ(static_cast<long>(whole.size()), frames * (c.stereo ? 2 : 1)) << c.name;
        for (unsigned seed : {1u, 2u})
            EXPECT_TRUE(render_song(c, 0, seed) == whole) << c.name << ", random counts from seed " << seed;
    }
}

TEST_F(EngineThreads, TwoEnginesOnTwoThreadsRenderAsEachAlone) {
    const song_case a{"chuggachugga.mid", true, true, true}, b{"5432gone_redfarn.mid", false, false, true};
    const std::vector<int16_t> alone_a = render_song(a, 4096), alone_b = render_song(b, 4096);
    std::vector<int16_t> together_a, together_b;
    std::thread ta([&] { together_a = render_song(a, 1000); });
    std::thread tb([&] { together_b = render_song(b, 3333); });
    ta.join();
    tb.join();
    EXPECT_TRUE(together_a == alone_a) << a.name;
    EXPECT_TRUE(together_b == alone_b) << b.name;
    EXPECT_FALSE(alone_a.empty());
    EXPECT_FALSE(alone_b.empty());
}

}  // namespace
