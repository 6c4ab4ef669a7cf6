// The preferences parser, fed from memory: one table of files and what each must leave.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "app/preferences.h"
#include "core/settings.h"
#include "instruments/instruments.h"
#include "instruments/soundfont.h"
#include "support/pat_writer.h"
#include "support/sf2_writer.h"
#include "synth/effects.h"
#include "support/fresh_engine.h"

using namespace vornu;

namespace {

// Each of the three holds the argument its preference hook was last called with, or -1 while that
// hook has not been called in the current case.
int rate_button = -1;
int reverb_button = -1;
int spatialize_button = -1;

// Installed as the prefs_* hooks before every parse, so a case can check which buttons the parser
// asked the window to press and with what value.
void record_rate(int i) { rate_button = i; }
void record_reverb(int v) { reverb_button = v; }
void record_spatialize(int v) { spatialize_button = v; }

// What a file must leave; defaults are the settings at program start and no hook called.
struct Expect {
    // A case names only the fields that differ; for example {.mute = 1} still expects ch10_drums,
    // filter_mid and filter_cfg at 1 and the rate at 44100.
    int keyboard_on = 0, reverb = 0, spatialize = 0, humanize = 0, ch10_drums = 1;
    int sync = 0, mute = 0, stereo = 0, filter = 0, trace = 0;
    int filter_mid = 1, filter_cfg = 1, filter_all = 0;
    int rate = 44100;
    int rate_button = -1, reverb_button = -1, spatialize_button = -1;
    bool ini_loaded = false;
};

// One row of the table: a label for the failure trace, the bytes fed to the parser, and what the
// settings and hooks must show afterwards.
struct Case {
    const char* name;
    std::string text;
    Expect expect;
    bool exact = true;   // false: only check that every setting kept a legal value
};

// A patch-set file whose loading is visible: its melodic section clears the loaded flags.
std::string make_ini_file() {
    // mkstemp rewrites the trailing XXXXXX in place and creates the file, so the array must be
    // writable and its final text is the name returned.
    char path[] = "/tmp/vornu_prefs_test_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return {};
    const char text[] = "[Melodic Patches]\n# end\n";
    ssize_t n = write(fd, text, sizeof text - 1);
    close(fd);
    // A short write gives an empty name, which the test's ASSERT_FALSE turns into a failure before
    // any case runs.
    return n == static_cast<ssize_t>(sizeof text - 1) ? std::string(path) : std::string();
}

// The fixed seed gives the same bytes on every run, so a failure can be repeated; the low eight
// bits of each draw make one byte, NUL included.
std::string random_bytes(size_t n) {
    std::mt19937 gen(12345);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen() & 0xff);
    return s;
}

// `data` outlives the stream because fclose runs before it goes out of scope; the const_cast only
// satisfies fmemopen's signature, and mode "r" never writes.
void parse(const std::string& text) {
    // fmemopen of zero bytes is refused by some C libraries; an empty file is one blank less.
    std::string data = text.empty() ? std::string(" ") : text;
    FILE* f = fmemopen(const_cast<char*>(data.data()), data.size(), "r");
    // An ASSERT inside a void helper returns from the helper only, so the caller's checks still
    // run against untouched settings.
    ASSERT_NE(f, nullptr);
    ParsePreferences(f);
    fclose(f);
}

}  // namespace

TEST(Preferences, TableOfFiles) {
    const std::string ini = make_ini_file();
    ASSERT_FALSE(ini.empty());
    // Far longer than any key buffer the parser could hold, so it tests reading past that buffer.
    const std::string long_key(10000, 'k');

    // Rate buttons follow the dialog's order 44.1K, 32K, 22.05K, 16K, 11.025K, 8K, so 22050
    // presses 2 and 11025 presses 4; an unlisted rate such as 48000 presses none and keeps 44100.
    const Case cases[] = {
        {"empty", "", {}},
        {"only white space", " \n\t\r\v\f  \n", {}},
        {"capital keys", "MUTE: 1\nStereo: 1\nKeyboard_On: 1\n", {.keyboard_on = 1, .mute = 1, .stereo = 1}},
        {"no blank after colon", "mute:1\ntrace:1\n", {.mute = 1, .trace = 1}},
        {"white space before and between", "\n\n   sync:\n\n\t1   filter:    1", {.sync = 1, .filter = 1}},
        // Only the "y" is read: "es\nmute:" is the next key, and it is unknown.
        {"yes clears a flag", "ch10_drums: yes\nmute: 1\n", {.ch10_drums = 0}},
        {"any character but 1 clears", "filter_mid: y filter_cfg:0 humanize:1", {.humanize = 1, .filter_mid = 0, .filter_cfg = 0}},
        {"every flag key", "keyboard_on: 1\nreverb: 1\nspatialize: 1\nhumanize: 1\nch10_drums: 0\n"
                           "sync: 1\nmute: 1\nstereo: 1\nfilter: 1\ntrace: 1\nfilter_mid: 0\n"
                           "filter_cfg: 0\nfilter_all: 1\n",
         {.keyboard_on = 1, .reverb = 1, .spatialize = 1, .humanize = 1, .ch10_drums = 0, .sync = 1,
          .mute = 1, .stereo = 1, .filter = 1, .trace = 1, .filter_mid = 0, .filter_cfg = 0,
          .filter_all = 1, .reverb_button = 1, .spatialize_button = 1}},
        // "10": the 1 sets mute, the 0 starts the next key "0\nstereo:", which is unknown, so
        // stereo's value starts the key after it, and so on to the end.
        {"10 swallows what follows", "mute: 10\nstereo: 1\nsync: 1\n", {.mute = 1}},
        {"unknown key swallows the next entry", "volume: 7\nmute: 1\n", {}},
        {"value of an unknown key read as a key", "bogus: sync: 1\n", {.sync = 1}},
        {"22050 presses its button", "sample_rate: 22050\n", {.rate = 22050, .rate_button = 2}},
        {"44100 presses button 0", "sample_rate: 8000\nsample_rate: 44100\n", {.rate = 44100, .rate_button = 0}},
        {"48000 leaves 44100", "sample_rate: 48000\n", {.rate = 44100}},
        {"rate not a number", "sample_rate: fast\nmute: 1\n", {}},
        {"rate with sign and overflow", "sample_rate: -8000\nsample_rate: 99999999999999999999999\nsync: 1",
         {.sync = 1}},
        {"last entry without newline", "stereo: 1\nsample_rate:11025", {.stereo = 1, .rate = 11025, .rate_button = 4}},
        {"flag key at end of file", "mute:", {}},
        {"ini_file at end of file", "ini_file: " + ini, {.ini_loaded = true}},
        {"ini_file then more", "ini_file:" + ini + "\nmute: 1\n", {.mute = 1, .ini_loaded = true}},
        {"ini_file name too long", "ini_file: " + std::string(5000, 'a') + "\nmute: 1\n", {.mute = 1}},
        {"repeated keys, the later wins", "mute: 1\nstereo: 0\nmute: 0\nstereo: 1\n", {.stereo = 1}},
        {"reverb and spatialize set their buttons", "reverb: 0\nspatialize: 1\n",
         {.spatialize = 1, .reverb_button = 0, .spatialize_button = 1}},
        // A key longer than the buffer is read whole and never matches; its value is then
        // read as the next key.
        {"10000-character key", long_key + ": mute: 1\n", {.mute = 1}},
        {"10000-character key ending in a real key", long_key + "mute: 1\n", {}},
        {"one huge line", "mute: 1 " + std::string(1 << 20, 'a'), {.mute = 1}},
        {"huge line of entries", [] {
             // 20000 pairs that set and then clear trace, about 340000 characters; only the final
             // "trace: 1" decides, so the expected value is 1.
             std::string s;
             for (int i = 0; i < 20000; i++) s += "trace: 1 trace:0 ";
             return s + "trace: 1";
         }(), {.trace = 1}},
        {"random bytes", random_bytes(200000), {}, false},
        {"NUL bytes inside keys", std::string("mu\0te: 1\nsync: 1", 16), {}},
    };

    // Every case starts from fresh settings, freshly installed hooks and the -1 sentinels, so no
    // result leaks from one row into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::renew(cur_settings());
        rate_button = reverb_button = spatialize_button = -1;
        cur_hooks().prefs_sample_rate_button = record_rate;
        cur_hooks().prefs_reverb_button = record_reverb;
        cur_hooks().prefs_spatialize_button = record_spatialize;
        // Planted non-zero values: loading the patch-set file clears this flag, and a spatialize
        // entry clears these delay cells, so each effect is visible afterwards.
        cur_bank().loaded_instruments[5] = 1;
        cur_effects().delayL[7] = 99;
        cur_effects().delayR[4409] = 99;

        parse(c.text);

        // Random input has no single expected result; the only rule checked is that every flag is
        // still 0 or 1 and the rate is one of the six button rates.
        if (!c.exact) {
            for (int flag : {cur_settings().keyboard_on_flag, cur_settings().master_reverb_flag, cur_settings().spatialize_flag, cur_settings().humanize_flag,
                             cur_settings().ch10_drums_flag, cur_settings().keyboard_sync_flag, cur_settings().keyboard_mute_flag, cur_settings().keyboard_stereo_flag,
                             cur_settings().keyboard_filter_flag, cur_settings().keyboard_trace_flag, cur_settings().filter_mid_flag, cur_settings().filter_cfg_flag,
                             cur_settings().filter_all_flag})
                EXPECT_TRUE(flag == 0 || flag == 1);
            EXPECT_TRUE(cur_settings().sample_rate == 44100 || cur_settings().sample_rate == 32000 || cur_settings().sample_rate == 22050 ||
                        cur_settings().sample_rate == 16000 || cur_settings().sample_rate == 11025 || cur_settings().sample_rate == 8000);
            continue;
        }
        const Expect& e = c.expect;
        EXPECT_EQ(cur_settings().keyboard_on_flag, e.keyboard_on);
        EXPECT_EQ(cur_settings().master_reverb_flag, e.reverb);
        EXPECT_EQ(cur_settings().spatialize_flag, e.spatialize);
        EXPECT_EQ(cur_settings().humanize_flag, e.humanize);
        EXPECT_EQ(cur_settings().ch10_drums_flag, e.ch10_drums);
        EXPECT_EQ(cur_settings().keyboard_sync_flag, e.sync);
        EXPECT_EQ(cur_settings().keyboard_mute_flag, e.mute);
        EXPECT_EQ(cur_settings().keyboard_stereo_flag, e.stereo);
        EXPECT_EQ(cur_settings().keyboard_filter_flag, e.filter);
        EXPECT_EQ(cur_settings().keyboard_trace_flag, e.trace);
        EXPECT_EQ(cur_settings().filter_mid_flag, e.filter_mid);
        EXPECT_EQ(cur_settings().filter_cfg_flag, e.filter_cfg);
        EXPECT_EQ(cur_settings().filter_all_flag, e.filter_all);
        EXPECT_EQ(cur_settings().sample_rate, e.rate);
        EXPECT_EQ(rate_button, e.rate_button);
        EXPECT_EQ(reverb_button, e.reverb_button);
        EXPECT_EQ(spatialize_button, e.spatialize_button);
        // True only when a patch-set file was actually read, because the melodic section then
        // resets slot 5 from the planted 1.
        EXPECT_EQ(cur_bank().loaded_instruments[5] == 0, e.ini_loaded);
        // A spatialize entry clears the delay lines whatever its value.
        bool cleared = e.spatialize_button != -1;
        EXPECT_EQ(cur_effects().delayL[7] == 0 && cur_effects().delayR[4409] == 0, cleared);
    }
    // The temporary file is removed and the settings are reset so that later tests start from the
    // program's defaults.
    unlink(ini.c_str());
    test::renew(cur_settings());
}

// ReadPreferencesFile returns 0 when the file cannot be opened, and the defaults checked here show
// that nothing was changed.
TEST(Preferences, MissingFileChangesNothing) {
    test::renew(cur_settings());
    EXPECT_EQ(ReadPreferencesFile("/nonexistent/vornu.preferences"), 0);
    EXPECT_EQ(cur_settings().sample_rate, 44100);
    EXPECT_EQ(cur_settings().keyboard_mute_flag, 0);
}

// A file on disk goes through the same parser as memory; the capital "Trace" shows that keys match
// without regard to case there too, and the return value 1 reports that the file was read.
TEST(Preferences, ReadsAFileFromDisk) {
    char path[] = "/tmp/vornu_prefs_file_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "Trace: 1\nsample_rate: 16000\n";
    ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(fd);
    test::renew(cur_settings());
    EXPECT_EQ(ReadPreferencesFile(path), 1);
    EXPECT_EQ(cur_settings().keyboard_trace_flag, 1);
    EXPECT_EQ(cur_settings().sample_rate, 16000);
    unlink(path);
    test::renew(cur_settings());
}

TEST(Preferences, SoundFontFileNamesABankForTheSlotsWithoutAnEntry) {
    // The bank holds one constant sample, one instrument and one preset, each with a single zone,
    // which makes it the smallest valid file to name.
    test::scoped_temp_dir dir;
    test::sf2_file bank;
    bank.samples.push_back(test::sf2_sample::constant("s", 1, 100));
    bank.instruments.push_back({"I", {test::sf2_zone{{}, 0}}});
    bank.presets.push_back({"P", 0, 0, {test::sf2_zone{{}, 0}}});
    ASSERT_TRUE(test::write_sf2(dir.file("bank.sf2"), bank));
    // `named` says whether the entry must leave a bank named and counted; `mute` checks that
    // parsing goes on after the entry, or that it does not when nothing follows.
    struct bank_case {
        std::string text;
        bool named;
        int mute;
    };
    // Rows cover a lower-case key followed by more entries, a mixed-case key with no blank and no
    // final newline, and a file that does not exist, which names no bank but still lets "mute" be
    // read.
    const bank_case cases[] = {
        {"soundfont_file: " + dir.file("bank.sf2") + "\nmute: 1\n", true, 1},
        {"SoundFont_File:" + dir.file("bank.sf2"), true, 0},
        {"soundfont_file: " + dir.file("absent.sf2") + " mute: 1", false, 1},
    };
    for (const bank_case& c : cases) {
        SCOPED_TRACE(c.text);
        test::renew(cur_settings());
        test::renew_bank();
        parse(c.text);
        EXPECT_EQ(cur_settings().keyboard_mute_flag, c.mute);
        // The counter rises only for a bank that was actually named, so a missing file leaves it
        // at 0.
        EXPECT_EQ(cur_bank().patch_sets_read, c.named ? 1 : 0);
        // When the check fails, the parser's problem text is printed beside the failure to explain
        // it.
        ASSERT_EQ(NamedSoundFont() != nullptr, c.named) << SoundFontProblem();
        if (c.named) {
            EXPECT_EQ(NamedSoundFont()->path(), dir.file("bank.sf2"));
        } else {
            // The problem message must carry the missing file's name so the user can tell which
            // entry failed.
            EXPECT_NE(SoundFontProblem().find("absent.sf2"), std::string::npos);
        }
    }
    // The bank and settings are renewed so the named font and the counter do not reach the tests
    // that run next.
    test::renew_bank();
    test::renew(cur_settings());
}
