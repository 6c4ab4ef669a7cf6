#include <gtest/gtest.h>

#include "core/settings.h"

using namespace vornu;

TEST(Settings, SongLoadResetsChannelsButKeepsVolume) {
    reset_settings();
    channel_volume[3] = 0.9f;
    channel_transpose[3] = 5;
    percussion_flags[3] = 1;
    lock_pan_flags[4] = 1;
    ResetChannelsForSongLoad();
    EXPECT_FLOAT_EQ(channel_volume[3], 0.9f);
    EXPECT_EQ(channel_transpose[3], 0.0f);
    EXPECT_EQ(percussion_flags[3], 0);
    EXPECT_EQ(lock_pan_flags[4], 0);
    EXPECT_FLOAT_EQ(channel_pan[0], 0.3f);
    EXPECT_FLOAT_EQ(channel_pan[1], 0.7f);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(channel_play_flags[i], 1);
        EXPECT_EQ(keyboard_play_flags[i], 1);
    }
}
