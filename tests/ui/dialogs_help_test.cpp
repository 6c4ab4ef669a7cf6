// Help mode across the dialogs' controls, the Help and Done buttons, and the info, about
// and sound windows' show/hide.
#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"
#include "synth/effects.h"
#include "ui/create_forms.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/forms.h"
#include "forms_fixture.h"
#include "support/fresh_engine.h"

namespace vornu {
namespace {

// Hides the listed help forms so that one left up by an earlier case or test cannot make a later
// fl_form_is_visible check pass; both SetUp and TearDown call it.
void hide_all_help_forms() {
    for (FL_FORM* f :
         {help_auto_pan_form, help_spatialize_form, help_reverb_form, help_ch10_drums_form,
          help_percussion_map_form, help_map_form, help_load_cfg_form, help_max_polyphony_form,
          help_track_form, help_sync_form, help_filter_form, help_stereo_form, help_on_form,
          help_info_form, help_tempo_form, help_transpose_form, help_sample_rate_form,
          help_set_time_form, help_trace_form, help_load_form})
        fl_hide_form(f);
}

// Each test starts from renewed settings, reset dialogs and no help form shown, so one test's help
// mode, flags or open windows never carry into the next.
class HelpModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs first because the reset and the hiding below act on forms that only exist once they
        // are built.
        build_dialogs_once();
        test::renew(cur_settings());
        reset_dialogs();
        hide_all_help_forms();
    }
    void TearDown() override {
        // Besides the help forms, hides the dialogs the tests open, so a later test's visibility
        // checks start from closed windows.
        hide_all_help_forms();
        for (FL_FORM* f : {sound_form, transpose_form, sample_rate_form, info_form,
                           register_form, general_midi_select_form, channel_map_form})
            fl_hide_form(f);
        reset_dialogs();
        test::renew(cur_settings());
    }
};

// A switch with a help form: what help mode shows, whether the button is released, and
// the setting that must not change in help mode but must change outside it.
struct SwitchCase {
    const char* name;
    FL_OBJECT* button;
    FL_FORM* help_form;   // null: no help form, the switch acts in help mode too
    // Points into cur_settings(); the test reads it before and after each click to tell whether
    // the callback acted.
    int* value;
    bool released;        // push/light buttons are released; a radio button stays pressed
};

TEST_F(HelpModeTest, SwitchesShowTheirHelpInsteadOfActing) {
    // The Lock and Percussion cases point at index 4 of the per-channel flag arrays, so the
    // callbacks must be working on channel 4 for those values to move.
    current_map_channel = 4;
    const SwitchCase cases[] = {
        {"Reverb", master_reverb_button, help_reverb_form, &cur_settings().master_reverb_flag, true},
        {"Spatialize", spatialize_toggle_button, help_spatialize_form, &cur_settings().spatialize_flag, true},
        {"Ch10 Drums", ch10_drums_button, help_ch10_drums_form, &cur_settings().ch10_drums_flag, true},
        {"Lock", lock_pan_button, help_auto_pan_form, &cur_settings().lock_pan_flags[4], true},
        {"Percussion", channel_percussion_button, help_percussion_map_form,
         &cur_settings().percussion_flags[4], true},
        {"16K", sample_rate_button[3], help_sample_rate_form, &cur_settings().sample_rate, false},
        {"Humanize", humanize_toggle_button, nullptr, &cur_settings().humanize_flag, false},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = *c.value;
        // Cleared so that the later check on current_help_form proves this click set it, not an
        // earlier case.
        current_help_form = nullptr;
        help_mode_flag = 1;
        fl_set_button(c.button, 1);   // the click has pressed it already
        fl_call_object_callback(c.button);
        if (c.help_form) {
            EXPECT_EQ(*c.value, before);
            EXPECT_TRUE(fl_form_is_visible(c.help_form));
            EXPECT_STREQ(fl_get_form_title(c.help_form), "HELP");
            EXPECT_EQ(current_help_form, c.help_form);
            EXPECT_EQ(fl_get_button(c.button), c.released ? 0 : 1);
            EXPECT_EQ(help_mode_flag, 1) << "help mode stays on after a help form";
        } else {
            EXPECT_NE(*c.value, before);
            EXPECT_EQ(current_help_form, nullptr);
        }
        // Closes the help form before the plain click, so the visibility check afterwards shows
        // the click outside help mode did not open it again.
        fl_hide_form(c.help_form);

        // Out of help mode the same click acts.
        help_mode_flag = 0;
        // Read again here because Humanize has no help form and already changed on the help-mode
        // click.
        const int now = *c.value;
        fl_set_button(c.button, 1);
        fl_call_object_callback(c.button);
        EXPECT_NE(*c.value, now);
        if (c.help_form) {
            EXPECT_FALSE(fl_form_is_visible(c.help_form));
        }
    }
    // The 16K case is sample_rate_button[3], and its plain click leaves the rate at 16000.
    EXPECT_EQ(cur_settings().sample_rate, 16000);
}

// Buttons that open a dialog open the help form instead in help mode.
TEST_F(HelpModeTest, DialogButtonsShowHelpInsteadOfTheirDialog) {
    struct Case {
        const char* name;
        FL_CALLBACKPTR callback;
        // Passed as the callback's long argument; only the Map case uses it, giving 3.
        long arg;
        FL_FORM* help_form;
        FL_FORM* dialog;
        const char* dialog_title;
    };
    const Case cases[] = {
        {"Transpose...", keyboard_transpose_callback, 0, help_transpose_form, transpose_form,
         "Transpose"},
        {"Sample Rate...", keyboard_sample_rate_callback, 0, help_sample_rate_form,
         sample_rate_form, "Sample Rate"},
        {"Info", keyboard_info_callback, 0, help_info_form, info_form, "Midi Info"},
        {"Map 3", keyboard_map_callback, 3, help_map_form, channel_map_form, "Map Channels"},
        {"Load cfg", keyboard_load_cfg_callback, 0, help_load_cfg_form, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        help_mode_flag = 1;
        // Called directly with no object, as the buttons' own callbacks would be, with help mode
        // on.
        c.callback(nullptr, c.arg);
        EXPECT_EQ(current_help_form, c.help_form);
        EXPECT_TRUE(fl_form_is_visible(c.help_form));
        if (c.dialog) {
            EXPECT_FALSE(fl_form_is_visible(c.dialog));
        }
        fl_hide_form(c.help_form);

        // Load cfg has no dialog in the table, so only its help side is checked.
        if (!c.dialog)
            continue;
        help_mode_flag = 0;
        c.callback(nullptr, c.arg);
        EXPECT_TRUE(fl_form_is_visible(c.dialog));
        EXPECT_STREQ(fl_get_form_title(c.dialog), c.dialog_title);
        EXPECT_FALSE(fl_form_is_visible(c.help_form));
        fl_hide_form(c.dialog);
    }
    EXPECT_EQ(channel_map_shown_flag, 1) << "the Map button outside help mode opened the map";
    // The Map case passed 3 and the channel read back is 2, so the argument and
    // current_map_channel differ by one.
    EXPECT_EQ(current_map_channel, 2);
}

TEST_F(HelpModeTest, HelpButtonFlipsTheModeAndAShownHelpFormIsNotShownAgain) {
    // The Help button flips help_mode_flag, from 0 to 1 here and back to 0 at its second call
    // below.
    keyboard_help_callback(nullptr, 0);
    EXPECT_EQ(help_mode_flag, 1);

    fl_call_object_callback(master_reverb_button);
    ASSERT_TRUE(fl_form_is_visible(help_reverb_form));
    // The window id is kept so the second look-up can be shown to reuse the same window instead of
    // making a new one.
    const unsigned long window = fl_get_form_window(help_reverb_form);
    EXPECT_NE(window, 0u);
    // A second look-up of the same control leaves the same window up, not a new one.
    fl_call_object_callback(master_reverb_button);
    EXPECT_TRUE(fl_form_is_visible(help_reverb_form));
    EXPECT_EQ(fl_get_form_window(help_reverb_form), window);

    // Several help forms may be open; Done without a button closes the latest.
    fl_call_object_callback(spatialize_toggle_button);
    EXPECT_EQ(current_help_form, help_spatialize_form);
    // With no button given, Done closes current_help_form, here the spatialize form; the reverb
    // form opened earlier stays up.
    done_help_button_callback(nullptr, 0);
    EXPECT_FALSE(fl_form_is_visible(help_spatialize_form));
    EXPECT_TRUE(fl_form_is_visible(help_reverb_form));

    keyboard_help_callback(nullptr, 0);
    EXPECT_EQ(help_mode_flag, 0);
    // With help mode off again, the same Reverb click now changes the flag.
    const int reverb = cur_settings().master_reverb_flag;
    fl_call_object_callback(master_reverb_button);
    EXPECT_NE(cur_settings().master_reverb_flag, reverb);
}

TEST_F(HelpModeTest, InfoAboutAndSoundWindows) {
    keyboard_info_callback(nullptr, 0);
    EXPECT_TRUE(fl_form_is_visible(info_form));
    EXPECT_EQ(fl_get_browser_maxline(info_browser), 0) << "no song read: an empty list";
    done_info_button_callback(done_info_button, 0);
    EXPECT_FALSE(fl_form_is_visible(info_form));

    register_callback(nullptr, 0);
    EXPECT_TRUE(fl_form_is_visible(register_form));
    EXPECT_STREQ(fl_get_form_title(register_form), "Register");
    done_register_callback(done_register_button, 0);
    EXPECT_FALSE(fl_form_is_visible(register_form));

    // Sound brings only the Reverb button in line with its flag.
    cur_settings().master_reverb_flag = 1;
    fl_set_button(master_reverb_button, 0);
    fl_set_button(spatialize_toggle_button, 0);
    cur_settings().spatialize_flag = 1;
    sound_callback(nullptr, 0);
    EXPECT_TRUE(fl_form_is_visible(sound_form));
    EXPECT_STREQ(fl_get_form_title(sound_form), "Sound");
    EXPECT_EQ(fl_get_button(master_reverb_button), 1);
    EXPECT_EQ(fl_get_button(spatialize_toggle_button), 0);
    done_sound_callback(done_sound, 0);
    EXPECT_FALSE(fl_form_is_visible(sound_form));
}

TEST_F(HelpModeTest, SampleRateButtonsSetTheRate) {
    // The six buttons index SAMPLE_RATES from 0 to 5, and SampleRateButtonIndex maps each rate
    // back to its button.
    for (int i = 0; i < 6; ++i) {
        sample_rate_set_callback(sample_rate_button[i], i);
        EXPECT_EQ(cur_settings().sample_rate, SAMPLE_RATES[i]);
        EXPECT_EQ(SampleRateButtonIndex(cur_settings().sample_rate), i);
    }
    // A rate that is not among the six, such as 48000, has no button and gives -1.
    EXPECT_EQ(SampleRateButtonIndex(48000), -1);
    // The sample-rate buttons act as one radio group: afterwards only button 2 reads pressed.
    PressSampleRateButton(2);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(fl_get_button(sample_rate_button[i]), i == 2 ? 1 : 0);
}

// The spatializer starts from silence when switched on; switching it off keeps the lines.
TEST_F(HelpModeTest, SpatializeClearsItsDelayLinesOnlyWhenSwitchedOn) {
    cur_settings().spatialize_flag = 1;
    // The first and last entries of both delay lines get non-zero values so that a clear can be
    // seen at either end.
    cur_effects().delayL[0] = cur_effects().delayR[0] = 7;
    cur_effects().delayL[SPATIAL_DELAY_ENTRIES - 1] = cur_effects().delayR[SPATIAL_DELAY_ENTRIES - 1] = 9;
    // The flag starts at 1, so this click switches the spatializer off and must leave the seeded
    // values in place.
    fl_call_object_callback(spatialize_toggle_button);
    EXPECT_EQ(cur_settings().spatialize_flag, 0);
    EXPECT_EQ(cur_effects().delayL[0], 7);
    EXPECT_EQ(cur_effects().delayR[SPATIAL_DELAY_ENTRIES - 1], 9);
    // Switching it back on must zero both lines from the first entry to the last.
    fl_call_object_callback(spatialize_toggle_button);
    EXPECT_EQ(cur_settings().spatialize_flag, 1);
    EXPECT_EQ(cur_effects().delayL[0], 0);
    EXPECT_EQ(cur_effects().delayR[0], 0);
    EXPECT_EQ(cur_effects().delayL[SPATIAL_DELAY_ENTRIES - 1], 0);
    EXPECT_EQ(cur_effects().delayR[SPATIAL_DELAY_ENTRIES - 1], 0);
    // Renewed so that later tests do not see the changed delay lines.
    test::renew(cur_effects());
}

}  // namespace
}  // namespace vornu
