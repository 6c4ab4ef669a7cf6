// Play and Stop on a loaded song, played by the window's playback driver run one block at a
// time: the playing look, Stop mid-song and Play continuing from what was heard, the
// song's end, the polyphony counter while voices sound, Stereo, a load asked for during
// playback, the port's queue and Sync.
#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "core/time_text.h"
#include "controls_fixture.h"
#include "player/play_list.h"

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

// Through the test's port, which plays half a block for every block the driver may send,
// so that its queue fills: Stop throws away what the port still holds and goes back to
// what was heard.
TEST_F(PlayTest, StopThenPlayContinuesWhereItStopped) {
    use_test_port(MIXER_BLOCK_SAMPLES / 2);
    const int notes = count_notes();
    unsigned stopped_at = 0, heard = 0;
    m_event* next_at_stop = nullptr;
    int lit = 0;
    press_play_button();
    // Play returns at once, the song playing: the driver has not run yet.
    EXPECT_TRUE(SongPlaying());
    EXPECT_EQ(poll_count, 0);
    on_poll = [&](int count) {
        if (count == 1) expect_playing_look();
        if (count == 40) {
            stopped_at = cur_mixer().cur_sample_index;
            next_at_stop = cur_mixer().cur_event_ptr;
            heard = HeardPosition();
            // Keys lit while playing: the stop returns them to idle.
            for (int i = 0; i < 88; i++) lit += fl_get_object_col1(key[i]) == cur_settings().channel_colors[0];
            keyboard_stop_callback(keyboard_stop_button, 0);
        }
    };
    run_playback();
    // The song stopped at the stop and the driver did nothing after it.
    EXPECT_EQ(poll_count, 40);
    EXPECT_FALSE(SongPlaying());
    EXPECT_GT(stopped_at, 0u);
    EXPECT_GT(lit, 0);
    EXPECT_EQ(cur_output().audio_port, nullptr);
    expect_idle_look();
    for (int i = 0; i < 88; i++) EXPECT_EQ(fl_get_object_col1(key[i]), KeyIdleColor(i)) << i;

    // What the port still held was never heard: the song goes back by it, to the first
    // note at or after what was heard.
    ASSERT_LT(heard, stopped_at);
    EXPECT_GT(test_port.most_queued, 15 * MIXER_BLOCK_SAMPLES);
    const m_event* resume = FirstMEvent();
    while (resume && resume->scaled_start < heard) resume = resume->next;
    ASSERT_NE(resume, nullptr);
    EXPECT_EQ(cur_mixer().cur_event_ptr, resume);
    EXPECT_EQ(cur_mixer().cur_sample_index, resume->scaled_start);
    EXPECT_EQ(cur_settings().back_tracking_flag, 0);
    int replayed = 0;
    for (const m_event* e = resume; e != next_at_stop; e = e->next) replayed++;
    EXPECT_GT(replayed, 0);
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
    // Over both plays every note was passed once, and those not heard at the stop twice.
    EXPECT_EQ(notes_passed, notes + replayed);

    // The end of the song: the position is back at the start and the window idle.
    EXPECT_FALSE(SongPlaying());
    EXPECT_EQ(cur_mixer().cur_sample_index, 0u);
    EXPECT_EQ(cur_mixer().cur_event_ptr, FirstMEvent());
    EXPECT_EQ(cur_output().audio_port, nullptr);
    expect_idle_look();
    EXPECT_STREQ(fl_get_object_label(keyboard_playing_time_on), "00: 00");
}

// The port's queue is kept as a blocking write keeps it, never fuller than it holds and
// topped up to within a block, and the port is given exactly the stream vornu-render's
// pull call gives, block for block, with the raw file the same.
TEST_F(PlayTest, ThePortIsKeptFullWithTheSongsStream) {
    use_test_port(MIXER_BLOCK_SAMPLES / 4);
    cur_settings().output_raw_flag = 1;
    const std::string raw_path = file("out.raw");
    cur_output().raw_output_path = raw_path.c_str();
    long lowest_when_full = AUDIO_PORT_QUEUE_SAMPLES;
    on_poll = [&](int count) {
        // Once full, the queue never falls below a block short of full: the drain of a run
        // is a quarter block, and the driver sends a block as soon as there is room.
        if (count > 200 && SongPlaying() && !MixerPullEnded())
            lowest_when_full = std::min(lowest_when_full, test_port.queued);
    };
    press_play();
    cur_output().raw_output_path = RAW_OUTPUT_PATH;
    EXPECT_EQ(test_port.opens, 1);
    EXPECT_LE(test_port.most_queued, AUDIO_PORT_QUEUE_SAMPLES);
    EXPECT_GT(test_port.most_queued, AUDIO_PORT_QUEUE_SAMPLES - MIXER_BLOCK_SAMPLES);
    EXPECT_GE(lowest_when_full, AUDIO_PORT_QUEUE_SAMPLES - MIXER_BLOCK_SAMPLES - MIXER_BLOCK_SAMPLES / 4);

    // The whole song through the pull call in one go, from the start with fresh notes.
    // Only the first sample may differ: its midpoint starts from the last value played.
    LoadSongFromPath("song.mid");
    std::vector<int16_t> pulled(4 << 20);
    MixerBegin();
    pulled.resize(static_cast<size_t>(MixerRender(pulled.data(), static_cast<long>(pulled.size()))));
    ASSERT_GT(pulled.size(), 1000u * MIXER_BLOCK_SAMPLES);
    auto same_after_first = [&pulled](const std::vector<int16_t>& got) {
        return got.size() == pulled.size() && std::equal(got.begin() + 1, got.end(), pulled.begin() + 1);
    };
    EXPECT_TRUE(same_after_first(test_port.written));
    FILE* raw = std::fopen(raw_path.c_str(), "rb");
    ASSERT_NE(raw, nullptr);
    std::vector<int16_t> in_file(pulled.size() + 1);
    in_file.resize(std::fread(in_file.data(), sizeof(int16_t), in_file.size(), raw));
    std::fclose(raw);
    EXPECT_TRUE(same_after_first(in_file));
}

// With Sync a key lights when the port has played the note's first samples, not when the
// mixer renders it (about two seconds earlier, the queue filling); without Sync at once.
TEST_F(PlayTest, SyncLightsTheKeysWithTheSound) {
    use_test_port(MIXER_BLOCK_SAMPLES / 2);
    // The channel 1 note of beat 8 (its key lights nowhere before it), heard from this
    // stream sample on: two samples a step in mono.
    const m_event* note = FirstMEvent();
    while (note && !(note->channel == 0 && note->scaled_start == 8 * QUARTER)) note = note->next;
    ASSERT_NE(note, nullptr);
    const int lit_key = note->key_index;
    const long long heard_from = 2LL * note->scaled_start;
    for (const int sync : {1, 0}) {
        SCOPED_TRACE(sync ? "Sync" : "no Sync");
        cur_settings().keyboard_sync_flag = sync;
        cur_mixer().cur_sample_index = 0;
        cur_mixer().cur_event_ptr = FirstMEvent();
        long long heard_at_light = -1, pulled_at_light = -1;
        on_poll = [&](int) {
            if (fl_get_object_col1(key[lit_key]) != cur_settings().channel_colors[0]) return;
            heard_at_light = MixerPulledSamples() - test_port.queued;
            pulled_at_light = MixerPulledSamples();
            keyboard_stop_callback(keyboard_stop_button, 0);
        };
        press_play();
        ASSERT_GE(heard_at_light, 0) << "the key never lit";
        if (sync) {
            EXPECT_GE(heard_at_light, heard_from);
            EXPECT_LE(heard_at_light, heard_from + 2 * MIXER_BLOCK_SAMPLES);
        } else {
            EXPECT_LE(pulled_at_light, heard_from + MIXER_BLOCK_SAMPLES);   // with the block that starts it
            EXPECT_LT(heard_at_light, heard_from - 20 * MIXER_BLOCK_SAMPLES);
        }
    }
}

// An interrupt (the SIGINT handler only raises the flag) stops Play's song or the play
// list's as Stop does, once the event loop acts on it after the run: at the position heard,
// the window idle, the list ended.
TEST_F(PlayTest, AnInterruptStopsTheSongAsStopDoes) {
    use_test_port(MIXER_BLOCK_SAMPLES / 2);
    for (const bool from_list : {false, true}) {
        SCOPED_TRACE(from_list ? "play list" : "Play");
        fl_clear_browser(playlist_browser);
        fl_add_browser_line(playlist_browser, "song.mid");
        fl_select_browser_line(playlist_browser, 1);
        unsigned heard = 0;
        poll_count = 0;
        on_poll = [&](int count) {
            if (count != 30) return;
            heard = HeardPosition();
            RequestStop();
        };
        if (from_list) {
            play_playlist_callback(play_playlist, 0);
            run_playback();
        } else {
            press_play();
        }
        EXPECT_EQ(poll_count, 30);
        EXPECT_EQ(stop_flag, 0);
        EXPECT_FALSE(SongPlaying());
        EXPECT_EQ(PlayListRunning(), 0);
        EXPECT_EQ(cur_output().audio_port, nullptr);
        expect_idle_look();
        const m_event* resume = FirstMEvent();
        while (resume && resume->scaled_start < heard) resume = resume->next;
        EXPECT_EQ(cur_mixer().cur_event_ptr, resume);
    }
    fl_clear_browser(playlist_browser);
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
        if (!cur_output().audio_port || !SongPlaying() || clock::now() - started < std::chrono::milliseconds(500)) return;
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
        const int opened_before = opened;
        press_play();
        ASSERT_EQ(opened, opened_before + 1) << cycle;
        EXPECT_EQ(cur_output().audio_port, nullptr);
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
    ASSERT_FALSE(SongPlaying());
    poll_count = notes_passed = 0;
    // Every note was played to its end; Play restores them from their saved state before
    // the song plays.
    press_play_button();
    EXPECT_EQ(cur_mixer().cur_sample_index, 0u);
    EXPECT_EQ(cur_mixer().cur_event_ptr, FirstMEvent());
    EXPECT_EQ(FirstMEvent()->position, 0.0);   // restored, not still at its old end
    run_playback();
    EXPECT_EQ(notes_passed, count_notes());
    expect_idle_look();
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
    EXPECT_EQ(notes_passed, count_notes());
    EXPECT_EQ(cur_mixer().num_events_in_array, 0);
    expect_idle_look();
}

TEST_F(PlayTest, LoadDuringPlaybackStopsFirstThenLoads) {
    ASSERT_TRUE(test::write_file(file("short.mid"), two_note_song(3)));
    bool playing_when_asked = true;
    fl_set_file_responder([](const char*, const char*, const char*, const char*) -> const char* {
        selector_calls++;
        return SongPlaying() || cur_mixer().mixer_playing_flag ? nullptr : "short.mid";
    });
    on_poll = [&](int count) {
        if (count == 10) {
            keyboard_load_callback(keyboard_load_button, 0);
            playing_when_asked = selector_calls != 1 || count_notes() != 2;
        }
    };
    press_play();
    // The song stopped first, then the selector opened and the song loaded.
    EXPECT_EQ(poll_count, 10);
    EXPECT_FALSE(playing_when_asked);
    EXPECT_EQ(selector_calls, 1);
    EXPECT_EQ(count_notes(), 2);
    EXPECT_FALSE(SongPlaying());
    EXPECT_EQ(cur_mixer().cur_event_ptr, FirstMEvent());
    EXPECT_EQ(cur_mixer().cur_sample_index, 0u);
    expect_idle_look();
}

TEST_F(PlayTest, PlayIsRefusedWhileALoadWaitsInItsSelector) {
    selector_answer.clear();
    fl_set_file_responder([](const char*, const char*, const char*, const char*) -> const char* {
        // The user presses Play while choosing a file.
        fl_set_button(keyboard_play_button, 1);
        keyboard_play_callback(keyboard_play_button, 0);
        return nullptr;
    });
    keyboard_load_callback(keyboard_load_button, 0);
    EXPECT_FALSE(SongPlaying());
    EXPECT_EQ(cur_mixer().mixer_playing_flag, 0);
    EXPECT_EQ(fl_get_button(keyboard_play_button), 0);
    EXPECT_EQ(song_load_running_flag, 0);
    EXPECT_EQ(fl_form_is_frozen(vornu_keyboard_form), 0);
}

TEST_F(PlayTest, PlayDuringAPlayListSongIsRefused) {
    on_poll = [&](int count) {
        if (count == 5) press_play_button();   // a second song over the same list would start here
    };
    StartSong(playing_kind::play_list);   // a song of the play list, without the list's Play steps
    run_playback();
    EXPECT_EQ(notes_passed, count_notes());
    EXPECT_FALSE(SongPlaying());
    EXPECT_EQ(fl_get_button(keyboard_play_button), 0);
    EXPECT_EQ(cur_settings().back_tracking_flag, 0);   // Play's steps did not run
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
    EXPECT_FALSE(SongPlaying());
    EXPECT_EQ(cur_output().audio_port, nullptr);
}

}  // namespace
}  // namespace vornu::controls_test
