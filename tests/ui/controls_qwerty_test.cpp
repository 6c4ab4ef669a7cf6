// The "qwerty" button and the letter rows: the mode runs on the event loop's timer, so each
// test presses the button and runs the loop as the player's loop runs it, with timed steps
// as the user's clicks and keys would arrive.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "controls_fixture.h"
#include "synth/qwerty.h"
#include "ui/qwerty_controls.h"
#include "support/fresh_engine.h"

namespace vornu::controls_test {
namespace {

std::vector<std::function<void()>> steps;
size_t next_step = 0;
bool forced_off = false;
bool loop_done = false;

// Runs the steps 200 ms apart, long enough for the mode's timer to run between two steps;
// a mode still running a second after the last one is switched off (and the test fails),
// so that a test that fails to end it does not hang.
intptr_t generation = 0;   // timers of an earlier test that are still due do nothing

void run_step(void* data) {
    if (reinterpret_cast<intptr_t>(data) != generation) return;
    if (next_step < steps.size()) {
        steps[next_step++]();
        fl_add_timeout(next_step < steps.size() ? 0.2 : 1.0, run_step, data);
    } else if (next_step == steps.size()) {
        next_step++;
        if (qwerty_mode_running_flag) {
            forced_off = true;
            EndQwertyMode();
        }
        loop_done = true;
    }
}

// The event loop while the steps run, as RunEventLoop runs it.
void run_loop_through_steps() {
    loop_done = false;
    for (int waits = 0; !loop_done && waits < 2000; waits++) {
        fl_wait_forms(0.05);
        AfterEachWait();
    }
    EXPECT_TRUE(loop_done) << "the steps did not finish";
}

// A real key on the main window (the pointer over it gives it the keys).
void key_on_window(const std::string& action) {
    const std::string cmd = "xdotool mousemove --window " + std::to_string(fl_get_form_window(vornu_keyboard_form)) +
                            " 400 60 " + action + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

int shown_section() {
    int shown = -1, count = 0;
    for (int s = 0; s < 4; s++) {
        EXPECT_EQ(visible(qwerty_synth_white_letters[s]), visible(qwerty_synth_black_letters[s]));
        if (visible(qwerty_synth_white_letters[s])) {
            shown = s;
            count++;
        }
    }
    return count > 1 ? -2 : shown;
}

class QwertyControlsTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        test::renew(cur_qwerty());
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("GUS_ENVIRONMENT", dir_.path().c_str(), 1);
        steps.clear();
        next_step = 0;
        fl_show_form(vornu_keyboard_form, FORM_PLACE_POSITION, FORM_FULLBORDER, "Vornu");
    }
    void TearDown() override {
        fl_hide_form(vornu_keyboard_form);
        steps.clear();
        unsetenv("GUS_ENVIRONMENT");
        CloseQWERTYAudio();
        cur_settings().qwerty_play_flag = 0;
        test::renew(cur_qwerty());
        ControlsTest::TearDown();
    }
    // Presses "qwerty", then runs the event loop with the steps to take while the mode
    // runs.
    static void press_qwerty(std::vector<std::function<void()>> during) {
        steps = std::move(during);
        next_step = 0;
        forced_off = false;
        fl_add_timeout(0.05, run_step, reinterpret_cast<void*>(++generation));
        fl_set_button(qwerty_button, 1);   // the click pushes it
        qwerty_callback(qwerty_button, 0);
        // The press returns at once, the mode running.
        EXPECT_EQ(qwerty_mode_running_flag, 1);
        run_loop_through_steps();
    }
    static void expect_mode_off() {
        EXPECT_EQ(cur_settings().qwerty_play_flag, 0);
        EXPECT_EQ(qwerty_mode_running_flag, 0);
        EXPECT_EQ(cur_output().qwerty_audio_port, nullptr);
        EXPECT_EQ(shown_section(), -1);
        EXPECT_EQ(fl_get_button(qwerty_button), 0);
    }
};

TEST_F(QwertyControlsTest, TheRowsChooseTheSectionAndTheSecondPressEndsTheMode) {
    int section_at_start = -1, slot_key = -1, section_after_click = -1;
    bool port_open = false, pressed = false;
    testing::internal::CaptureStdout();
    press_qwerty({
        [&] {
            section_at_start = shown_section();
            port_open = cur_output().qwerty_audio_port != nullptr;
            pressed = fl_get_button(qwerty_button) == 1;
            key_on_window("keydown q");
        },
        [&] {
            slot_key = cur_qwerty().qwerty_slots[0];
            key_on_window("keyup q");
            black_key_letters_button_callback(black_key_letters_button[2], 2);
        },
        [&] {
            section_after_click = shown_section();
            fl_set_button(qwerty_button, 0);   // the second click releases it
            qwerty_callback(qwerty_button, 0);
        },
    });
    const std::string lines = testing::internal::GetCapturedStdout();

    EXPECT_FALSE(forced_off) << "the second press ended the mode";
    EXPECT_EQ(section_at_start, 1);
    EXPECT_TRUE(port_open);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(slot_key, 10);
    EXPECT_EQ(section_after_click, 2);
    EXPECT_EQ(cur_settings().current_qwerty_play_section, 2);
    EXPECT_EQ(lines, "key=10, data=1\nkey=10, data=0\n");
    expect_mode_off();
    EXPECT_EQ(fl_qpeek(), 0);

    // With the mode off, the rows' buttons choose nothing.
    white_key_letters_button_callback(white_key_letters_button[0], 0);
    EXPECT_EQ(cur_settings().current_qwerty_play_section, 2);
    EXPECT_EQ(shown_section(), -1);
}

// An interrupt (its handler sets the flag and wakes the loop) ends the mode as the loop
// acts on it.
TEST_F(QwertyControlsTest, AnInterruptEndsTheModeAndClosesItsPort) {
    bool running_before = false;
    press_qwerty({[&] {
        running_before = qwerty_mode_running_flag && cur_output().qwerty_audio_port;
        RequestStop();
    }});
    EXPECT_TRUE(running_before);
    EXPECT_FALSE(forced_off);
    expect_mode_off();
    EXPECT_EQ(stop_flag, 0);
}

// Playing or loading a song while the mode runs ends the mode first; the control's action
// follows at once, with the mode's port closed.
TEST_F(QwertyControlsTest, PlayOrLoadWhileTheModeRunsEndsItFirst) {
    struct control {
        const char* name;
        bool play;
    };
    for (const control c : {control{"Play", true}, control{"Load mid", false}}) {
        SCOPED_TRACE(c.name);
        if (c.play) load_through_button("song.mid");
        selector_calls = 0;
        int mode_on_after = -1, playing = -1, port_open = -1;
        press_qwerty({[&] {
            if (c.play)
                press_play_button();
            else
                load_through_button("song.mid");
            mode_on_after = qwerty_mode_running_flag;
            playing = SongPlaying();
            port_open = cur_output().qwerty_audio_port != nullptr;
            if (c.play) keyboard_stop_callback(keyboard_stop_button, 0);
        }});
        EXPECT_FALSE(forced_off);
        EXPECT_EQ(mode_on_after, 0);
        EXPECT_EQ(port_open, 0);
        expect_mode_off();
        if (c.play) {
            EXPECT_EQ(playing, 1) << "the song played";
        } else {
            EXPECT_EQ(playing, 0);
            EXPECT_EQ(selector_calls, 1);
            EXPECT_EQ(count_notes(), SONG_NOTES + SONG_NOTES / 4 + SONG_NOTES / 2);
        }
    }
}

TEST_F(QwertyControlsTest, QwertyWhileASongPlaysStopsTheSongFirst) {
    load_through_button("song.mid");
    on_poll = [](int n) {
        if (n == 3) qwerty_callback(qwerty_button, 0);
    };
    press_play();   // the song plays until the press stops it
    on_poll = nullptr;
    EXPECT_EQ(poll_count, 3);
    EXPECT_FALSE(SongPlaying());
    EXPECT_EQ(cur_output().audio_port, nullptr);
    EXPECT_EQ(qwerty_mode_running_flag, 1);

    int running = 0;
    steps = {[&] { running = qwerty_mode_running_flag && cur_output().qwerty_audio_port && !cur_mixer().mixer_playing_flag; },
             [] { qwerty_callback(qwerty_button, 0); }};
    next_step = 0;
    forced_off = false;
    fl_add_timeout(0.05, run_step, reinterpret_cast<void*>(++generation));
    run_loop_through_steps();
    EXPECT_EQ(running, 1);
    EXPECT_FALSE(forced_off);
    expect_mode_off();
}

}  // namespace
}  // namespace vornu::controls_test
