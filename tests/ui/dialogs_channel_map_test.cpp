// The channel map: stepping channels without wrap, the refresh from the channel settings
// and the playback list, the sliders, and the General MIDI replacement of an instrument.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "instruments/instruments.h"
#include "song/event_list.h"
#include "support/pat_writer.h"
#include "synth/mixer.h"
#include "ui/create_forms.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/forms.h"
#include "forms_fixture.h"
#include "support/fresh_engine.h"

namespace vornu {
namespace {

// One note of a hand-built list: its channel index, program and track (0-based, where the browser
// shows the track plus one); NoteList gives each of them key 60.
struct Note {
    int channel, program, track;
};

// A hand-built playback list in the order given.
class NoteList {
public:
    // events_ is sized once, before any linking, so the prev/next pointers set below keep pointing
    // at live elements; the list also points at head_ inside this object, so a NoteList must stay
    // where it was made for the whole test.
    explicit NoteList(std::initializer_list<Note> notes) : events_(notes.size()) {
        m_event* prev = &head_;
        size_t i = 0;
        for (const Note& n : notes) {
            m_event& e = events_[i++];
            e.channel = n.channel, e.program = n.program, e.track = n.track, e.note = 60;
            // Each event is chained after the previous one, the first after head_, so walkers of
            // the list start at head_.next and can step back to head_.
            e.prev = prev;
            prev->next = &e;
            prev = &e;
        }
        // Installs the dummy head as the global list head; the code under test reads the notes
        // only through this pointer.
        cur_events().m_event_list_head = &head_;
    }
    // Clears the global head so no later test or teardown follows pointers into this list after
    // its storage is gone.
    ~NoteList() { cur_events().m_event_list_head = nullptr; }
    m_event& operator[](size_t i) { return events_[i]; }

private:
    m_event head_{};
    std::vector<m_event> events_;
};

class ChannelMapTest : public ::testing::Test {
protected:
    // The dialogs are built once for the whole program and only reset here; settings are renewed
    // so every test starts from the defaults (for example volume 0.5 on every channel, as checked
    // in SlidersAndSwitchesWriteTheShownChannel).
    void SetUp() override {
        build_dialogs_once();
        test::renew(cur_settings());
        reset_dialogs();
        cur_events().m_event_list_head = nullptr;
        // Names only the programs that the expected browser lines use: 0, 5, 40, 41 and 42.
        std::strcpy(cur_bank().instrument_defs[0].name, "Piano");
        std::strcpy(cur_bank().instrument_defs[5].name, "Tines");
        std::strcpy(cur_bank().instrument_defs[40].name, "Violin");
        std::strcpy(cur_bank().instrument_defs[41].name, "Viola");
        std::strcpy(cur_bank().instrument_defs[42].name, "Cello");
    }
    void TearDown() override {
        // Both dialogs are hidden so a test that leaves one shown does not change what the next
        // test sees.
        for (FL_FORM* f : {channel_map_form, general_midi_select_form})
            fl_hide_form(f);
        cur_events().m_event_list_head = nullptr;
        // The reload tests point cur_event_ptr into a NoteList that is destroyed with the test, so
        // the pointer is cleared here.
        cur_mixer().cur_event_ptr = nullptr;
        reset_dialogs();
        test::renew(cur_settings());
    }
};

TEST_F(ChannelMapTest, PrevAndNextStopAtTheEnds) {
    struct Case {
        int from;
        FL_CALLBACKPTR step;
        int to;
    };
    // Channel indices run 0 to 15; stepping past either end leaves the index where it was, e.g.
    // next from 15 stays 15.
    const Case cases[] = {
        {0, prev_channel_callback, 0},  {0, next_channel_callback, 1},
        {7, prev_channel_callback, 6},  {7, next_channel_callback, 8},
        {15, next_channel_callback, 15}, {15, prev_channel_callback, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " to " << c.to);
        current_map_channel = c.from;
        // A marker label: if the step refreshes the dialog, the title is rewritten, so an
        // unchanged "untouched" proves that no refresh took place.
        fl_set_object_label(channel_map_title, "untouched");
        c.step(nullptr, 0);
        EXPECT_EQ(current_map_channel, c.to);
        const std::string title = fl_get_object_label(channel_map_title);
        // The title is 1-based: from index 7, next gives index 8 and the title "Channel 9".
        if (c.to == c.from)
            EXPECT_EQ(title, "untouched") << "no refresh at the end of the range";
        else
            EXPECT_EQ(title, "Channel " + std::to_string(c.to + 1));
    }
}

TEST_F(ChannelMapTest, RefreshShowsTheChannelsSettingsAndInstrumentChanges) {
    // Channel index 2 changes program back and forth across two tracks; other channels'
    // notes in between must not break its runs.
    NoteList list{{2, 0, 0}, {2, 0, 0}, {3, 5, 0}, {2, 40, 1}, {3, 0, 0},
                  {2, 40, 1}, {2, 0, 0}, {2, 40, 1}};
    cur_settings().channel_volume[2] = 0.25f;
    cur_settings().channel_pan[2] = 0.7f;
    cur_settings().channel_transpose[2] = 12;
    cur_settings().channel_finetune[2] = -0.5f;
    cur_settings().percussion_flags[2] = 1;
    cur_settings().lock_pan_flags[2] = 0;
    cur_settings().channel_reverb_flags[2] = 1;
    cur_settings().channel_colors[2] = 4;

    // The data argument is a 1-based channel number: 3 opens channel index 2, whose title reads
    // "Channel 3".
    keyboard_map_callback(nullptr, 3);
    EXPECT_EQ(current_map_channel, 2);
    EXPECT_EQ(channel_map_shown_flag, 1);
    EXPECT_TRUE(fl_form_is_visible(channel_map_form));
    EXPECT_STREQ(fl_get_form_title(channel_map_form), "Map Channels");
    // A line is added each time the channel's program changes along the list, with the 1-based
    // track: channel 2 goes 0, 0, 40, 40, 0, 40, giving four lines, and channel 3's notes between
    // them do not split its runs.
    EXPECT_EQ(lines_of(channel_instrument_browser),
              (std::vector<std::string>{"Piano 0  Tr:1", "Violin 40  Tr:2", "Piano 0  Tr:1",
                                        "Violin 40  Tr:2"}));
    EXPECT_STREQ(fl_get_object_label(channel_map_title), "Channel 3");
    // The title's label colour is the channel's colour setting, 4 here.
    EXPECT_EQ(fl_get_object_lcol(channel_map_title), 4);
    // Volume is stored as a fraction and shown as a percentage: 0.25 shows as 25.
    EXPECT_FLOAT_EQ(fl_get_slider_value(channel_volume_slider), 25.0f);
    EXPECT_FLOAT_EQ(fl_get_slider_value(channel_pan_slider), 0.7f);
    EXPECT_FLOAT_EQ(fl_get_slider_value(channel_transpose_slider), 12.0f);
    EXPECT_FLOAT_EQ(fl_get_slider_value(channel_finetune_slider), -0.5f);
    EXPECT_EQ(fl_get_button(channel_percussion_button), 1);
    EXPECT_EQ(fl_get_button(lock_pan_button), 0);
    EXPECT_EQ(fl_get_button(channel_reverb_button), 1);

    // The next channel has one program; the one after has no notes at all.
    next_channel_callback(nullptr, 0);
    EXPECT_EQ(lines_of(channel_instrument_browser),
              (std::vector<std::string>{"Tines 5  Tr:1", "Piano 0  Tr:1"}));
    EXPECT_STREQ(fl_get_object_label(channel_map_title), "Channel 4");
    next_channel_callback(nullptr, 0);
    EXPECT_TRUE(lines_of(channel_instrument_browser).empty());

    // Done closes the dialog and clears the flag a song load looks at.
    done_channel_map_callback(done_channel_map_button, 0);
    EXPECT_FALSE(fl_form_is_visible(channel_map_form));
    EXPECT_EQ(channel_map_shown_flag, 0);
}

TEST_F(ChannelMapTest, SlidersAndSwitchesWriteTheShownChannel) {
    current_map_channel = 9;
    fl_set_slider_value(channel_volume_slider, 40);
    // The reverse of the display: slider 40 is stored as volume 0.4, only for the shown channel
    // index 9.
    channel_volume_slider_callback(channel_volume_slider, 0);
    fl_set_slider_value(channel_pan_slider, 0.2f);
    channel_pan_slider_callback(channel_pan_slider, 0);
    fl_set_slider_value(channel_finetune_slider, 0.125f);
    channel_finetune_slider_callback(channel_finetune_slider, 0);
    channel_reverb_callback(channel_reverb_button, 1);
    lock_pan_callback(lock_pan_button, 1);
    EXPECT_FLOAT_EQ(cur_settings().channel_volume[9], 0.4f);
    EXPECT_FLOAT_EQ(cur_settings().channel_pan[9], 0.2f);
    EXPECT_FLOAT_EQ(cur_settings().channel_finetune[9], 0.125f);
    EXPECT_EQ(cur_settings().channel_reverb_flags[9], 1);
    EXPECT_EQ(cur_settings().lock_pan_flags[9], 1);
    for (int c = 0; c < 16; ++c) {
        if (c == 9)
            continue;
        EXPECT_FLOAT_EQ(cur_settings().channel_volume[c], 0.5f) << c;
        EXPECT_EQ(cur_settings().channel_reverb_flags[c], 0) << c;
    }
}

TEST_F(ChannelMapTest, ProgramOfAnInstrumentLineIsItsFirstNumber) {
    struct Case {
        const char* text;
        int program;
    };
    const Case cases[] = {
        {"Piano 0  Tr:1", 0},  {"Violin 40  Tr:12", 40}, {"Cello 42  TR:3", 42},
        {"Gunshot 127  Tr:64", 127}, {"no number", -1}, {"", -1},
    };
    // The first number in the line is the program; a line without one, an empty line or a null
    // pointer gives -1.
    for (const Case& c : cases)
        EXPECT_EQ(ProgramOfInstrumentLine(c.text), c.program) << c.text;
    EXPECT_EQ(ProgramOfInstrumentLine(nullptr), -1);
}

// Replacing program 40 of channel 1 by 42: every note of that channel with 40 changes, in
// all its tracks; its other programs and other channels keep theirs; the line is rewritten
// with the track of the channel's last note.
TEST_F(ChannelMapTest, GeneralMidiOkReplacesTheChannelsProgram) {
    test::scoped_temp_dir dir;   // the reload looks for patch files here and finds none
    test::scoped_chdir in(dir.path());
    // Channel index 0 has program 40 on tracks 1 and 0 and 41 on tracks 1 and 2; channel index 1
    // has 40 on track 1, which must keep it.
    NoteList list{{0, 40, 1}, {0, 41, 1}, {1, 40, 1}, {0, 40, 0}, {0, 41, 2}};
    // Data 1 opens channel index 0.
    keyboard_map_callback(nullptr, 1);
    ASSERT_EQ(lines_of(channel_instrument_browser),
              (std::vector<std::string>{"Violin 40  Tr:2", "Viola 41  Tr:2", "Violin 40  Tr:1",
                                        "Viola 41  Tr:3"}));
    // The third browser line (1-based) is the one chosen, "Violin 40  Tr:1", to be replaced by
    // program 42.
    chosen_instrument_line = 3;
    std::strcpy(chosen_instrument_text, "Violin 40  Tr:1");
    chosen_program = 42;
    fl_show_form(general_midi_select_form, FORM_PLACE_MOUSE, FORM_FULLBORDER, "General Midi");

    // The report of the missing patch is captured and thrown away so it does not fill the test
    // output.
    testing::internal::CaptureStdout();   // the missing patch is reported
    general_midi_ok_callback(general_midi_ok_button, 0);
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(list[0].program, 42);
    EXPECT_EQ(list[1].program, 41);
    EXPECT_EQ(list[2].program, 40) << "another channel";
    EXPECT_EQ(list[3].program, 42) << "the same channel on another track";
    EXPECT_EQ(list[4].program, 41);
    EXPECT_EQ(lines_of(channel_instrument_browser),
              (std::vector<std::string>{"Violin 40  Tr:2", "Viola 41  Tr:2",
                                        std::string(cur_bank().instrument_defs[42].name) + " 42  TR:3",
                                        "Viola 41  Tr:3"}));
    EXPECT_FALSE(fl_form_is_visible(general_midi_select_form));

    // Cancel changes nothing.
    chosen_program = 0;
    fl_show_form(general_midi_select_form, FORM_PLACE_MOUSE, FORM_FULLBORDER, "General Midi");
    general_midi_cancel_callback(general_midi_cancel_button, 0);
    EXPECT_FALSE(fl_form_is_visible(general_midi_select_form));
    EXPECT_EQ(list[1].program, 41);
}

// Controls that change how notes are loaded rewind the song and load its instruments again,
// so the notes' starts, keys and drum flags follow at once.
class ReloadTest : public ChannelMapTest {
protected:
    void SetUp() override {
        ChannelMapTest::SetUp();
        // The working directory is an empty temporary directory, so each reload finds no patch
        // files; the pointer is reset in TearDown before dir_ goes.
        in_ = std::make_unique<test::scoped_chdir>(dir_.path());   // no patch files here
        testing::internal::CaptureStdout();   // the missing patches are reported
    }
    void TearDown() override {
        testing::internal::GetCapturedStdout();
        // The song length set by a test is cleared so it does not carry into the next one.
        cur_events().orig_max_sample_index = 0;
        in_.reset();
        ChannelMapTest::TearDown();
    }
    test::scoped_temp_dir dir_;
    std::unique_ptr<test::scoped_chdir> in_;
};

TEST_F(ReloadTest, TempoAndTransposeSlidersRewindAndRecomputeNotes) {
    NoteList list{{0, 0, 0}, {1, 0, 0}};
    list[0].start = 1000, list[1].start = 3000;
    // The number of samples here is what the total time label is computed from after the tempo
    // change.
    cur_events().orig_max_sample_index = 45 * 44100;   // 90 seconds at normal speed
    cur_mixer().cur_sample_index = 2000;
    cur_mixer().cur_event_ptr = &list[1];

    // The slider shows the speed: twice as fast halves every start.
    fl_set_slider_value(tempo_slider, 2.0f);
    tempo_slider_callback(tempo_slider, 0);
    EXPECT_FLOAT_EQ(cur_settings().tempo, 0.5f);
    EXPECT_FLOAT_EQ(fl_get_slider_value(tempo_slider_grayed), 2.0f);
    // The rewind sets the sample index to 0 and the event pointer back to the first note, even
    // though playback was past list[0].
    EXPECT_EQ(cur_mixer().cur_sample_index, 0u);
    EXPECT_EQ(cur_mixer().cur_event_ptr, &list[0]);
    EXPECT_EQ(list[0].scaled_start, 500u);
    EXPECT_EQ(list[1].scaled_start, 1500u);
    EXPECT_STREQ(fl_get_object_label(keyboard_total_time_on), "00: 45");

    cur_mixer().cur_event_ptr = &list[1];
    fl_set_slider_value(transpose_slider, 12.0f);
    transpose_slider_callback(transpose_slider, 0);
    EXPECT_EQ(cur_settings().transpose, 12);
    EXPECT_FLOAT_EQ(fl_get_slider_value(transpose_slider_grayed), 12.0f);
    EXPECT_EQ(cur_mixer().cur_event_ptr, &list[0]);
    // The key index counts from note 21: 60 + 12 − 21 = 51.
    EXPECT_EQ(list[0].key_index, 60 + 12 - 21);

    // The channel's own transposition adds to the global one, for that channel only.
    current_map_channel = 1;
    fl_set_slider_value(channel_transpose_slider, -5.0f);
    channel_transpose_slider_callback(channel_transpose_slider, 0);
    EXPECT_FLOAT_EQ(cur_settings().channel_transpose[1], -5.0f);
    EXPECT_FLOAT_EQ(fl_get_slider_value(channel_transpose_slider_grayed), -5.0f);
    EXPECT_EQ(list[0].key_index, 60 + 12 - 21);
    // Channel index 1 adds its own −5: 60 + 12 − 5 − 21 = 46, while channel index 0 keeps 51.
    EXPECT_EQ(list[1].key_index, 60 + 12 - 5 - 21);
}

TEST_F(ReloadTest, PercussionSwitchesMarkTheChannelsNotes) {
    NoteList list{{9, 0, 0}, {3, 0, 0}, {9, 0, 1}, {3, 0, 1}};

    // Each call of the callback flips ch10_drums_flag, 1 → 0 → 1, and the notes of channel index 9
    // (list[0] and list[2]) follow the flag.
    cur_settings().ch10_drums_flag = 1;
    fl_call_object_callback(ch10_drums_button);
    EXPECT_EQ(cur_settings().ch10_drums_flag, 0);
    for (int i : {0, 2})
        EXPECT_EQ(list[i].percussion, 0) << i;
    fl_call_object_callback(ch10_drums_button);
    EXPECT_EQ(cur_settings().ch10_drums_flag, 1);
    for (int i : {0, 2})
        EXPECT_EQ(list[i].percussion, 1) << i;
    for (int i : {1, 3})
        EXPECT_EQ(list[i].percussion, 0) << "channel index 3 is not touched";

    current_map_channel = 3;
    // The per-channel switch flips percussion_flags for the shown channel, 3, and marks only that
    // channel's notes, leaving channel index 9 as set above.
    fl_call_object_callback(channel_percussion_button);
    EXPECT_EQ(cur_settings().percussion_flags[3], 1);
    for (int i : {1, 3})
        EXPECT_EQ(list[i].percussion, 1) << i;
    fl_call_object_callback(channel_percussion_button);
    EXPECT_EQ(cur_settings().percussion_flags[3], 0);
    for (int i : {1, 3})
        EXPECT_EQ(list[i].percussion, 0) << i;
    EXPECT_EQ(list[0].percussion, 1) << "channel index 9 keeps its drums";
}

}  // namespace
}  // namespace vornu
