// The "mm: ss" time text of the window's time boxes.
#include <gtest/gtest.h>

#include "core/time_text.h"

using namespace vornu;

TEST(TimeText, FourFormats) {
    struct {
        int seconds;
        const char* text;
    } cases[] = {
        {0, "00: 00"}, {9, "00: 09"}, {10, "00: 10"}, {65, "01: 05"},
        {599, "09: 59"}, {600, "10: 00"}, {609, "10: 09"}, {6000, "100: 00"},
    };
    for (const auto& c : cases) {
        char text[32];
        FormatTimeText(text, sizeof text, c.seconds);
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
}

TEST(TimeText, StepsBecomeWholeSecondsInPairs) {
    // One step is two samples: sample_rate steps are two seconds, counted whole.
    EXPECT_EQ(PlayingSeconds(0, 44100), 0);
    EXPECT_EQ(PlayingSeconds(44099, 44100), 0);
    EXPECT_EQ(PlayingSeconds(44100, 44100), 2);
    EXPECT_EQ(PlayingSeconds(44100 * 4 + 22050, 44100), 8);
    EXPECT_EQ(PlayingSeconds(8000 * 3, 8000), 6);
    EXPECT_EQ(PlayingSeconds(1000, 0), 0);
    // The total time is scaled by the tempo after the pairing, truncated.
    EXPECT_EQ(TotalSeconds(44100 * 5, 44100, 1.5f), 15);
    EXPECT_EQ(TotalSeconds(44100 * 5, 44100, 0.25f), 2);
    EXPECT_EQ(TotalSeconds(44100 * 3, 44100, 0.26f), 1);
}
