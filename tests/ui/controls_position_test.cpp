// The song position buttons' arithmetic, the notes they restore and the pitch-wheel index
// they set; the volume dial, the switches and their help mode, Tempo, and the tempo and
// transpose sliders reloading the song.
#include <cstdio>
#include <vector>

#include "controls_fixture.h"
#include "support/fresh_engine.h"

namespace vornu::controls_test {
namespace {

class PositionTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        if (HasFatalFailure()) return;
        load_through_button("song.mid");
        ASSERT_NE(FirstMEvent(), nullptr);
        // The melody starts every quarter: step k * QUARTER.
        ASSERT_EQ(FirstMEvent()->scaled_start, 0u);
        ASSERT_EQ(cur_events().max_sample_index, (SONG_NOTES - 1) * QUARTER);
    }
};

m_event* note_starting_at(unsigned step) {
    for (m_event* e = FirstMEvent(); e; e = e->next)
        if (e->scaled_start == step) return e;
    return nullptr;
}

TEST_F(PositionTest, ButtonsMoveByWholeSecondsAndLandOnNotes) {
    const unsigned last = cur_events().max_sample_index;
    struct {
        const char* button;
        unsigned from;
        unsigned lands;
    } cases[] = {
        {"@<", 3 * R, 0},                    // at most 3R: back to the start
        {"@<", 2 * R, 0},
        {"@<", 3 * R + 1, 9 * QUARTER},      // 2R + 1, then the next note
        {"@<", 10 * R, 9 * R},
        {"@<<", 11 * R, 0},                  // at most 11R: back to the start
        {"@<<", 5 * R, 0},
        {"@<<", 11 * R + 1, 25 * QUARTER},   // 6R + 1, then the next note
        {"@<<", 20 * R, 15 * R},
        {"@>", 0, R},
        {"@>", 1, 5 * QUARTER},
        {"@>>", 0, 5 * R},
        {"@>>", last - 1, last},             // no further than the last note
        {"@>", last, last},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " from " + std::to_string(c.from));
        cur_mixer().cur_sample_index = c.from;
        cur_mixer().cur_event_ptr = nullptr;
        const std::string b = c.button;
        if (b == "@<") keyboard_set_time_left_callback(keyboard_set_time_left, 0);
        if (b == "@<<") keyboard_set_time_left_callback(keyboard_set_time_left_fast, 1);
        if (b == "@>") keyboard_set_time_right_callback(keyboard_set_time_right, 0);
        if (b == "@>>") keyboard_set_time_right_callback(keyboard_set_time_right_fast, 1);
        EXPECT_EQ(cur_mixer().cur_sample_index, c.lands);
        ASSERT_NE(cur_mixer().cur_event_ptr, nullptr);
        EXPECT_EQ(cur_mixer().cur_event_ptr, note_starting_at(c.lands));
        EXPECT_EQ(cur_mixer().cur_event_ptr->prev->scaled_start < c.lands || cur_mixer().cur_event_ptr == FirstMEvent(), true);
    }
    // The playing time follows: 5R steps are ten seconds.
    cur_mixer().cur_sample_index = 0;
    keyboard_set_time_right_callback(keyboard_set_time_right_fast, 1);
    EXPECT_STREQ(fl_get_object_label(keyboard_playing_time_on), "00: 10");
}

TEST_F(PositionTest, PitchWheelIndexFollowsThePosition) {
    ASSERT_EQ(cur_events().num_control_messages, 2);   // beats 5 and 30
    struct {
        unsigned from;
        bool forward;
        int index;
    } cases[] = {
        {0, true, 0},                  // to beat 4: the message at beat 5 is next
        {4 * QUARTER + 1, true, 1},    // to beat 9: the message at beat 30 is next
        {6 * R, false, 1},             // back to beat 20
        {9 * R, false, -1},            // back to beat 32: none left, the index stays
        {25 * QUARTER, true, 1},       // to beat 29
        {27 * QUARTER, true, -1},      // beat 31: none left, the index stays
        {3 * R, false, 0},             // back to the start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        cur_mixer().cur_sample_index = c.from;
        cur_mixer().cur_control_message_index = 77;
        if (c.forward)
            keyboard_set_time_right_callback(keyboard_set_time_right, 0);
        else
            keyboard_set_time_left_callback(keyboard_set_time_left, 0);
        EXPECT_EQ(cur_mixer().cur_control_message_index, c.index < 0 ? 77 : c.index);
    }
}

TEST_F(PositionTest, BackStepsRestoreTheNotesUpToWhereThePositionStood) {
    auto spoil = [] {
        for (m_event* e = FirstMEvent(); e; e = e->next) {
            e->position = 12345.0;
            e->loop_count = -9;
        }
    };
    auto restored = [](m_event* e) { return e->position == e->saved_position && e->loop_count == e->saved_loop_count; };

    // From a note's own start: that note and the ones before it.
    spoil();
    cur_settings().back_tracking_flag = 1;
    m_event* at = note_starting_at(40 * QUARTER);
    ASSERT_NE(at, nullptr);
    cur_mixer().cur_sample_index = 40 * QUARTER;
    keyboard_set_time_left_callback(keyboard_set_time_left, 0);
    EXPECT_EQ(cur_settings().back_tracking_flag, 0);
    bool after = false;
    for (m_event* e = FirstMEvent(); e; e = e->next) {
        EXPECT_EQ(restored(e), !after) << e->scaled_start;
        if (e == at) after = true;
    }
    // From between notes: all of them.
    spoil();
    cur_mixer().cur_sample_index = 40 * QUARTER + 3;
    keyboard_set_time_left_callback(keyboard_set_time_left_fast, 1);
    for (m_event* e = FirstMEvent(); e; e = e->next) EXPECT_TRUE(restored(e)) << e->scaled_start;
    // Forward steps restore nothing.
    spoil();
    keyboard_set_time_right_callback(keyboard_set_time_right, 0);
    EXPECT_FALSE(restored(FirstMEvent()));
}

TEST_F(PositionTest, WithoutASongThePositionStays) {
    test::renew_song();   // no list at all
    cur_mixer().cur_event_ptr = nullptr;
    for (unsigned from : {0u, 123456u}) {
        for (int fast : {0, 1}) {
            cur_mixer().cur_sample_index = from;
            keyboard_set_time_left_callback(nullptr, fast);
            EXPECT_EQ(cur_mixer().cur_sample_index, from);
            keyboard_set_time_right_callback(nullptr, fast);
            EXPECT_EQ(cur_mixer().cur_sample_index, from);
            EXPECT_EQ(cur_mixer().cur_event_ptr, nullptr);
        }
    }
}

TEST_F(PositionTest, VolumeDialSetsEveryChannel) {
    for (int ch = 0; ch < 16; ch++) cur_settings().channel_volume[ch] = 0.05f * ch;
    fl_set_dial_value(keyboard_volume_dial_on, 0.8f);
    keyboard_volume_callback(keyboard_volume_dial_on, 0);
    for (int ch = 0; ch < 16; ch++) EXPECT_FLOAT_EQ(cur_settings().channel_volume[ch], 0.8f) << ch;
}

TEST_F(PositionTest, SwitchesFlipAndHelpModeOnlyShowsHelp) {
    struct {
        const char* name;
        void (*callback)(FL_OBJECT*, long);
        FL_OBJECT* button;
        long arg;
        int* flag;
        FL_FORM* help;
    } cases[] = {
        {"Sync", keyboard_sync_callback, keyboard_sync_button, 0, &cur_settings().keyboard_sync_flag, help_sync_form},
        {"Mute", keyboard_mute_callback, keyboard_mute_button, 0, &cur_settings().keyboard_mute_flag, nullptr},
        {"Filter", keyboard_filter_callback, keyboard_filter_button, 0, &cur_settings().keyboard_filter_flag, help_filter_form},
        {"Trace", keyboard_trace_callback, keyboard_trace_button, 0, &cur_settings().keyboard_trace_flag, help_trace_form},
        {"On", keyboard_on_callback, keyboard_on_button, 0, &cur_settings().keyboard_on_flag, help_on_form},
        {"channel 7", keyboard_channel_callback, keyboard_channel_button[6], 7, &cur_settings().keyboard_play_flags[6],
         help_track_form},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int start = *c.flag;
        c.callback(c.button, c.arg);
        EXPECT_EQ(*c.flag, !start);
        c.callback(c.button, c.arg);
        EXPECT_EQ(*c.flag, start);
        if (!c.help) continue;
        help_mode_flag = 1;
        fl_set_button(c.button, 1);
        c.callback(c.button, c.arg);
        EXPECT_EQ(*c.flag, start);
        EXPECT_EQ(current_help_form, c.help);
        EXPECT_EQ(fl_get_button(c.button), 0);   // released
        fl_hide_form(c.help);
        help_mode_flag = 0;
    }
    EXPECT_EQ(fl_form_is_frozen(vornu_keyboard_form), 0);
}

TEST_F(PositionTest, OnSwitchesTheNameLinesAndStrip) {
    for (int on : {1, 0}) {
        cur_settings().keyboard_on_flag = !on;
        keyboard_on_callback(keyboard_on_button, 0);
        EXPECT_EQ(cur_settings().keyboard_on_flag, on);
        for (auto pair : {std::pair{keyboard_vornu_name_on, keyboard_vornu_name_off},
                          std::pair{keyboard_vornu_line1_on, keyboard_vornu_line1_off},
                          std::pair{keyboard_vornu_line2_on, keyboard_vornu_line2_off},
                          std::pair{channel_light_on, channel_light_off}}) {
            EXPECT_EQ(visible(pair.first), on);
            EXPECT_EQ(visible(pair.second), !on);
        }
    }
}

TEST_F(PositionTest, TempoButtonBringsTheDialogAndHelpModeItsHelp) {
    keyboard_tempo_callback(keyboard_tempo_button, 0);
    EXPECT_EQ(fl_form_is_visible(tempo_adjust_form), 1);
    EXPECT_STREQ(fl_get_form_title(tempo_adjust_form), "Tempo");
    fl_hide_form(tempo_adjust_form);
    help_mode_flag = 1;
    keyboard_tempo_callback(keyboard_tempo_button, 0);
    EXPECT_EQ(fl_form_is_visible(tempo_adjust_form), 0);
    EXPECT_EQ(current_help_form, help_tempo_form);
    help_mode_flag = 0;
    // The position buttons in help mode leave the position alone.
    help_mode_flag = 1;
    cur_mixer().cur_sample_index = 3 * R;
    keyboard_set_time_left_callback(keyboard_set_time_left, 0);
    keyboard_set_time_right_callback(keyboard_set_time_right, 0);
    EXPECT_EQ(cur_mixer().cur_sample_index, 3 * R);
    EXPECT_EQ(current_help_form, help_set_time_form);
    help_mode_flag = 0;
}

TEST_F(PositionTest, TempoAndTransposeSlidersReloadFromTheStart) {
    cur_mixer().cur_sample_index = 10 * R;
    cur_mixer().cur_event_ptr = note_starting_at(40 * QUARTER);
    fl_set_slider_value(tempo_slider, 2.0f);   // twice as fast
    tempo_slider_callback(tempo_slider, 0);
    EXPECT_FLOAT_EQ(cur_settings().tempo, 0.5f);
    EXPECT_EQ(cur_mixer().cur_sample_index, 0u);
    EXPECT_EQ(cur_mixer().cur_event_ptr, FirstMEvent());
    EXPECT_EQ(cur_events().max_sample_index, (SONG_NOTES - 1) * QUARTER / 2);
    EXPECT_STREQ(fl_get_object_label(keyboard_total_time_on), "00: 24");

    const int key_before = FirstMEvent()->key_index;
    cur_mixer().cur_sample_index = 10 * R;
    fl_set_slider_value(transpose_slider, 12.0f);
    transpose_slider_callback(transpose_slider, 0);
    EXPECT_EQ(cur_settings().transpose, 12);
    EXPECT_EQ(FirstMEvent()->key_index, key_before + 12);
    EXPECT_EQ(cur_mixer().cur_sample_index, 0u);

    // A new song comes back at tempo 1 and no transposition.
    load_through_button("song.mid");
    EXPECT_FLOAT_EQ(cur_settings().tempo, 1.0f);
    EXPECT_EQ(cur_settings().transpose, 0);
    EXPECT_EQ(FirstMEvent()->key_index, key_before);
    EXPECT_EQ(cur_events().max_sample_index, (SONG_NOTES - 1) * QUARTER);
}

// A rate chosen with a song loaded: the song keeps its speed and pitch (the same as a
// load at that rate gives, to a step) and the position its time in the song.
TEST_F(PositionTest, ARateChosenWithASongLoadedRetimesIt) {
    MovePositionTo(40 * QUARTER);   // 20 seconds in
    ASSERT_EQ(cur_mixer().cur_sample_index, 40 * QUARTER);
    sample_rate_set_callback(sample_rate_button[2], 2);   // 22.05K
    ASSERT_EQ(cur_settings().sample_rate, 22050);
    struct timing {
        unsigned start, duration, scaled_start;
        float step;
    };
    std::vector<timing> retimed;
    for (const m_event* e = FirstMEvent(); e; e = e->next)
        retimed.push_back({e->start, e->duration, e->scaled_start, e->step_size});
    const unsigned position = cur_mixer().cur_sample_index;
    const unsigned total = cur_events().orig_max_sample_index;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%s", fl_get_object_label(keyboard_playing_time_on));

    EXPECT_EQ(position, 40 * QUARTER / 2);   // the same note, at half the steps
    EXPECT_STREQ(shown, "00: 20");

    load_through_button("song.mid");   // a fresh load at 22050 Hz
    ASSERT_EQ(retimed.size(), static_cast<size_t>(count_notes()));
    size_t i = 0;
    for (const m_event* e = FirstMEvent(); e; e = e->next, ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(static_cast<double>(retimed[i].start), e->start, 1.0);
        EXPECT_NEAR(static_cast<double>(retimed[i].scaled_start), e->scaled_start, 1.0);
        EXPECT_NEAR(static_cast<double>(retimed[i].duration), e->duration, 1.0);
        EXPECT_EQ(retimed[i].step, e->step_size);
    }
    EXPECT_NEAR(static_cast<double>(total), cur_events().orig_max_sample_index, 1.0);
    sample_rate_set_callback(sample_rate_button[0], 0);
}

}  // namespace
}  // namespace vornu::controls_test
