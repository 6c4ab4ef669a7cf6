#include <gtest/gtest.h>

#include <vector>

#include "core/settings.h"
#include "song_fixture.h"
#include "synth/effects.h"

using namespace vornu;

TEST(SmoothingFilter, SettlesOnConstantInput) {
    struct settle_case {
        int input, settled;
    };
    // The taps sum to slightly less than 1 in single precision: full scale loses one.
    for (settle_case c : {settle_case{1000, 1000}, settle_case{32767, 32766}, settle_case{-1000, -1000}}) {
        reset_effects();
        int y = 0;
        for (int i = 0; i < 16; i++) y = SmoothingFilter(filter_mono, c.input);
        EXPECT_EQ(y, c.settled) << c.input;
    }
}

TEST(SmoothingFilter, ImpulseResponseIsTheFiveTaps) {
    reset_effects();
    std::vector<int> y;
    for (int i = 0; i < 8; i++) y.push_back(SmoothingFilter(filter_left, i == 0 ? 10000 : 0));
    // -0.0227, 0, 0.274, 0.4974, 0.274, 0, -0.0227 of 10000, truncated toward zero.
    const std::vector<int> want = {-227, 0, 2740, 4974, 2740, 0, -227, 0};
    EXPECT_EQ(y, want);
    // The left instance does not touch the mono one.
    EXPECT_EQ(SmoothingFilter(filter_mono, 1000), -22);
}

TEST(Reverb, ImpulseGivesDirectSoundAndSevenEchoes) {
    reset_effects();
    std::vector<std::pair<int, int>> echoes;
    for (int step = 0; step < 2500; step++) {
        int y = Reverb(reverb_mono, step == 0 ? 1000 : 0);
        if (y != 0) echoes.push_back({step, y});
    }
    const std::vector<std::pair<int, int>> want = {{0, 1000},   {528, 691},  {749, 720},  {1080, 750},
                                                   {1277, 497}, {1608, 518}, {1829, 540}, {2357, 373}};
    EXPECT_EQ(echoes, want);
}

TEST(SpatialDelay, RightLagsLeftBy49Steps) {
    reset_effects();
    spatialize_left_delay = 1;
    spatialize_right_delay = 50;
    std::vector<int> left, right;
    for (int step = 0; step < 120; step++) {
        int x = step >= 10 ? 1000 : 0;
        left.push_back(SpatialDelayLeft(step == 0 ? 77 : x));
        right.push_back(SpatialDelayRight(x));
    }
    EXPECT_EQ(left[0], 0);   // the very first step takes entry 1 of the line
    for (int s = 1; s < 120; s++) EXPECT_EQ(left[s], s >= 10 ? 1000 : 0) << s;
    for (int s = 0; s < 120; s++) EXPECT_EQ(right[s], s >= 59 ? 1000 : 0) << s;
    ClearSpatialDelayLines();
    EXPECT_EQ(delayR[10], 0);
}

// Reverb-flagged channels are heard in stereo: the reverb bus's left and right sums go
// through reverbs of their own and into the left and right outputs.
TEST(Reverb, StereoReverbBusIsHeardWithItsEchoes) {
    std::vector<int16_t> impulse(1, 1000);
    std::vector<int16_t> hold(1200, 0);
    vornu::test::fixture_song song({{0, impulse}, {0, hold}});
    keyboard_stereo_flag = 1;
    master_reverb_flag = 1;
    channel_reverb_flags[0] = 1;
    lock_pan_flags[0] = 1;
    channel_pan[0] = 0.25f;
    std::vector<int16_t> s = song.play();
    std::vector<int> left = vornu::test::stereo_values(s, 0), right = vornu::test::stereo_values(s, 1);
    ASSERT_GT(left.size(), 1081u);
    EXPECT_EQ(left[0], 750);
    EXPECT_EQ(right[0], 250);
    EXPECT_EQ(left[528], static_cast<int>(750 * 0.691));
    EXPECT_EQ(right[1080], static_cast<int>(250 * 0.75));
    EXPECT_EQ(left[527], 0);
}
