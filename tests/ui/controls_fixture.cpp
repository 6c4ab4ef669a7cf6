// Shared ground of the main-window control tests (controls_fixture.h).
#include "controls_fixture.h"
#include "forms_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>
#include "support/fresh_engine.h"

namespace vornu::controls_test {

Fatal fatal_seen;
std::function<void(int)> on_poll;
int poll_count = 0;
int notes_passed = 0;
int loads_while_playing = 0;
TestPort test_port;
std::vector<std::string> messages_shown;
std::string selector_answer;
std::string selector_message, selector_pattern;
int selector_calls = 0;

namespace {

void record_fatal(const char* a, const char* b, const char* c) {
    fatal_seen.calls++;
    fatal_seen.lines = std::string(a) + "|" + b + "|" + c;
}

// The song position as the last run of the driver (or the test after it) left it.
m_event* list_at_last_run = nullptr;   // the song's first note: another song is another list
m_event* next_at_last_run = nullptr;

void note_position() {
    list_at_last_run = FirstMEvent();
    next_at_last_run = cur_mixer().cur_event_ptr;
}

// Index of a note in the list (the count of notes for null, after the last), -1 if absent.
int index_of(const m_event* wanted, int* count) {
    int i = 0, found = -1;
    for (const m_event* e = FirstMEvent(); e; e = e->next, i++)
        if (e == wanted) found = i;
    *count = i;
    return wanted ? found : i;
}

// The notes the last run passed: forward from where the run before left the position,
// or to the end of the song when the song ended and went back to its start.
void count_notes_passed() {
    if (FirstMEvent() != list_at_last_run) return;   // the play list loaded its next song
    int count = 0;
    const int before = index_of(next_at_last_run, &count);
    const int after = index_of(cur_mixer().cur_event_ptr, &count);
    if (before < 0 || after < 0) return;
    notes_passed += after >= before ? after - before : count - before;
}

void after_run() {
    poll_count++;
    count_notes_passed();
    if (test_port.channels) {
        test_port.queued -= std::min(test_port.queued, test_port.drain_per_run);
    }
    if (on_poll) on_poll(poll_count);
    note_position();
}

void (*window_load_starts)() = nullptr;
void watched_load_starts() {
    if (SongPlaying() || cur_mixer().mixer_playing_flag) loads_while_playing++;
    window_load_starts();
}

// The test's port: one object stands for it; the player never looks inside.
AudioPort* open_test_port() {
    test_port.channels = cur_settings().keyboard_stereo_flag ? 2 : 1;
    test_port.queued = 0;
    test_port.opens++;
    return reinterpret_cast<AudioPort*>(&test_port);
}
void close_test_port(AudioPort*) { test_port.channels = 0; }
long test_port_filled(AudioPort*) { return test_port.queued; }
void write_test_port(AudioPort*, const int16_t* samples, long count) {
    if (test_port.queued + count > AUDIO_PORT_QUEUE_SAMPLES) test_port.overfilled = true;
    test_port.queued += count;
    test_port.most_queued = std::max(test_port.most_queued, test_port.queued);
    test_port.written.insert(test_port.written.end(), samples, samples + count);
}
int test_port_channels(AudioPort*) { return test_port.channels; }
bool test_port_in_use = false;

const double default_slice_seconds = playback_slice_seconds;
const double default_end_wait_seconds = playback_end_wait_seconds;

const char* answer_selector(const char* message, const char*, const char* pattern, const char*) {
    selector_calls++;
    if (SongPlaying() || cur_mixer().mixer_playing_flag) loads_while_playing++;
    selector_message = message;
    selector_pattern = pattern;
    return selector_answer.empty() ? nullptr : selector_answer.c_str();
}

void record_message(const char* a, const char* b, const char* c, const char* d) {
    messages_shown.push_back(std::string(a) + "|" + b + "|" + c + "|" + d);
}

void build_forms_once() { build_dialogs_once(); }

}  // namespace

test::bytes standard_song(int notes) {
    using test::MidiTrack;
    // Events are given at absolute ticks; each track keeps its own clock.
    struct clock {
        uint32_t now = 0;
        uint32_t at(uint32_t tick) {
            uint32_t delta = tick - now;
            now = tick;
            return delta;
        }
    };
    const uint32_t beat = 480;

    MidiTrack melody;
    clock m;
    melody.tempo(0, 500000).program(0, 0, 0);
    for (int k = 0; k < notes; k++) {
        const int note = 60 + k % 12;
        melody.note_on(m.at(k * beat), 0, note, 100).note_off(m.at(k * beat + beat / 2), 0, note);
    }

    MidiTrack other;
    clock o;
    other.program(0, 2, 0);
    for (int b = 0; b < notes; b++) {
        if (b == 5 || b == 30) other.pitch_bend(o.at(b * beat), 2, 0, b == 5 ? 80 : 48);
        if (b % 4 == 0) other.note_on(o.at(b * beat), 2, 72, 90).note_off(o.at(b * beat + beat / 4), 2, 72);
    }

    MidiTrack drums;
    clock d;
    for (int b = 0; b < notes; b += 2)
        drums.note_on(d.at(b * beat), 9, 36, 100).note_off(d.at(b * beat + beat / 2), 9, 36);
    return test::MidiFile{480, {melody, other, drums}}.build();
}

test::bytes two_note_song(double seconds) {
    test::MidiTrack t;
    t.tempo(0, 500000).program(0, 0, 0);
    const uint32_t ticks = static_cast<uint32_t>(seconds * 960);
    t.note_on(0, 0, 60, 100).note_off(240, 0, 60).note_on(ticks - 240, 0, 62, 100).note_off(240, 0, 62);
    return test::MidiFile{480, {t}}.build();
}

int count_notes() {
    int n = 0;
    for (m_event* e = FirstMEvent(); e; e = e->next) n++;
    return n;
}

int visible(FL_OBJECT* o) { return fl_object_is_visible(o); }
int active(FL_OBJECT* o) { return fl_object_is_active(o); }

void ControlsTest::SetUp() {
    build_forms_once();
    if (HasFatalFailure()) return;
    char cwd[PATH_MAX];
    previous_dir_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);

    test::renew(cur_settings());
    reset_dialogs();
    test::renew_song();
    test::renew_bank();
    test::renew(cur_mixer());
    ClearStop();
    song_load_running_flag = 0;
    cur_mixer().mixer_port_flag = 0;   // no device unless a test opens one
    cur_mixer().mixer_pace_flag = 0;   // as fast as the machine allows
    cur_settings().output_raw_flag = 0;
    playback_slice_seconds = 0.0;      // one block a run of the driver
    playback_end_wait_seconds = 0.0;   // a song ends with its last block
    SetUpNoSongLook();

    InstallWindowHooks();
    InstallAudioPort();   // the Stereo button reopens the port at once
    test_port = TestPort{};
    test_port_in_use = false;
    cur_hooks().fatal = record_fatal;
    watch_loads();
    fatal_seen = Fatal{};
    on_poll = nullptr;
    poll_count = notes_passed = loads_while_playing = 0;
    note_position();

    // One patch for every program: a long ramp, so that voices overlap.
    test::pat_file pat;
    pat.waves.push_back(test::pat_wave::ramp(60000));
    pat.waves.back().root_frequency = test::note_frequency(60);
    ASSERT_TRUE(test::write_pat(PatchPath(dir_.path().c_str(), cur_bank().gus_stuff[0]), pat));
    ASSERT_TRUE(test::write_file(file("song.mid"), standard_song()));

    // The selector starts in the play directory and is answered by the test.
    fl_set_file_responder(answer_selector);
    fl_set_message_responder(record_message);
    messages_shown.clear();
    selector_answer.clear();
    fl_show_file_selector("", dir_.path().c_str(), "*", "");
    selector_calls = 0;
}

void ControlsTest::TearDown() {
    // The selector starts where it did before (the working directory, any file).
    selector_answer.clear();
    fl_show_file_selector("", ".", "*", "");
    fl_set_file_responder(nullptr);
    fl_set_message_responder(nullptr);
    on_poll = nullptr;
    EXPECT_EQ(loads_while_playing, 0) << "a song was loaded while one played";
    EXPECT_FALSE(test_port.overfilled) << "the player wrote more than the port's queue holds";
    StopSong();
    EndPlayList();
    ClearStop();
    CloseAudio();
    CloseRawOutput();
    InstallAudioPort();
    playback_slice_seconds = default_slice_seconds;
    playback_end_wait_seconds = default_end_wait_seconds;
    help_mode_flag = 0;
    for (FL_FORM* f : {tempo_adjust_form, loading_file_form, channel_map_form, current_help_form})
        if (f) fl_hide_form(f);
    test::renew_song();
    test::renew(cur_mixer());
    test::renew_bank();
    test::renew(cur_settings());
    if (!previous_dir_.empty() && chdir(previous_dir_.c_str()) != 0) {
    }
}

void ControlsTest::load_through_button(const std::string& name) {
    selector_answer = name;
    keyboard_load_callback(keyboard_load_button, 0);
}

void ControlsTest::press_play_button() {
    fl_set_button(keyboard_play_button, 1);   // the click pushes it
    keyboard_play_callback(keyboard_play_button, 0);
    note_position();
}

void ControlsTest::press_play() {
    press_play_button();
    run_playback();
}

void ControlsTest::run_playback() {
    note_position();
    // A song that never ends (its voices never leave) fails here instead of hanging.
    for (long runs = 0; SongPlaying(); runs++) {
        ASSERT_LT(runs, 200000) << "the song does not end";
        const double wait = PlaybackTick();
        after_run();
        AfterEachWait();   // as the event loop does after every wake-up
        // A real port plays in real time: wait as the timer would.
        if (wait > 0.0 && cur_output().audio_port && !test_port_in_use)
            std::this_thread::sleep_for(std::chrono::duration<double>(std::min(wait, 0.01)));
    }
}

void ControlsTest::use_test_port(long drain_per_run) {
    cur_output().port.open_audio_port = open_test_port;
    cur_output().port.close_audio_port = close_test_port;
    cur_output().port.audio_port_filled = test_port_filled;
    cur_output().port.write_audio_port = write_test_port;
    cur_output().port.audio_port_channels = test_port_channels;
    test_port.drain_per_run = drain_per_run;
    test_port_in_use = true;
    cur_mixer().mixer_port_flag = 1;
}

void ControlsTest::watch_loads() {
    window_load_starts = cur_hooks().song_load_starts;
    cur_hooks().song_load_starts = watched_load_starts;
}

}  // namespace vornu::controls_test
