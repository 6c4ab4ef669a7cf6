// Play and Stop on a loaded song, run by the real mixer without a device: the playing look,
// Stop mid-song and Play continuing from there, the song's end, the polyphony counter
// while voices sound, Stereo, and a load asked for during playback.
#include <malloc.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "core/time_text.h"
#include "controls_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of heap bytes in use; g++ ships the runtime but not this
// header, so the one function is declared here.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace vornu::controls_test {
namespace {

class PlayTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        if (HasFatalFailure()) return;
        load_through_button("song.mid");
        ASSERT_NE(FirstMEvent(), nullptr);
        selector_calls = 0;
        cur_settings().keyboard_on_flag = 1;
    }
};

void expect_idle_look() {
    EXPECT_EQ(visible(keyboard_play_button), 1);
    EXPECT_EQ(fl_get_button(keyboard_play_button), 0);
    EXPECT_EQ(active(keyboard_play_button), 1);
    EXPECT_EQ(visible(keyboard_stop_button), 0);
    EXPECT_EQ(visible(keyboard_stop_button_grayed), 1);
    for (FL_OBJECT* o : {tempo_slider, tempo_text, transpose_slider, transpose_text, channel_transpose_slider,
                         keyboard_load_button, keyboard_load_cfg_button})
        EXPECT_EQ(visible(o), 1);
    for (FL_OBJECT* o : {tempo_slider_grayed, tempo_text_grayed, transpose_slider_grayed, transpose_text_grayed,
                         channel_transpose_slider_grayed, keyboard_load_button_grayed,
                         keyboard_load_cfg_button_grayed})
        EXPECT_EQ(visible(o), 0);
    EXPECT_EQ(fl_form_is_frozen(vornu_keyboard_form), 0);
}

void expect_playing_look() {
    EXPECT_EQ(fl_get_button(keyboard_play_button), 1);
    EXPECT_EQ(active(keyboard_play_button), 0);
    EXPECT_EQ(visible(keyboard_stop_button), 1);
    EXPECT_EQ(visible(keyboard_stop_button_grayed), 0);
    for (FL_OBJECT* o : {tempo_slider_grayed, tempo_text_grayed, transpose_slider_grayed, transpose_text_grayed,
                         channel_transpose_slider_grayed})
        EXPECT_EQ(visible(o), 1);
    for (FL_OBJECT* o : {tempo_slider, transpose_slider, channel_transpose_slider}) EXPECT_EQ(visible(o), 0);
}

TEST_F(PlayTest, StopThenPlayContinuesWhereItStopped) {
    const int notes = count_notes();
    unsigned stopped_at = 0;
    m_event* next_at_stop = nullptr;
    on_poll = [&](int count) {
        if (count == 1) expect_playing_look();
        if (count == 40) {
            keyboard_stop_callback(keyboard_stop_button, 0);
            stopped_at = cur_mixer().cur_sample_index;
            next_at_stop = cur_mixer().cur_event_ptr;
        }
    };
    press_play();
    // The mixer returned at the stop and Play did nothing after it.
    EXPECT_EQ(poll_count, 40);
    EXPECT_EQ(stop_flag, 1);
    EXPECT_EQ(cur_mixer().cur_sample_index, stopped_at);
    EXPECT_EQ(cur_mixer().cur_event_ptr, next_at_stop);
    EXPECT_GT(stopped_at, 0u);
    EXPECT_EQ(cur_settings().back_tracking_flag, 1);
    expect_playing_look();   // until the event loop recovers

    // Keys lit while playing: the recovery returns them to idle.
    int lit = 0;
    for (int i = 0; i < 88; i++) lit += fl_get_object_col1(key[i]) == cur_settings().channel_colors[0];
    EXPECT_GT(lit, 0);

    // The block the mixer had not sent yet is never heard (no port here): the recovery
    // goes back by it, to the first note at or after what was heard.
    const unsigned heard = stopped_at - static_cast<unsigned>(MixerStagedSamples(nullptr) / 2);
    ASSERT_LT(heard, stopped_at);
    RecoverFromStop();
    EXPECT_EQ(stop_flag, 0);
    expect_idle_look();
    for (int i = 0; i < 88; i++) EXPECT_EQ(fl_get_object_col1(key[i]), KeyIdleColor(i)) << i;
    const m_event* resume = FirstMEvent();
    while (resume && resume->scaled_start < heard) resume = resume->next;
    ASSERT_NE(resume, nullptr);
    EXPECT_EQ(cur_mixer().cur_event_ptr, resume);
    EXPECT_EQ(cur_mixer().cur_sample_index, resume->scaled_start);
    EXPECT_EQ(cur_settings().back_tracking_flag, 0);
    int replayed = 0;
    for (const m_event* e = resume; e != next_at_stop; e = e->next) replayed++;
    char stop_time[32];
    FormatTimeText(stop_time, sizeof stop_time, PlayingSeconds(cur_mixer().cur_sample_index, cur_settings().sample_rate));
    EXPECT_STREQ(fl_get_object_label(keyboard_playing_time_on), stop_time);

    // Play again: every key idle first, then the song goes on from what was heard.
    const unsigned resume_at = cur_mixer().cur_sample_index;
    SetKeyColor(0, 5);
    unsigned first_poll_position = 0;
    on_poll = [&](int count) {
        if (count == 41) {
            first_poll_position = cur_mixer().cur_sample_index;
            EXPECT_EQ(fl_get_object_col1(key[0]), KeyIdleColor(0));
        }
    };
    press_play();
    EXPECT_GE(first_poll_position, resume_at);
    // One poll per started note that has a successor, over both runs: nothing skipped, and
    // at most the notes that were not heard played twice (the fixture counts a poll only
    // where the next note changed since the last one, which may hide the first replayed).
    EXPECT_GE(note_poll_count, notes - 1);
    EXPECT_LE(note_poll_count, notes - 1 + replayed);
    EXPECT_GT(replayed, 0);

    // The end of the song: the position is back at the start and the stop is raised.
    EXPECT_EQ(stop_flag, 1);
    EXPECT_EQ(cur_mixer().cur_sample_index, 0u);
    EXPECT_EQ(cur_mixer().cur_event_ptr, FirstMEvent());
    RecoverFromStop();
    expect_idle_look();
    EXPECT_STREQ(fl_get_object_label(keyboard_playing_time_on), "00: 00");
}

// A user's trial through a real (dummy) port, which holds up to 100000 samples ahead of
// the sound: ten half-second plays, each stopped, move the song by about what was heard
// (five seconds, plus at most a note's gap each time to land on a note), not by what the
// mixer had queued (about 28 seconds). While playing, the time shown is the time heard.
TEST_F(PlayTest, ShortPlaysMoveTheSongByWhatWasHeard) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    cur_mixer().mixer_port_flag = 1;
    load_through_button("song.mid");
    cur_settings().keyboard_on_flag = 1;
    using clock = std::chrono::steady_clock;
    clock::time_point started;
    int opened = 0;
    unsigned mixer_ahead = 0;   // steps the mixer stood ahead of the sound at a stop
    on_poll = [&](int) {
        if (!cur_output().audio_port || clock::now() - started < std::chrono::milliseconds(500)) return;
        opened++;
        mixer_ahead = cur_mixer().cur_sample_index - HeardPosition();
        char heard[32];
        FormatTimeText(heard, sizeof heard, PlayingSeconds(HeardPosition(), cur_settings().sample_rate));
        cur_hooks().show_playing_time("");
        EXPECT_STREQ(fl_get_object_label(keyboard_playing_time_on), heard);
        keyboard_stop_callback(keyboard_stop_button, 0);
    };
    for (int cycle = 0; cycle < 10; cycle++) {
        started = clock::now();
        press_play();
        ASSERT_EQ(stop_flag, 1) << cycle;
        RecoverFromStop();
    }
    ASSERT_EQ(opened, 10) << "no port could be opened";
    EXPECT_GT(mixer_ahead, R / 2) << "the port held less than a second";
    const double seconds = 2.0 * cur_mixer().cur_sample_index / cur_settings().sample_rate;
    EXPECT_GE(seconds, 4.0);
    EXPECT_LE(seconds, 11.0);
}

// Heap bytes in use (the sanitizer's count under AddressSanitizer, whose allocator
// malloc's own statistics do not see).
size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Ch10 Drums toggled a thousand times while the song plays: the notes that sound go on
// from where they are, and the drum patches, already in memory, are not read again.
TEST_F(PlayTest, AThousandDrumTogglesWhilePlayingKeepNotesAndMemory) {
    for (int s = 0; s < NUM_DRUM_SLOTS; s++) std::strcpy(cur_bank().gus_stuff[DRUM_NAME_BASE + s], cur_bank().gus_stuff[0]);
    for (int& loaded : cur_bank().loaded_percussion) loaded = 0;
    LoadInstruments(FirstMEvent());
    ch10_drums_callback(ch10_drums_button, 0);   // both ways once before measuring
    ch10_drums_callback(ch10_drums_button, 0);
    size_t before = 0;
    int toggles = 0, moved = 0, checked = 0;
    on_poll = [&](int count) {
        if (count == 2) before = heap_in_use();
        if (count < 2 || toggles >= 1000) return;
        double positions[32];
        for (int k = 0; k < 32; k++) positions[k] = cur_mixer().events_array[k] ? cur_mixer().events_array[k]->position : -1.0;
        for (int i = 0; i < 20 && toggles < 1000; i++, toggles++) ch10_drums_callback(ch10_drums_button, 0);
        for (int k = 0; k < 32; k++) {
            if (!cur_mixer().events_array[k] || positions[k] <= 0.0) continue;
            checked++;
            if (cur_mixer().events_array[k]->position != positions[k]) moved++;
        }
    };
    press_play();
    const size_t after = heap_in_use();
    ASSERT_EQ(toggles, 1000);
    EXPECT_GT(checked, 0);
    EXPECT_EQ(moved, 0) << "sounding notes restarted";
    std::printf("heap in use before %zu, after a thousand toggles %zu bytes\n", before, after);
    EXPECT_LT(after, before + 64 * 1024);   // one drum patch read is 120 000 bytes of wave
}

TEST_F(PlayTest, PlayAfterTheEndStartsFromTheBeginningWithRestoredNotes) {
    press_play();
    ASSERT_EQ(stop_flag, 1);
    RecoverFromStop();
    poll_count = note_poll_count = 0;
    // Every note was played to its end; Play restores them from their saved state.
    unsigned first_position_seen = 1;
    double first_note_position = -1;
    on_poll = [&](int count) {
        if (count == 1) {
            first_position_seen = cur_mixer().cur_sample_index;
            first_note_position = FirstMEvent()->position;
        }
    };
    press_play();
    EXPECT_EQ(first_position_seen, 0u);
    EXPECT_EQ(first_note_position, 0.0);   // restored, not still at its old end
    EXPECT_EQ(note_poll_count, count_notes() - 1);
    RecoverFromStop();
}

TEST_F(PlayTest, PolyphonyCounterKeepsTheVoiceCountTrue) {
    fl_set_counter_value(keyboard_max_polyphony_counter_on, 16);
    keyboard_max_polyphony_callback(keyboard_max_polyphony_counter_on, 0);
    EXPECT_EQ(cur_settings().max_polyphony, 16);
    int sounding_at_16 = 0;
    on_poll = [&](int count) {
        auto occupied = [] {
            int n = 0;
            for (m_event* e : cur_mixer().events_array) n += e != nullptr;
            return n;
        };
        if (count == 30) {
            std::vector<m_event*> before(cur_mixer().events_array, cur_mixer().events_array + 32);
            fl_set_counter_value(keyboard_max_polyphony_counter_on, 16);
            keyboard_max_polyphony_callback(keyboard_max_polyphony_counter_on, 0);
            EXPECT_EQ(std::vector<m_event*>(cur_mixer().events_array, cur_mixer().events_array + 32), before);   // nothing emptied
            sounding_at_16 = cur_mixer().num_events_in_array;
            EXPECT_EQ(occupied(), cur_mixer().num_events_in_array);
        }
        if (count == 31) {
            fl_set_counter_value(keyboard_max_polyphony_counter_on, 1);
            keyboard_max_polyphony_callback(keyboard_max_polyphony_counter_on, 0);
            EXPECT_EQ(cur_settings().max_polyphony, 1);
            for (int k = 1; k < 32; k++) EXPECT_EQ(cur_mixer().events_array[k], nullptr) << k;
            EXPECT_EQ(occupied(), cur_mixer().num_events_in_array);
            EXPECT_LT(MixerSlotCursor(), 1);
        }
    };
    press_play();   // returns only if the voice count reached 0 at the end
    EXPECT_GT(sounding_at_16, 1);   // the long notes overlap
    EXPECT_EQ(note_poll_count, count_notes() - 1);
    EXPECT_EQ(cur_mixer().num_events_in_array, 0);
    RecoverFromStop();
}

TEST_F(PlayTest, LoadDuringPlaybackStopsFirstAndLoadsAfterTheRecovery) {
    ASSERT_TRUE(test::write_file(file("short.mid"), two_note_song(3)));
    m_event* playing_list = FirstMEvent();
    on_poll = [&](int count) {
        if (count == 10) {
            load_through_button("short.mid");
            // Nothing was freed under the mixer, and the selector has not been asked yet.
            EXPECT_EQ(FirstMEvent(), playing_list);
            EXPECT_EQ(selector_calls, 0);
            EXPECT_EQ(DeferredLoadPending(), 1);
            EXPECT_EQ(stop_flag, 1);
        }
    };
    press_play();
    EXPECT_EQ(poll_count, 10);
    // The event loop: recovery, then the load.
    RunDeferredLoad();   // not before the recovery
    EXPECT_EQ(selector_calls, 0);
    RecoverFromStop();
    RunDeferredLoad();
    EXPECT_EQ(selector_calls, 1);
    EXPECT_EQ(DeferredLoadPending(), 0);
    EXPECT_EQ(count_notes(), 2);
    EXPECT_EQ(cur_mixer().cur_event_ptr, FirstMEvent());
    EXPECT_EQ(cur_mixer().cur_sample_index, 0u);
    expect_idle_look();
}

TEST_F(PlayTest, PlayIsRefusedWhileALoadWaitsInItsSelector) {
    selector_answer.clear();
    int plays_inside = 0;
    fl_set_file_responder([](const char*, const char*, const char*, const char*) -> const char* {
        // The user presses Play while choosing a file.
        fl_set_button(keyboard_play_button, 1);
        keyboard_play_callback(keyboard_play_button, 0);
        return nullptr;
    });
    on_poll = [&](int) { plays_inside++; };
    keyboard_load_callback(keyboard_load_button, 0);
    EXPECT_EQ(plays_inside, 0);
    EXPECT_EQ(fl_get_button(keyboard_play_button), 0);
    EXPECT_EQ(song_load_running_flag, 0);
    EXPECT_EQ(fl_form_is_frozen(vornu_keyboard_form), 0);
}

TEST_F(PlayTest, PlayDuringAPlayListSongIsRefused) {
    on_poll = [&](int count) {
        if (count == 5) press_play();   // a second mixer over the same list would start here
    };
    PlayMEvents(1);   // the play list's way: returns at the end, no stop
    EXPECT_EQ(note_poll_count, count_notes() - 1);
    EXPECT_EQ(stop_flag, 0);
    EXPECT_EQ(fl_get_button(keyboard_play_button), 0);
    EXPECT_EQ(cur_settings().back_tracking_flag, 0);
}

TEST_F(PlayTest, StereoReopensThePortWithTheNewChannelCount) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Idle: the port opens at once with the new count.
    keyboard_stereo_callback(keyboard_stereo_button, 0);
    EXPECT_EQ(cur_settings().keyboard_stereo_flag, 1);
    EXPECT_EQ(ALgetchannels(cur_output().audio_port), 2);
    keyboard_stereo_callback(keyboard_stereo_button, 0);
    EXPECT_EQ(cur_settings().keyboard_stereo_flag, 0);
    EXPECT_EQ(ALgetchannels(cur_output().audio_port), 1);

    int channels_after = -1;
    on_poll = [&](int count) {
        if (count == 3) {
            keyboard_stereo_callback(keyboard_stereo_button, 0);
            channels_after = ALgetchannels(cur_output().audio_port);
            keyboard_stop_callback(keyboard_stop_button, 0);
        }
    };
    press_play();
    EXPECT_EQ(channels_after, 2);
    RecoverFromStop();
    EXPECT_EQ(cur_output().audio_port, nullptr);
}

}  // namespace
}  // namespace vornu::controls_test
