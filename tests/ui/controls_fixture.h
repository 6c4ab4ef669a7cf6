// Shared ground of the main-window control tests: the forms built once on the display, the
// window's hooks with a recording fatal hook and a test poll, a play directory with one
// patch, and songs written in code.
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
// Called by the mixer's poll (after every started note that has a successor and after
// every block); count is the number of polls so far in this test.
extern std::function<void(int count)> on_poll;
extern int poll_count;
// The polls that followed a started note: there is a next note to start, and it moved
// since the poll before (after the last note only blocks poll).
extern int note_poll_count;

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
