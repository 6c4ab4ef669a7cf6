// Load mid: the file selector, the channel reset, tempo and transpose back to normal, the
// channel 10 drums, the song-loaded look, the total time, and what a missing or broken
// file leaves behind.
#include <cstring>

#include "controls_fixture.h"

namespace vornu::controls_test {
namespace {

using LoadTest = ControlsTest;

TEST_F(LoadTest, LoadResetsTheChannelsAndShowsTheSong) {
    // Leftovers of an earlier song and of the user's changes.
    cur_settings().tempo = 0.5f;
    cur_settings().transpose = 7;
    for (FL_OBJECT* s : {tempo_slider, tempo_slider_grayed}) fl_set_slider_value(s, 2.0f);
    for (FL_OBJECT* s : {transpose_slider, transpose_slider_grayed}) fl_set_slider_value(s, 7.0f);
    for (int ch = 0; ch < 16; ch++) {
        cur_settings().channel_volume[ch] = 0.1f + 0.05f * ch;
        cur_settings().channel_pan[ch] = 0.0f;
        cur_settings().percussion_flags[ch] = 1;
        cur_settings().lock_pan_flags[ch] = 1;
        cur_settings().channel_finetune[ch] = 0.5f;
        cur_settings().channel_play_flags[ch] = 0;
        cur_settings().channel_reverb_flags[ch] = 1;
        fl_show_object(keyboard_map_button[ch]);
        fl_hide_object(keyboard_map_button_grayed[ch]);
    }
    cur_settings().keyboard_play_flags[4] = 0;
    fl_set_button(keyboard_channel_button[4], 0);

    load_through_button("song.mid");

    EXPECT_EQ(selector_calls, 1);
    EXPECT_EQ(selector_message, "Open Midi File");
    EXPECT_EQ(selector_pattern, "*.mid");
    ASSERT_NE(cur_song().current_midi_file_name, nullptr);
    EXPECT_EQ(std::string(cur_song().current_midi_file_name), file("song.mid"));
    EXPECT_EQ(fatal_seen.calls, 0);

    EXPECT_FLOAT_EQ(cur_settings().tempo, 1.0f);
    EXPECT_EQ(cur_settings().transpose, 0);
    EXPECT_FLOAT_EQ(fl_get_slider_value(tempo_slider), 1.0f);
    EXPECT_FLOAT_EQ(fl_get_slider_value(tempo_slider_grayed), 1.0f);
    EXPECT_FLOAT_EQ(fl_get_slider_value(transpose_slider), 0.0f);
    EXPECT_FLOAT_EQ(fl_get_slider_value(transpose_slider_grayed), 0.0f);
    for (int ch = 0; ch < 16; ch++) {
        SCOPED_TRACE(ch);
        EXPECT_FLOAT_EQ(cur_settings().channel_volume[ch], 0.1f + 0.05f * ch);   // kept
        EXPECT_FLOAT_EQ(cur_settings().channel_pan[ch], ch % 2 ? 0.7f : 0.3f);
        EXPECT_EQ(cur_settings().percussion_flags[ch], 0);
        EXPECT_EQ(cur_settings().lock_pan_flags[ch], 0);
        EXPECT_FLOAT_EQ(cur_settings().channel_finetune[ch], 0.0f);
        EXPECT_EQ(cur_settings().channel_play_flags[ch], 1);
        EXPECT_EQ(cur_settings().keyboard_play_flags[ch], 1);
        EXPECT_EQ(fl_get_button(keyboard_channel_button[ch]), 1);
        EXPECT_EQ(cur_settings().channel_reverb_flags[ch], 0);
        // Only channels 1, 3 and 10 have note-ons.
        const bool has_notes = ch == 0 || ch == 2 || ch == 9;
        EXPECT_EQ(visible(keyboard_map_button[ch]), has_notes ? 1 : 0);
        EXPECT_EQ(visible(keyboard_map_button_grayed[ch]), has_notes ? 0 : 1);
    }

    // Rewound to the first note; notes are ready to play.
    EXPECT_EQ(cur_mixer().cur_sample_index, 0u);
    ASSERT_NE(FirstMEvent(), nullptr);
    EXPECT_EQ(cur_mixer().cur_event_ptr, FirstMEvent());
    int drums = 0;
    for (m_event* e = FirstMEvent(); e; e = e->next) {
        EXPECT_EQ(e->percussion, e->channel == 9 ? 1 : 0);
        drums += e->channel == 9;
        if (e->channel == 0) {
            EXPECT_NE(e->data, nullptr);
        }
    }
    EXPECT_EQ(drums, SONG_NOTES / 2);

    // The song-loaded look.
    struct Twin {
        const char* name;
        FL_OBJECT* shown;
        FL_OBJECT* hidden;
    } twins[] = {
        {"Play", keyboard_play_button, keyboard_play_button_grayed},
        {"Stop", keyboard_stop_button_grayed, keyboard_stop_button},
        {"Tempo", keyboard_tempo_button, keyboard_tempo_button_grayed},
        {"Transpose", keyboard_transpose_button, keyboard_transpose_button_grayed},
        {"Info", keyboard_info_button, keyboard_info_button_grayed},
        {"tempo slider", tempo_slider, tempo_slider_grayed},
        {"transpose slider", transpose_slider, transpose_slider_grayed},
        {"dial", keyboard_volume_dial_on, keyboard_volume_dial_off},
        {"0", keyboard_zero_on, keyboard_zero_off},
        {"9", keyboard_nine_on, keyboard_nine_off},
        {"total time", keyboard_total_time_on, keyboard_total_time_off},
        {"playing time", keyboard_playing_time_on, keyboard_playing_time_off},
        {"Total Time", keyboard_total_time_text_on, keyboard_total_time_text_off},
        {"Playing Time", keyboard_playing_time_text_on, keyboard_playing_time_text_off},
        {"min sec 1", keyboard_min_sec1_on, keyboard_min_sec1_off},
        {"min sec 2", keyboard_min_sec2_on, keyboard_min_sec2_off},
    };
    for (const Twin& t : twins) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(visible(t.shown), 1);
        EXPECT_EQ(visible(t.hidden), 0);
    }
    EXPECT_EQ(active(keyboard_set_time_left), 1);
    EXPECT_EQ(active(keyboard_set_time_right), 1);
    EXPECT_EQ(fl_form_is_visible(loading_file_form), 0);
    EXPECT_EQ(fl_form_is_frozen(vornu_keyboard_form), 0);
    EXPECT_EQ(fl_form_is_frozen(channel_map_form), 0);
    // The last note starts at beat 99: 49.5 s, shown as 48 s (two-second steps).
    EXPECT_STREQ(fl_get_object_label(keyboard_total_time_on), "00: 48");
}

// Keys lit by the song before (a stop leaves none, but a trace or a key being played may)
// do not carry over: a newly loaded song starts with every key idle.
TEST_F(LoadTest, ANewSongStartsWithNoKeyLit) {
    for (int k : {0, 40, 87}) SetKeyColor(k, 5);
    load_through_button("song.mid");
    ASSERT_NE(FirstMEvent(), nullptr);
    for (int k = 0; k < 88; k++) EXPECT_EQ(fl_get_object_col1(key[k]), KeyIdleColor(k)) << k;
}

TEST_F(LoadTest, ChannelTenFollowsTheDrumsSwitch) {
    for (int drums_flag : {0, 1}) {
        SCOPED_TRACE(drums_flag);
        cur_settings().ch10_drums_flag = drums_flag;
        load_through_button("song.mid");
        int seen = 0;
        for (m_event* e = FirstMEvent(); e; e = e->next)
            if (e->channel == 9) {
                seen++;
                EXPECT_EQ(e->percussion, drums_flag);
            }
        EXPECT_GT(seen, 0);
    }
}

TEST_F(LoadTest, TotalTimeDividesBeforeDoubling) {
    struct {
        double last_note_seconds;
        const char* shown;
    } cases[] = {
        {0, "00: 00"},
        {9, "00: 08"},        // 4.5 two-second steps: 4
        {10, "00: 10"},
        {61, "01: 00"},       // 30 steps of two seconds, not 61 s
        {605, "10: 04"},
        {612.5, "10: 12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last_note_seconds);
        ASSERT_TRUE(test::write_file(file("t.mid"), c.last_note_seconds > 0
                                                        ? two_note_song(c.last_note_seconds)
                                                        : test::MidiFile{480, {}}.build()));
        load_through_button("t.mid");
        EXPECT_STREQ(fl_get_object_label(keyboard_total_time_on), c.shown);
    }
}

TEST_F(LoadTest, ChannelMapOpenIsShownAgain) {
    channel_map_shown_flag = 1;
    fl_show_form(channel_map_form, FORM_PLACE_CENTER, FORM_FULLBORDER, "old");
    load_through_button("song.mid");
    EXPECT_EQ(fl_form_is_visible(channel_map_form), 1);
    EXPECT_STREQ(fl_get_form_title(channel_map_form), "Map Channels");
}

TEST_F(LoadTest, UnopenableOrCancelledChoiceKeepsTheSong) {
    load_through_button("song.mid");
    m_event* first = FirstMEvent();
    const int notes = count_notes();
    cur_mixer().cur_sample_index = 5 * QUARTER;
    cur_mixer().cur_event_ptr = first->next->next;

    load_through_button("");   // cancelled
    EXPECT_EQ(std::string(cur_song().current_midi_file_name), file("song.mid"));
    load_through_button("missing.mid");
    // The name is kept even though the file did not open; the song stays as it was.
    EXPECT_EQ(std::string(cur_song().current_midi_file_name), file("missing.mid"));
    EXPECT_EQ(FirstMEvent(), first);
    EXPECT_EQ(count_notes(), notes);
    EXPECT_EQ(cur_mixer().cur_sample_index, 5 * QUARTER);
    EXPECT_EQ(cur_mixer().cur_event_ptr, first->next->next);
    EXPECT_EQ(fl_form_is_frozen(vornu_keyboard_form), 0);
    EXPECT_EQ(fatal_seen.calls, 0);
}

TEST_F(LoadTest, BrokenFileShowsTheReadError) {
    load_through_button("song.mid");
    // A track chunk cut short.
    ASSERT_TRUE(test::write_file(file("broken.mid"), test::operator+(test::header(1, 1, 480), test::bytes{'M', 'T', 'r', 'k', 0, 0, 0, 40, 0, 0x90})));
    load_through_button("broken.mid");
    EXPECT_EQ(fatal_seen.calls, 1);
    EXPECT_EQ(fatal_seen.lines, "Error|Error while reading midi file| ");
    // The box says which file and why once the load has returned. Nothing points into the
    // old list.
    EXPECT_EQ(messages_shown,
              std::vector<std::string>{"Error|Error while reading midi file| |broken.mid: premature end of file in track"});
    EXPECT_EQ(cur_mixer().cur_event_ptr, FirstMEvent());
    EXPECT_EQ(cur_mixer().cur_sample_index, 0u);
    EXPECT_EQ(fl_form_is_visible(loading_file_form), 0);
    EXPECT_EQ(song_load_running_flag, 0);
}

// An interrupt that waits for the event loop when Load mid is pressed does not abandon
// the load (only one that arrives while the selector is open does); the loop then acts on
// it with nothing playing, and the song stays loaded.
TEST_F(LoadTest, LoadAskedWhileAnInterruptWaitsForTheLoopLoads) {
    RequestStop();   // no handler in tests: only the flag, as the handler sets it
    load_through_button("song.mid");
    EXPECT_EQ(selector_calls, 1);
    EXPECT_NE(FirstMEvent(), nullptr);
    ActOnSignals();
    EXPECT_EQ(stop_flag, 0);
    EXPECT_NE(FirstMEvent(), nullptr);
    EXPECT_EQ(visible(keyboard_play_button), 1);

    // One that arrives while the selector is open abandons it.
    ASSERT_TRUE(test::write_file(file("short.mid"), two_note_song(3)));
    fl_set_file_responder([](const char*, const char*, const char*, const char*) -> const char* {
        RequestStop();
        return "short.mid";
    });
    keyboard_load_callback(keyboard_load_button, 0);
    EXPECT_EQ(count_notes(), SONG_NOTES + SONG_NOTES / 4 + SONG_NOTES / 2);
    ActOnSignals();
    EXPECT_EQ(stop_flag, 0);
}

TEST_F(LoadTest, HelpModeShowsTheHelpInstead) {
    help_mode_flag = 1;
    load_through_button("song.mid");
    EXPECT_EQ(selector_calls, 0);
    EXPECT_EQ(FirstMEvent(), nullptr);
    EXPECT_EQ(current_help_form, help_load_form);
    EXPECT_EQ(fl_form_is_visible(help_load_form), 1);
}

TEST_F(LoadTest, SongNamedOnTheCommandLineLoadsAsLoadMid) {
    EXPECT_EQ(LoadSongFromPath(file("song.mid").c_str()), 1);
    EXPECT_EQ(count_notes(), SONG_NOTES + SONG_NOTES / 4 + SONG_NOTES / 2);
    EXPECT_EQ(visible(keyboard_play_button), 1);
    EXPECT_STREQ(fl_get_object_label(keyboard_total_time_on), "00: 48");
    EXPECT_EQ(LoadSongFromPath(file("none.mid").c_str()), 0);
    EXPECT_EQ(count_notes(), SONG_NOTES + SONG_NOTES / 4 + SONG_NOTES / 2);
}

}  // namespace
}  // namespace vornu::controls_test
