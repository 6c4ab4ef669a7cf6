/*
 * Checks that ResetChannelsForSongLoad, run on freshly renewed settings, keeps a channel's volume
 * but clears its transposition, percussion and pan-lock flags, restores the pans of channels 0 and
 * 1, and turns every channel's play flags back on.
 */
#include <gtest/gtest.h>

#include "core/settings.h"
#include "support/fresh_engine.h"

using namespace vornu;

TEST(Settings, SongLoadResetsChannelsButKeepsVolume) {
    test::renew(cur_settings());
    cur_settings().channel_volume[3] = 0.9f;
    cur_settings().channel_transpose[3] = 5;
    cur_settings().percussion_flags[3] = 1;
    cur_settings().lock_pan_flags[4] = 1;
    ResetChannelsForSongLoad();
    EXPECT_FLOAT_EQ(cur_settings().channel_volume[3], 0.9f);
    EXPECT_EQ(cur_settings().channel_transpose[3], 0.0f);
    EXPECT_EQ(cur_settings().percussion_flags[3], 0);
    EXPECT_EQ(cur_settings().lock_pan_flags[4], 0);
    EXPECT_FLOAT_EQ(cur_settings().channel_pan[0], 0.3f);
    EXPECT_FLOAT_EQ(cur_settings().channel_pan[1], 0.7f);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(cur_settings().channel_play_flags[i], 1);
        EXPECT_EQ(cur_settings().keyboard_play_flags[i], 1);
    }
}
