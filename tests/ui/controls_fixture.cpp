// Shared ground of the main-window control tests (controls_fixture.h).
#include "controls_fixture.h"
#include "forms_fixture.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include "support/fresh_engine.h"

namespace vornu::controls_test {

Fatal fatal_seen;
std::function<void(int)> on_poll;
int poll_count = 0;
int note_poll_count = 0;
std::vector<std::string> messages_shown;
std::string selector_answer;
std::string selector_message, selector_pattern;
int selector_calls = 0;

namespace {

void record_fatal(const char* a, const char* b, const char* c) {
    fatal_seen.calls++;
    fatal_seen.lines = std::string(a) + "|" + b + "|" + c;
}

m_event* next_at_last_poll = nullptr;

void test_poll() {
    poll_count++;
    if (cur_mixer().cur_event_ptr && cur_mixer().cur_event_ptr != next_at_last_poll) note_poll_count++;
    next_at_last_poll = cur_mixer().cur_event_ptr;
    if (on_poll) on_poll(poll_count);
}

const char* answer_selector(const char* message, const char*, const char* pattern, const char*) {
    selector_calls++;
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
    ForgetDeferredLoad();
    ClearStop();
    song_load_running_flag = 0;
    cur_mixer().mixer_port_flag = 0;   // no device; the end of a song does not wait for one
    cur_mixer().mixer_pace_flag = 0;   // as fast as the machine allows
    cur_settings().output_raw_flag = 0;
    SetUpNoSongLook();

    InstallWindowHooks();
    InstallAudioPort();   // the Stereo button reopens the port at once
    cur_hooks().fatal = record_fatal;
    cur_hooks().check_forms = test_poll;
    fatal_seen = Fatal{};
    on_poll = nullptr;
    poll_count = note_poll_count = 0;
    next_at_last_poll = nullptr;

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
    cur_hooks().check_forms = [] {};
    ClearStop();
    CloseAudio();
    CloseRawOutput();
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

void ControlsTest::press_play() {
    fl_set_button(keyboard_play_button, 1);   // the click pushes it
    keyboard_play_callback(keyboard_play_button, 0);
}

}  // namespace vornu::controls_test
