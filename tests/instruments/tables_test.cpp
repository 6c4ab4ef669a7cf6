// The program and drum tables, their preparation, the patch path rule and patch-set files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "instruments/instruments.h"
#include "support/pat_writer.h"
#include "support/fresh_engine.h"

namespace vornu {
namespace {

// Each name passed to the add_program_name hook lands here, so tests can count how often the
// program browser is filled and check its order; SetUp empties it before every test.
std::vector<std::string> browser_lines;
void record_program_name(const char* name) { browser_lines.emplace_back(name); }

class Tables : public ::testing::Test {
protected:
    // The bank is global, so it is renewed before each test; the hook points at
    // record_program_name only for this suite.
    void SetUp() override {
        test::renew_bank();
        browser_lines.clear();
        cur_hooks().add_program_name = record_program_name;
    }
    // Putting back a do-nothing hook keeps later tests from writing into browser_lines, and
    // renewing the bank drops the names and loaded flags this test left behind.
    void TearDown() override {
        cur_hooks().add_program_name = [](const char*) {};
        test::renew_bank();
    }

    // Writes text (bytes as given, NULs included) as a patch-set file and reads it.
    void load_ini(const std::string& text) {
        // Every call writes the same set.ini in the test's directory, so a second load_ini
        // replaces the first file's text.
        std::string path = dir.file("set.ini");
        // A failed ASSERT inside this helper returns only from load_ini, so LoadIniFile is skipped
        // but the calling test goes on.
        ASSERT_TRUE(test::write_file(path, std::vector<uint8_t>(text.begin(), text.end())));
        LoadIniFile(path.c_str());
    }

    // Marking every melodic and drum slot as loaded lets a test see exactly which flags a later
    // call clears.
    static void set_all_loaded() {
        for (int& f : cur_bank().loaded_instruments) f = 1;
        for (int& f : cur_bank().loaded_percussion) f = 1;
    }
    // This is a count of set flags only while every flag holds 0 or 1, as set_all_loaded and the
    // preparation leave them.
    static int instruments_loaded() {
        int n = 0;
        for (int f : cur_bank().loaded_instruments) n += f;
        return n;
    }
    static int drums_loaded() {
        int n = 0;
        for (int f : cur_bank().loaded_percussion) n += f;
        return n;
    }

    // Each test gets its own temporary directory, so files from one test never reach another.
    test::scoped_temp_dir dir;
};

// The program names spell their numbers out ("Lead seven"), which the digit check below holds for
// all 128 entries.
TEST_F(Tables, ProgramNamesAndDefaultPatchNames) {
    EXPECT_STREQ(instrument_names[0], "Acoustic Grand");
    EXPECT_STREQ(instrument_names[24], "Acoustic Guitar(nylon)");
    EXPECT_STREQ(instrument_names[87], "Lead seven(bass+lead)");
    EXPECT_STREQ(instrument_names[93], "Pad six(metalilc)");
    EXPECT_STREQ(instrument_names[127], "Gunshot");
    for (const char* name : instrument_names) {
        ASSERT_NE(name, nullptr);
        for (const char* c = name; *c; ++c) EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(*c))) << name;
    }
    struct slot_case {
        int slot;
        const char* name;
    };
    // Melodic names fill slots 0 to 127 and drum names follow from 128, one per DrumSlot value:
    // note 36 gives DrumSlot 9 and so slot 137, note 87 gives slot 188, and slots from 189 on stay
    // empty.
    const slot_case slots[] = {
        {0, "acpiano"},   {1, "acpiano"},  {111, "Shannai"}, {127, "ringwhsl"},
        {128, "highq"},   {137, "kick2"},  {187, "surdo1"},  {188, "surdo2"},
        {189, ""},        {255, ""},
    };
    for (const auto& s : slots) EXPECT_STREQ(cur_bank().gus_stuff[s.slot], s.name) << s.slot;
}

TEST_F(Tables, DrumSlots) {
    // Notes are clamped to the range 27 to 87 and then offset by 27: for example, 36 gives 9 and
    // 86 gives 59, while -5, 20 and 26 all share slot 0 and 88 or 127 share slot 60.
    const int cases[][2] = {{-5, 0}, {20, 0}, {26, 0}, {27, 0}, {36, 9}, {86, 59}, {87, 60}, {88, 60}, {127, 60}};
    for (const auto& c : cases) EXPECT_EQ(DrumSlot(c[0]), c[1]) << c[0];
    // Every slot a note can give has a table entry.
    for (int note = 0; note < 128; ++note) EXPECT_LT(DrumSlot(note), NUM_DRUM_SLOTS);
}

TEST_F(Tables, PatchPaths) {
    struct path_case {
        const char* dir;
        const char* name;
        const char* path;
    };
    // ".pat" is added only when the last path part has no dot, a name starting with "/" ignores
    // the directory, and an empty name still gets the directory and the suffix.
    const path_case cases[] = {
        {".", "acpiano", "./acpiano.pat"},
        {".", "x.pat", "./x.pat"},
        {".", "sounds/x.raw", "./sounds/x.raw"},
        {".", "v1.2/piano", "./v1.2/piano.pat"},    // the dot is in a directory part
        {".", "/abs/piano", "/abs/piano.pat"},       // an absolute name stands as it is
        {"/opt/gus", "/abs/x.raw", "/abs/x.raw"},
        {"/opt/gus", "a.b/c.d", "/opt/gus/a.b/c.d"},
        {".", "", "./.pat"},
    };
    for (const auto& c : cases) EXPECT_EQ(PatchPath(c.dir, c.name), c.path) << c.name;
}

// Names of a patch-set file are found from the directory it was read in, also after the
// working directory changes; the built-in names follow the working directory.
TEST_F(Tables, PatchSetNamesStayWithTheDirectoryTheyWereReadIn) {
    // This is a second directory to change into, so that the working directory no longer holds
    // set.ini.
    test::scoped_temp_dir elsewhere;
    {
        // Each scoped_chdir lasts only to the end of its block, so the working directory is
        // restored before the next step.
        test::scoped_chdir in(dir.path());
        load_ini("PatchDir=sub/\n[Melodic Patches]\n0=piano\n[Drum Patches]\n35=kick.pat\n");
    }
    {
        // Still in the directory of the file: the paths read as they always did.
        test::scoped_chdir in(dir.path());
        EXPECT_EQ(SlotPatchPath(0), "./sub/piano.pat");
    }
    // From elsewhere, names read from the file come back as absolute paths under the file's
    // directory, while slot 1, which the file never named, stays relative.
    test::scoped_chdir in(elsewhere.path());
    struct slot_case {
        int slot;
        std::string path;
    };
    // DRUM_NAME_BASE + 35 - FIRST_DRUM_NOTE is the name slot of drum note 35, the same offset
    // DrumSlot applies.
    const slot_case cases[] = {
        {0, dir.path() + "/sub/piano.pat"},
        {DRUM_NAME_BASE + 35 - FIRST_DRUM_NOTE, dir.path() + "/sub/kick.pat"},
        {1, "./acpiano.pat"},   // not in the file: the built-in name
    };
    for (const auto& c : cases) EXPECT_EQ(SlotPatchPath(c.slot), c.path) << c.slot;
    // Back to the built-in names: the working directory again.
    test::renew_bank();
    EXPECT_EQ(SlotPatchPath(0), "./acpiano.pat");
}

TEST_F(Tables, PreparationFillsNamesClearsFlagsAndTheBrowserOnce) {
    set_all_loaded();
    // Any non-null address serves here; the test checks only that preparation resets these
    // pointers to nullptr.
    cur_bank().instrument_defs[5].data[3] = reinterpret_cast<int16_t*>(&browser_lines);   // stale pointers
    cur_bank().percussion_defs[60].data = reinterpret_cast<int16_t*>(&browser_lines);
    PrepareInstrumentTables();
    // The first_time flag drops to 0 here, which is what makes the second call below do nothing.
    EXPECT_EQ(cur_bank().first_time, 0);
    EXPECT_STREQ(cur_bank().instrument_defs[0].name, "Acoustic Grand");
    EXPECT_STREQ(cur_bank().instrument_defs[127].name, "Gunshot");
    EXPECT_EQ(cur_bank().instrument_defs[5].data[3], nullptr);
    EXPECT_EQ(cur_bank().percussion_defs[60].data, nullptr);
    EXPECT_EQ(instruments_loaded(), 0);
    EXPECT_EQ(drums_loaded(), 0);
    ASSERT_EQ(browser_lines.size(), 128u);
    EXPECT_EQ(browser_lines[0], "Acoustic Grand");
    EXPECT_EQ(browser_lines[127], "Gunshot");

    // A second call changes nothing.
    set_all_loaded();
    PrepareInstrumentTables();
    EXPECT_EQ(instruments_loaded(), 128);
    EXPECT_EQ(browser_lines.size(), 128u);
}

TEST_F(Tables, KeyboardFillingTheBrowserFirstLeavesTheSongTablesToBePrepared) {
    // The browser is filled with first_time still 1, so the song tables are prepared later without
    // a second round of browser lines; the browser and the tables are guarded apart.
    AddProgramNamesOnce();   // what the keyboard synthesizer does on its first run
    EXPECT_EQ(browser_lines.size(), 128u);
    EXPECT_EQ(cur_bank().first_time, 1);
    PrepareInstrumentTables();
    EXPECT_STREQ(cur_bank().instrument_defs[40].name, "Violin");
    EXPECT_EQ(browser_lines.size(), 128u);
    AddProgramNamesOnce();
    EXPECT_EQ(browser_lines.size(), 128u);
}

TEST_F(Tables, PatchSetFileEntries) {
    struct ini_case {
        const char* what;
        std::string text;
        std::vector<std::pair<int, std::string>> slots;   // gus_stuff slot -> name after the read
    };
    // With the one-character prefix "d", 126 characters make 127 and fit, while one more character
    // makes 128 and the entry is dropped; the limit counts prefix and name together.
    const std::string long_name(126, 'n');
    // These cases show the line rules: "12 abcdefghijklm" keeps only the text from the eleventh
    // character on, drum entries outside notes 27 to 87 are dropped even though DrumSlot would
    // clamp them, and "0=" plus 253 characters fills 255, so "1=zz" is read as a line of its own.
    const std::vector<ini_case> cases = {
        {"plain entries and a drum section",
         "0=piano\n[Drum]\n36=kick\n87=low\n",
         {{0, "piano"}, {137, "kick"}, {188, "low"}, {1, "acpiano"}}},
        {"a blank instead of \"=\" loses the first characters of the name",
         "12 abcdefghijklm\n",
         {{12, "hijklm"}}},
        {"\"=\" at the tenth character still counts", "3        =honk\n", {{3, "honk"}}},
        {"empty name is ignored", "5=\n6=x\n", {{5, "epiano2"}, {6, "x"}}},
        {"short line without \"=\" is ignored", "7 abc\n", {{7, "clavinet"}}},
        {"comment", "#0=x\n", {{0, "acpiano"}}},
        {"each entry uses the prefix in force",
         "PatchDir=a/\n0=x\nPatchDir=bb/\n1=y\n",
         {{0, "a/x"}, {1, "bb/y"}}},
        {"the character after PatchDir is skipped whatever it is", "PatchDir:q/\n0=x\n", {{0, "q/x"}}},
        {"PatchDir with nothing after it clears the prefix",
         "PatchDir=p/\nPatchDir\n0=x\nPatchDir=\n1=y\n",
         {{0, "x"}, {1, "y"}}},
        {"an unterminated last line is lost", "0=x\n1=y", {{0, "x"}, {1, "acpiano"}}},
        {"a line ends at a NUL", std::string("0=ab\0cd\n", 8), {{0, "ab"}}},
        {"a last line that fills a whole piece without a newline is lost too",
         std::string("0=x\n2=piano\0", 12) + std::string(247, 'z') + "\n" + std::string("1=piano\0", 8) +
             std::string(247, 'z'),
         {{0, "x"}, {2, "piano"}, {1, "acpiano"}}},
        {"entry numbers outside the tables are ignored",
         "128=m\n999999999999999999=m\n[Drum]\n26=d\n88=d\n",
         {{128, "highq"}, {127, "ringwhsl"}, {189, ""}}},
        {"a name of 127 characters fits, 128 does not",
         "PatchDir=d\n0=" + long_name + "\n1=" + long_name + "x\n",
         {{0, "d" + long_name}, {1, "acpiano"}}},
        {"a line longer than 255 characters goes on as a new line",
         "0=" + std::string(253, 'a') + "1=zz\n",
         {{0, "acpiano"}, {1, "zz"}}},
        {"text before the first section is melodic", "36=m\n[Melodic]\n37=n\n", {{36, "m"}, {37, "n"}, {137, "kick2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from the built-in names, so a slot's expected value never depends
        // on an earlier case.
        test::renew_bank();
        load_ini(c.text);
        for (const auto& [slot, name] : c.slots) EXPECT_EQ(std::string(cur_bank().gus_stuff[slot]), name) << "slot " << slot;
    }
}

TEST_F(Tables, SectionLinesClearTheirLoadedFlags) {
    struct flag_case {
        const char* text;
        int instruments;   // loaded flags left set, of 128
        int drums;         // of NUM_DRUM_SLOTS
    };
    // Only a line that begins with "[" counts as a section line, matched by its leading word, so
    // "[Drums and more" still clears the drum flags; a leading blank or "#" makes it no section
    // line.
    const flag_case cases[] = {
        {"0=x\n", 128, NUM_DRUM_SLOTS},   // no section line: nothing is reloaded
        {"[Melodic]\n", 0, NUM_DRUM_SLOTS},
        {"[Drum]\n", 128, 0},
        {"[Drums and more\n[Melodic Instruments]\n", 0, 0},
        {" [Drum]\n#[Melodic]\n", 128, NUM_DRUM_SLOTS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        set_all_loaded();
        load_ini(c.text);
        EXPECT_EQ(instruments_loaded(), c.instruments);
        EXPECT_EQ(drums_loaded(), c.drums);
    }
}

TEST_F(Tables, EachFileStartsMelodicWithNoPrefix) {
    // The second file has no section line and no PatchDir, so "40" is melodic and unprefixed,
    // while the first file's drum note 40 keeps "p/s" in slot DRUM_NAME_BASE + 13 (40 - 27).
    load_ini("PatchDir=p/\n[Drum]\n40=s\n");
    load_ini("40=violin\n");
    EXPECT_STREQ(cur_bank().gus_stuff[40], "violin");
    EXPECT_STREQ(cur_bank().gus_stuff[DRUM_NAME_BASE + 13], "p/s");
}

// A null path, an absent file, a FIFO and a directory must all leave both the flags and the names
// as they were.
TEST_F(Tables, MissingOrNoPatchSetFileChangesNothing) {
    set_all_loaded();
    LoadIniFile(nullptr);
    LoadIniFile(dir.file("absent.ini").c_str());
    // Not a regular file: a FIFO with no writer would block the reader for ever, a
    // directory has no lines.
    ASSERT_EQ(mkfifo(dir.file("fifo.ini").c_str(), 0600), 0);
    LoadIniFile(dir.file("fifo.ini").c_str());
    LoadIniFile(dir.path().c_str());
    EXPECT_EQ(instruments_loaded(), 128);
    EXPECT_STREQ(cur_bank().gus_stuff[0], "acpiano");
}

}  // namespace
}  // namespace vornu
