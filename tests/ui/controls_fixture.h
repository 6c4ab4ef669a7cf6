// Shared ground of the main-window control tests: the forms built once on the display, the
// window's hooks with a recording fatal hook, the playback driver run by the test one
// block at a time, a port of the test's own, a play directory with one patch, and songs
// written in code.
//
// The standard song (song_path): 100 notes on channel 1, one per quarter note at 120 bpm
// (so note k starts at step k * QUARTER at 44100 Hz), a note on channel 3 every fourth
// beat with pitch-wheel messages at beats 5 and 30, and drum notes on channel 10.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/settings.h"
#include "core/stop.h"
#include "instruments/instruments.h"
#include "player/player.h"
#include "player/transport.h"
#include "port/audio.h"
#include "song/event_list.h"
#include "song/tables.h"
#include "support/midi_writer.h"
#include "support/pat_writer.h"
#include "synth/audio_out.h"
#include "synth/mixer.h"
#include "ui/create_forms.h"
#include "ui/dialogs.h"
#include "ui/event_loop.h"
#include "ui/forms.h"
#include "ui/load_song.h"
#include "ui/main_controls.h"
#include "ui/main_window.h"
#include "ui/playback.h"
#include "ui/ui_hooks.h"

namespace vornu::controls_test {

constexpr unsigned R = 44100;            // steps of two seconds at 44100 Hz
constexpr unsigned QUARTER = R / 4;      // one quarter note at 120 bpm, in steps
constexpr int SONG_NOTES = 100;          // channel 1 notes of the standard song

struct Fatal {
    int calls = 0;
    std::string lines;
};
extern Fatal fatal_seen;
// Called after every run of the playback driver (one block a run, as the event loop's
// timer runs it), where the window's callbacks run while a song plays; count is the
// number of runs so far in this test.
extern std::function<void(int count)> on_poll;
extern int poll_count;
// The notes the driver's runs moved the song position past: each note started (or
// skipped on a muted channel) once; notes played again after a stop's step back count
// again. Moves made by the test's own actions in on_poll (a stop, a seek) do not count.
extern int notes_passed;
// Loads and file selectors that started while a song played (TearDown expects none).
extern int loads_while_playing;

// A port of the test's own, opened by the player as it opens a device: it plays
// `drain_per_run` samples after every run of the driver, and records what it was given.
struct TestPort {
    long queued = 0;          // samples waiting to be played
    long most_queued = 0;
    long drain_per_run = 0;
    int channels = 0;         // as opened; 0 while closed
    int opens = 0;
    bool overfilled = false;  // a write that a real port would have made wait
    std::vector<int16_t> written;
};
extern TestPort test_port;

// A song: channel 1 notes every quarter from beat 0 (count notes); channel 3 every fourth
// beat with pitch wheels at beats 5 and 30; channel 10 drums every second beat.
test::bytes standard_song(int notes = SONG_NOTES);
// Two channel 1 notes, at 0 and at `seconds` (a whole number of half seconds).
test::bytes two_note_song(double seconds);

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads a song file of the play directory through Load mid (the selector answered).
    void load_through_button(const std::string& name);
    std::string file(const std::string& name) const { return dir_.file(name); }

    // Presses Play as the button would and runs the song until it stops or ends.
    void press_play();
    // Presses Play as the button would; the song then waits for the driver.
    void press_play_button();
    // Runs the playback driver, calling on_poll after every run, until nothing plays.
    // Without the test's port the song renders flat out; with a real port open the runs
    // wait as the timer would.
    static void run_playback();
    // The player's port is the test's own from now on (mixer_port_flag on).
    static void use_test_port(long drain_per_run);
    // Counts the loads that start while a song plays, around the window's load hooks
    // (again after InstallWindowHooks).
    static void watch_loads();

    test::scoped_temp_dir dir_;
    std::string previous_dir_;
};

// Every message box the window showed in this test, as "line1|line2|line3|line4" (the
// boxes are answered at once; none waits for a person).
extern std::vector<std::string> messages_shown;

// Names of the files the answered file selector returns, and what it was asked.
extern std::string selector_answer;
extern std::string selector_message, selector_pattern;
extern int selector_calls;

int count_notes();
int visible(FL_OBJECT* o);
int active(FL_OBJECT* o);

}  // namespace vornu::controls_test
