// Shared set-up of the song tests: program-start state, hooks that record what the
// read tells the user interface, and reading a built file from memory.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/settings.h"
#include "song/event_list.h"
#include "song/tables.h"
#include "support/midi_writer.h"
#include "support/fresh_engine.h"

namespace vornu::test {

// Every hook installed in SetUp is a lambda with no captures, so it records into these static
// fields. SetUp empties all six before each test, so a test sees only what its own reads reported.
struct ui_record {
    static inline std::vector<int> map_buttons;
    static inline std::vector<std::string> info_lines;
    static inline std::vector<std::string> fatals;
    static inline int clears = 0;
    static inline int freezes = 0;
    static inline int unfreezes = 0;
};

class SongTest : public ::testing::Test {
protected:
    // The settings and the song are renewed first. Then the recorders are emptied and each hook is
    // pointed at them, so every later read in the test reports into ui_record.
    void SetUp() override {
        test::renew(cur_settings());
        test::renew_song();
        ui_record::map_buttons.clear();
        ui_record::info_lines.clear();
        ui_record::fatals.clear();
        ui_record::clears = ui_record::freezes = ui_record::unfreezes = 0;
        cur_hooks().show_map_button = [](int ch) { ui_record::map_buttons.push_back(ch); };
        cur_hooks().add_info_line = [](const char* l) { ui_record::info_lines.emplace_back(l); };
        cur_hooks().clear_info_lines = [] { ui_record::clears++; };
        cur_hooks().freeze_song_forms = [] { ui_record::freezes++; };
        cur_hooks().unfreeze_song_forms = [] { ui_record::unfreezes++; };
        cur_hooks().fatal = [](const char* a, const char* b, const char* c) {
            ui_record::fatals.push_back(std::string(a) + "|" + b + "|" + c);
        };
    }
    // Puts back hooks that do nothing, so a hook called after this test cannot write into
    // ui_record. Then renews the song and settings as SetUp does.
    void TearDown() override {
        cur_hooks().show_map_button = [](int) {};
        cur_hooks().add_info_line = [](const char*) {};
        cur_hooks().clear_info_lines = [] {};
        cur_hooks().freeze_song_forms = [] {};
        cur_hooks().unfreeze_song_forms = [] {};
        cur_hooks().fatal = [](const char*, const char*, const char*) {};
        test::renew_song();
        test::renew(cur_settings());
    }

    // Returns mfReadMidiMemory's result as it is. The tests treat 1 as a read that gave a song and
    // 0 as a failed read.
    static int read(const bytes& data) { return mfReadMidiMemory(data.data(), data.size()); }

    // Walks the playback list from FirstMEvent along next and copies each event by value. The next
    // pointers inside the copies still point into the live list, so they must not be followed
    // after another read.
    static std::vector<m_event> notes() {
        std::vector<m_event> out;
        for (m_event* e = FirstMEvent(); e; e = e->next) out.push_back(*e);
        return out;
    }
};

// The exact text the fatal recorder builds after a failed read: the hook's three arguments joined
// with '|'. The third argument is a single space.
inline const std::string read_error = "Error|Error while reading midi file| ";

}  // namespace vornu::test
