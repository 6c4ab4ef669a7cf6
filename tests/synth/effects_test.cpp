#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/settings.h"
#include "song_fixture.h"
#include "synth/effects.h"
#include "support/fresh_engine.h"

using namespace vornu;

TEST(SmoothingFilter, SettlesOnConstantInput) {
    struct settle_case {
        int input, settled;
    };
    // The taps sum to slightly less than 1 in single precision: full scale loses one.
    for (settle_case c : {settle_case{1000, 1000}, settle_case{32767, 32766}, settle_case{-1000, -1000}}) {
        test::renew(cur_effects());
        int y = 0;
        for (int i = 0; i < 16; i++) y = SmoothingFilter(cur_effects().filter_mono, c.input);
        EXPECT_EQ(y, c.settled) << c.input;
    }
}

TEST(SmoothingFilter, ImpulseResponseIsTheFiveTaps) {
    test::renew(cur_effects());
    std::vector<int> y;
    for (int i = 0; i < 8; i++) y.push_back(SmoothingFilter(cur_effects().filter_left, i == 0 ? 10000 : 0));
    // -0.0227, 0, 0.274, 0.4974, 0.274, 0, -0.0227 of 10000, truncated toward zero.
    const std::vector<int> want = {-227, 0, 2740, 4974, 2740, 0, -227, 0};
    EXPECT_EQ(y, want);
    // The left instance does not touch the mono one.
    EXPECT_EQ(SmoothingFilter(cur_effects().filter_mono, 1000), -22);
}

TEST(Reverb, ImpulseGivesDirectSoundAndSevenEchoes) {
    test::renew(cur_effects());
    std::vector<std::pair<int, int>> echoes;
    for (int step = 0; step < 2500; step++) {
        int y = Reverb(cur_effects().reverb_mono, step == 0 ? 1000 : 0);
        if (y != 0) echoes.push_back({step, y});
    }
    const std::vector<std::pair<int, int>> want = {{0, 1000},   {528, 691},  {749, 720},  {1080, 750},
                                                   {1277, 497}, {1608, 518}, {1829, 540}, {2357, 373}};
    EXPECT_EQ(echoes, want);
}

TEST(SpatialDelay, RightLagsLeftBy49Steps) {
    test::renew(cur_effects());
    cur_settings().spatialize_left_delay = 1;
    cur_settings().spatialize_right_delay = 50;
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
    EXPECT_EQ(cur_effects().delayR[10], 0);
}

// Reverb-flagged channels are heard in stereo: the reverb bus's left and right sums go
// through reverbs of their own and into the left and right outputs.
TEST(Reverb, StereoReverbBusIsHeardWithItsEchoes) {
    std::vector<int16_t> impulse(1, 1000);
    std::vector<int16_t> hold(1200, 0);
    vornu::test::fixture_song song({{0, impulse}, {0, hold}});
    cur_settings().keyboard_stereo_flag = 1;
    cur_settings().master_reverb_flag = 1;
    cur_settings().channel_reverb_flags[0] = 1;
    cur_settings().lock_pan_flags[0] = 1;
    cur_settings().channel_pan[0] = 0.25f;
    std::vector<int16_t> s = song.play();
    std::vector<int> left = vornu::test::stereo_values(s, 0), right = vornu::test::stereo_values(s, 1);
    ASSERT_GT(left.size(), 1081u);
    EXPECT_EQ(left[0], 750);
    EXPECT_EQ(right[0], 250);
    EXPECT_EQ(left[528], static_cast<int>(750 * 0.691));
    EXPECT_EQ(right[1080], static_cast<int>(250 * 0.75));
    EXPECT_EQ(left[527], 0);
}

// The mixer runs each stage over a whole run of steps at once. Fed the same inputs in
// runs of every awkward length (shorter than the filter's ring, across its wrap, up to and
// past each echo ring's length), the run functions give what the one-step functions give,
// and leave the same state behind for the steps that follow.
TEST(EffectRuns, MatchTheStepByStepStages) {
    const long lengths[] = {1, 3, 7, 8, 9, 100, 527, 528, 529, 749, 750, 1000, 1080, 1081, 1082, 1, 2, 2000};
    unsigned seed = 12345;
    auto next_input = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // Sums of many voices reach far past 16 bits; the truncations must agree there too.
        return static_cast<int>(seed >> 8) % 400000 - 200000;
    };
    const int saved_left_delay = cur_settings().spatialize_left_delay, saved_right_delay = cur_settings().spatialize_right_delay;
    test::renew(cur_effects());
    cur_settings().spatialize_left_delay = 1;
    cur_settings().spatialize_right_delay = 50;
    std::vector<int> inputs, want_filter, want_reverb, got_filter, got_reverb, spatial_got;
    for (long n : lengths) {
        std::vector<int> x(static_cast<size_t>(n));
        for (int& v : x) v = next_input();
        inputs.insert(inputs.end(), x.begin(), x.end());
        // One-step functions on the left instances, run functions on the right ones.
        for (int v : x) {
            want_filter.push_back(SmoothingFilter(cur_effects().filter_left, v));
            want_reverb.push_back(Reverb(cur_effects().reverb_left, v));
        }
        std::vector<int> f = x, r = x, l = x, s = x;
        SmoothingFilterRun(cur_effects().filter_right, f.data(), n);
        ReverbRun(cur_effects().reverb_right, r.data(), n);
        got_filter.insert(got_filter.end(), f.begin(), f.end());
        got_reverb.insert(got_reverb.end(), r.begin(), r.end());
        SpatialDelayRun(l.data(), s.data(), n);
        spatial_got.insert(spatial_got.end(), l.begin(), l.end());
        spatial_got.insert(spatial_got.end(), s.begin(), s.end());
        SpatialDelayRun(nullptr, nullptr, 3);   // zeros, as in mono
        // A line shortened while its indices stand beyond the new length.
        if (n == 1000) cur_settings().spatialize_right_delay = 20;
    }
    EXPECT_EQ(got_filter, want_filter);
    EXPECT_EQ(got_reverb, want_reverb);
    for (int i = 0; i < 8; i++) EXPECT_EQ(cur_effects().filter_right.history[i], cur_effects().filter_left.history[i]) << i;
    EXPECT_EQ(cur_effects().filter_right.read, cur_effects().filter_left.read);
    EXPECT_EQ(cur_effects().filter_right.write, cur_effects().filter_left.write);
    EXPECT_EQ(0, std::memcmp(&cur_effects().reverb_right, &cur_effects().reverb_left, sizeof(reverb_unit)));
    // After all that, one more step of each agrees too.
    int f1 = 777, r1 = -777;
    SmoothingFilterRun(cur_effects().filter_right, &f1, 1);
    ReverbRun(cur_effects().reverb_right, &r1, 1);
    EXPECT_EQ(f1, SmoothingFilter(cur_effects().filter_left, 777));
    EXPECT_EQ(r1, Reverb(cur_effects().reverb_left, -777));

    // The spatial lines are one pair for the process: the same inputs again, step by step.
    test::renew(cur_effects());
    cur_settings().spatialize_left_delay = 1;
    cur_settings().spatialize_right_delay = 50;
    std::vector<int> spatial_want;
    size_t at = 0;
    for (long n : lengths) {
        std::vector<int> l, s;
        for (long t = 0; t < n; t++) l.push_back(SpatialDelayLeft(inputs[at + t]));
        for (long t = 0; t < n; t++) s.push_back(SpatialDelayRight(inputs[at + t]));
        at += static_cast<size_t>(n);
        spatial_want.insert(spatial_want.end(), l.begin(), l.end());
        spatial_want.insert(spatial_want.end(), s.begin(), s.end());
        for (int t = 0; t < 3; t++) {
            SpatialDelayLeft(0);
            SpatialDelayRight(0);
        }
        if (n == 1000) cur_settings().spatialize_right_delay = 20;
    }
    EXPECT_EQ(spatial_got, spatial_want);
    cur_settings().spatialize_left_delay = saved_left_delay;
    cur_settings().spatialize_right_delay = saved_right_delay;
}
