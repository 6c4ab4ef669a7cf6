// The SoundFont 2 reader on small banks built here: key ranges into waves, root keys and
// tuning into rates, loops, sample offsets, generators of both levels and their global
// zones, stereo pairs and layers, drum keys, which samples are read, and files that are
// cut or lie about their contents. The system's TimGM6mb bank, when installed, is read
// whole: every General MIDI program and the drum notes of the General MIDI kit.
#include "instruments/soundfont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "instruments/instruments.h"
#include "support/pat_writer.h"
#include "support/sf2_writer.h"
#include "support/fresh_engine.h"

namespace vornu {
namespace {

using namespace test;

std::unique_ptr<soundfont> bank_of(const sf2_file& f, std::string* error_out = nullptr) {
    const std::vector<uint8_t> bytes = build_sf2(f);
    std::string error;
    auto bank = soundfont::from_bytes(bytes.data(), bytes.size(), "test.sf2", error);
    if (error_out) *error_out = error;
    return bank;
}

// The wave the loader plays key t with: the first one rooted at or below t, else the last.
int played_wave(const instrument_def& d, int t) {
    for (int w = 0; w < d.num_samples; ++w)
        if (d.root_note[w] <= t) return w;
    return d.num_samples - 1;
}

// The pitch, in cents above the sample as recorded, at which the loader plays key t.
double played_cents(const instrument_def& d, int t, uint32_t sample_rate) {
    const int w = played_wave(d, t);
    return 100.0 * (t - d.root_note[w]) + 1200.0 * std::log2(d.wave_rate[w] / static_cast<double>(sample_rate));
}

// One preset (bank 0, program 0) over one instrument with the given zones.
sf2_file one_preset(std::vector<sf2_zone> inst_zones, std::vector<sf2_gen> preset_gens = {}) {
    sf2_file f;
    f.instruments.push_back({"Inst", std::move(inst_zones)});
    f.presets.push_back({"Preset", 0, 0, {sf2_zone{std::move(preset_gens), 0}}});
    return f;
}

class SoundFontReader : public ::testing::Test {
protected:
    void SetUp() override { test::renew_bank(); }
    void TearDown() override { test::renew_bank(); }

    instrument_def read(const sf2_file& f, int bank_number = 0, int program = 0) {
        std::string error;
        auto bank = bank_of(f, &error);
        EXPECT_TRUE(bank) << error;
        instrument_def d{};
        if (!bank) return d;
        const int preset = bank->find_preset(bank_number, program);
        EXPECT_GE(preset, 0);
        EXPECT_TRUE(bank->read_instrument(preset, d, error)) << error;
        return d;
    }
};

TEST_F(SoundFontReader, KeyRangesBecomeWavesRootedAtTheirLowKeys) {
    sf2_file f = one_preset({});
    struct range {
        int low, high;
        int16_t value;
        uint8_t pitch;
    };
    // Out of order in the bank, with a gap (keys 100 to 109) and none below 10.
    const range ranges[] = {{48, 71, 2000, 60}, {10, 47, 1000, 40}, {72, 99, 3000, 84}, {110, 127, 4000, 115}};
    for (const range& r : ranges) {
        f.samples.push_back(sf2_sample::constant("s", r.value, 500));
        f.samples.back().original_pitch = r.pitch;
        f.instruments[0].zones.push_back({{key_range(r.low, r.high)}, static_cast<int>(f.samples.size()) - 1});
    }
    const instrument_def d = read(f);
    ASSERT_EQ(d.num_samples, 4);
    EXPECT_STREQ(d.name, "Preset");
    // Each wave is rooted at its low key but the lowest, which plays every key below it
    // too and is rooted at its zone's root key, 40.
    const int roots[] = {110, 72, 48, 40};
    for (int w = 0; w < 4; ++w) {
        EXPECT_EQ(d.root_note[w], roots[w]);
        EXPECT_EQ(d.length[w], 500u);
    }
    EXPECT_EQ(d.looping, 0);
    for (int t = 0; t < 128; ++t) {
        SCOPED_TRACE(t);
        // The zone that covers t plays it; a key in the gap takes the zone below, keys
        // below all take the lowest one. Each at its zone's pitch.
        const range* r = &ranges[1];
        for (const range& c : ranges)
            if (c.low <= t && r->low < c.low) r = &c;
        const int w = played_wave(d, t);
        EXPECT_EQ(d.data[w][0], r->value);
        EXPECT_NEAR(played_cents(d, t, 44100), 100.0 * (t - r->pitch), 0.05);
    }
}

TEST_F(SoundFontReader, RootKeyAndTuningGoIntoTheRate) {
    struct tuning_case {
        const char* what;
        uint8_t pitch;
        int8_t correction;
        uint32_t rate;
        std::vector<sf2_gen> inst_gens, preset_gens;
        double cents_at_key_60;   // expected pitch of key 60 above the sample as recorded
    };
    const tuning_case cases[] = {
        {"sample pitch", 60, 0, 44100, {}, {}, 0.0},
        {"sample pitch 72", 72, 0, 44100, {}, {}, -1200.0},
        {"root key override", 60, 0, 44100, {gen(SF2_ROOT_KEY, 69)}, {}, -900.0},
        {"unpitched sample", 255, 0, 44100, {}, {}, 0.0},
        {"pitch correction", 60, -37, 22050, {}, {}, -37.0},
        {"coarse and fine", 60, 0, 48000, {gen(SF2_COARSE_TUNE, 5), gen(SF2_FINE_TUNE, -20)}, {}, 480.0},
        {"preset tuning adds", 64, 12, 32000, {gen(SF2_COARSE_TUNE, 2), gen(SF2_FINE_TUNE, 10)},
         {gen(SF2_COARSE_TUNE, -3), gen(SF2_FINE_TUNE, 30)}, -400.0 + 12.0 - 100.0 + 40.0},
    };
    for (const tuning_case& c : cases) {
        SCOPED_TRACE(c.what);
        test::renew_bank();
        sf2_file f = one_preset({sf2_zone{c.inst_gens, 0}}, c.preset_gens);
        f.samples.push_back(sf2_sample::constant("s", 100, 300));
        f.samples[0].original_pitch = c.pitch;
        f.samples[0].correction = c.correction;
        f.samples[0].rate = c.rate;
        const instrument_def d = read(f);
        ASSERT_EQ(d.num_samples, 1);
        for (int t = 0; t < 128; ++t)
            ASSERT_NEAR(played_cents(d, t, c.rate), c.cents_at_key_60 + 100.0 * (t - 60), 0.05) << "key " << t;
    }
}

TEST_F(SoundFontReader, ScaleTuningIsExactAtTheRootAndSplitsTheKeyboardAmongTheWaves) {
    sf2_file f = one_preset({sf2_zone{{gen(SF2_SCALE_TUNING, 50)}, 0}});
    f.samples.push_back(sf2_sample::constant("s", 100, 300));
    const instrument_def d = read(f);
    // One zone over all keys, halved while waves remain: 32 runs of four keys.
    ASSERT_EQ(d.num_samples, MAX_WAVES);
    EXPECT_NEAR(played_cents(d, 60, 44100), 0.0, 0.05);
    double worst = 0.0;
    for (int t = 0; t < 128; ++t) {
        const double error = std::fabs(played_cents(d, t, 44100) - 50.0 * (t - 60));
        worst = std::max(worst, error);
    }
    // A wave carries 100 cents per key: over a run of four keys tuned at one of them the
    // error stays within three keys' 50 cents.
    EXPECT_LE(worst, 150.05);
    EXPECT_GT(worst, 0.0);
    for (int w = 0; w < d.num_samples; ++w) EXPECT_EQ(d.data[w], d.data[0]) << "the zone's sample is read once";
}

TEST_F(SoundFontReader, LoopModesAndLoopOffsets) {
    struct loop_case {
        const char* what;
        std::vector<sf2_gen> gens;
        uint32_t loop_start, loop_end;   // in the sample
        int looping;
        uint32_t want_start, want_end;   // in the wave
    };
    const loop_case cases[] = {
        {"mode 0 does not loop", {gen(SF2_SAMPLE_MODES, 0)}, 1000, 2000, 0, 0, 0},
        {"mode 1 loops", {gen(SF2_SAMPLE_MODES, 1)}, 1000, 2000, 1, 1000, 2000},
        {"mode 2 does not loop", {gen(SF2_SAMPLE_MODES, 2)}, 1000, 2000, 0, 0, 0},
        {"mode 3 loops", {gen(SF2_SAMPLE_MODES, 3)}, 1000, 2000, 1, 1000, 2000},
        {"loop offsets", {gen(SF2_SAMPLE_MODES, 1), gen(SF2_LOOP_START_OFFSET, -10), gen(SF2_LOOP_END_OFFSET, 25)},
         1000, 2000, 1, 990, 2025},
        {"coarse loop offsets", {gen(SF2_SAMPLE_MODES, 1), gen(SF2_LOOP_START_COARSE_OFFSET, 1),
          gen(SF2_LOOP_END_COARSE_OFFSET, 1)}, 1000, 2000, 1, 33768, 34768},
        {"loop moved with the start", {gen(SF2_SAMPLE_MODES, 1), gen(SF2_START_OFFSET, 300)}, 1000, 2000, 1, 700,
         1700},
        {"loop past the end", {gen(SF2_SAMPLE_MODES, 1), gen(SF2_LOOP_END_OFFSET, 30000)}, 1000, 30000, 0, 0, 0},
        {"loop before the start", {gen(SF2_SAMPLE_MODES, 1), gen(SF2_START_OFFSET, 1500)}, 1000, 2000, 0, 0, 0},
        {"empty loop", {gen(SF2_SAMPLE_MODES, 1)}, 1000, 1000, 0, 0, 0},
    };
    for (const loop_case& c : cases) {
        SCOPED_TRACE(c.what);
        test::renew_bank();
        sf2_file f = one_preset({sf2_zone{c.gens, 0}});
        f.samples.push_back(sf2_sample::constant("s", 7, 40000));
        f.samples[0].loop_start = c.loop_start;
        f.samples[0].loop_end = c.loop_end;
        const instrument_def d = read(f);
        ASSERT_EQ(d.num_samples, 1);
        EXPECT_EQ(d.looping, c.looping);
        EXPECT_EQ(d.loop_start[0], c.want_start);
        EXPECT_EQ(d.loop_end[0], c.want_end);
        EXPECT_LE(d.loop_end[0], d.length[0]);
    }
}

TEST_F(SoundFontReader, SampleOffsetsPickTheStretchThatIsRead) {
    struct offset_case {
        const char* what;
        std::vector<sf2_gen> gens;
        uint32_t first, length;   // first point and count read from the sample
    };
    const uint32_t n = 70000;
    const offset_case cases[] = {
        {"whole sample", {}, 0, n},
        {"start and end offsets", {gen(SF2_START_OFFSET, 100), gen(SF2_END_OFFSET, -50)}, 100, n - 150},
        {"coarse start", {gen(SF2_START_COARSE_OFFSET, 1), gen(SF2_START_OFFSET, 5)}, 32773, n - 32773},
        {"coarse end", {gen(SF2_END_COARSE_OFFSET, -1)}, 0, n - 32768},
        {"end into the zero points", {gen(SF2_END_OFFSET, 20)}, 0, n + 20},
    };
    for (const offset_case& c : cases) {
        SCOPED_TRACE(c.what);
        test::renew_bank();
        sf2_file f = one_preset({sf2_zone{c.gens, 0}});
        sf2_sample s;
        for (uint32_t i = 0; i < n; ++i) s.data.push_back(static_cast<int16_t>(i % 30011));
        f.samples.push_back(s);
        const instrument_def d = read(f);
        ASSERT_EQ(d.num_samples, 1);
        ASSERT_EQ(d.length[0], c.length);
        for (uint32_t i = 0; i < c.length; i += 997) {
            const uint32_t at = c.first + i;
            ASSERT_EQ(d.data[0][i], at < n ? static_cast<int16_t>(at % 30011) : 0) << i;
        }
    }
}

TEST_F(SoundFontReader, GlobalZonesAndPresetGeneratorsAddUp) {
    sf2_file f;
    for (int16_t v : {1000, 2000, 3000, 4000}) f.samples.push_back(sf2_sample::constant("s", v, 400));
    // Instrument: a global zone (coarse +12, attenuation 100), a zone that takes it, one
    // that replaces the coarse tune, a later zone without a sample (ignored, not global),
    // and a zone outside velocity 100.
    f.instruments.push_back({"Inst",
                             {sf2_zone{{gen(SF2_COARSE_TUNE, 12), gen(SF2_ATTENUATION, 100)}, -1},
                              sf2_zone{{key_range(0, 40)}, 0},
                              sf2_zone{{key_range(41, 80), gen(SF2_COARSE_TUNE, 1)}, 1},
                              sf2_zone{{key_range(81, 127), gen(SF2_COARSE_TUNE, 24)}, -1},
                              sf2_zone{{key_range(81, 127), vel_range(0, 99)}, 2},
                              sf2_zone{{key_range(81, 127), vel_range(100, 127)}, 3}}});
    // Preset: a global zone (fine +30) and one zone over keys 20 to 100 that adds coarse +2
    // and attenuation 50; the root key and sample offsets of a preset zone do not count.
    f.presets.push_back({"Preset", 0, 0,
                         {sf2_zone{{gen(SF2_FINE_TUNE, 30)}, -1},
                          sf2_zone{{key_range(20, 100), gen(SF2_COARSE_TUNE, 2), gen(SF2_ATTENUATION, 50),
                                    gen(SF2_ROOT_KEY, 10), gen(SF2_START_OFFSET, 100)},
                                   0}}});
    const instrument_def d = read(f);
    ASSERT_EQ(d.num_samples, 3);
    const int16_t attenuated = static_cast<int16_t>(std::lrint(1000.0 * std::pow(10.0, -150.0 / 500.0)));
    struct expect {
        int low;
        int16_t first;
        double cents_at_60;
    };
    const expect waves[] = {{81, static_cast<int16_t>(std::lrint(4000.0 * std::pow(10.0, -150.0 / 500.0))), 1430.0},
                            {41, static_cast<int16_t>(std::lrint(2000.0 * std::pow(10.0, -150.0 / 500.0))), 330.0},
                            {20, attenuated, 1430.0}};
    for (int w = 0; w < 3; ++w) {
        SCOPED_TRACE(w);
        // The lowest wave is rooted at the key of its run (20 to 40) nearest its root key, 60.
        EXPECT_EQ(d.root_note[w], w == 2 ? 40 : waves[w].low);
        EXPECT_EQ(d.data[w][0], waves[w].first);
        EXPECT_EQ(d.length[w], 400u);
        const int key = waves[w].low + 2;
        EXPECT_NEAR(played_cents(d, key, 44100), waves[w].cents_at_60 + 100.0 * (key - 60), 0.05);
    }
}

TEST_F(SoundFontReader, StereoPairsPlayTheirLeftSampleAndLayersTheFirstZone) {
    sf2_file f;
    f.samples.push_back(sf2_sample::constant("R", 111, 300));
    f.samples.back().type = 2;
    f.samples.back().link = 1;
    f.samples.push_back(sf2_sample::constant("L", 222, 300));
    f.samples.back().type = 4;
    f.samples.back().link = 0;
    f.samples.push_back(sf2_sample::constant("lone right", 333, 300));
    f.samples.back().type = 2;
    f.samples.push_back(sf2_sample::constant("layer", 444, 300));
    // Keys 0-59: the pair, right zone first. Keys 60-127: a right sample alone, with a
    // layer from key 90 up that comes second and so is not played.
    f.instruments.push_back({"Inst",
                             {sf2_zone{{key_range(0, 59), gen(SF2_PAN, 500)}, 0},
                              sf2_zone{{key_range(0, 59), gen(SF2_PAN, -500)}, 1},
                              sf2_zone{{key_range(60, 127)}, 2},
                              sf2_zone{{key_range(90, 127)}, 3}}});
    f.presets.push_back({"Preset", 0, 0, {sf2_zone{{}, 0}}});
    const instrument_def d = read(f);
    ASSERT_EQ(d.num_samples, 3);
    // Keys 90 up: the layer, since a right sample yields to any other zone at its keys.
    EXPECT_EQ(d.root_note[0], 90);
    EXPECT_EQ(d.data[0][0], 444);
    EXPECT_EQ(d.root_note[1], 60);
    EXPECT_EQ(d.data[1][0], 333);
    EXPECT_EQ(d.root_note[2], 59);   // the key of 0 to 59 nearest its root key, 60
    EXPECT_EQ(d.data[2][0], 222);

    // Two mono layers over the same keys: the first one plays them all.
    test::renew_bank();
    sf2_file layers = one_preset({sf2_zone{{}, 0}, sf2_zone{{key_range(50, 70)}, 1}});
    layers.samples.push_back(sf2_sample::constant("first", 1, 300));
    layers.samples.push_back(sf2_sample::constant("second", 2, 300));
    const instrument_def l = read(layers);
    ASSERT_EQ(l.num_samples, 1);
    EXPECT_EQ(l.data[0][0], 1);
}

TEST_F(SoundFontReader, MoreKeyRangesThanWavesKeepTheWidest) {
    sf2_file f = one_preset({});
    // 40 zones: keys 3z to 3z+2, but every fifth zone covers two keys only.
    for (int z = 0; z < 40; ++z) {
        f.samples.push_back(sf2_sample::constant("s", static_cast<int16_t>(z + 1), 300));
        f.samples.back().original_pitch = static_cast<uint8_t>(3 * z);
        f.instruments[0].zones.push_back({{key_range(3 * z, 3 * z + (z % 5 == 0 ? 1 : 2))}, z});
    }
    const instrument_def d = read(f);
    ASSERT_EQ(d.num_samples, MAX_WAVES);
    for (int w = 0; w < d.num_samples; ++w) {
        if (w > 0) {
            EXPECT_LT(d.root_note[w], d.root_note[w - 1]);
        }
        // Each wave is one of the wider zones, rooted at its low key.
        const int z = d.data[w][0] - 1;
        EXPECT_NE(z % 5, 0) << w;
        EXPECT_EQ(d.root_note[w], 3 * z);
    }
    // The keys of a zone that was left out are played by the zone below, in tune.
    for (int t = 0; t < 120; ++t) {
        const int w = played_wave(d, t);
        EXPECT_NEAR(played_cents(d, t, 44100), 100.0 * (t - d.root_note[w]), 0.05) << t;
        if (t >= 3) {
            EXPECT_LE(d.root_note[w], t);
        }
    }
}

TEST_F(SoundFontReader, DrumKeysTakeTheirZoneWithTheirPitchInTheRate) {
    sf2_file f;
    f.samples.push_back(sf2_sample::constant("kick", 500, 3000));
    f.samples.push_back(sf2_sample::constant("snare", 600, 2000));
    f.samples.back().rate = 22050;
    f.samples.push_back(sf2_sample::constant("tom", 700, 1000));
    f.instruments.push_back({"Kick", {sf2_zone{{key_range(35, 36)}, 0}}});
    f.instruments.push_back({"Snare", {sf2_zone{{key_range(38, 38), gen(SF2_FINE_TUNE, 50)}, 1}}});
    f.instruments.push_back(
        {"Toms", {sf2_zone{{key_range(41, 50), gen(SF2_SCALE_TUNING, 0), gen(SF2_ROOT_KEY, 45)}, 2}}});
    f.presets.push_back({"Standard", 0, 128, {sf2_zone{{}, 0}, sf2_zone{{}, 1}, sf2_zone{{}, 2}}});
    std::string error;
    auto bank = bank_of(f, &error);
    ASSERT_TRUE(bank) << error;
    const int kit = bank->find_preset(SOUNDFONT_DRUM_BANK, 0);
    ASSERT_GE(kit, 0);
    struct drum_case {
        int key;
        const char* name;
        int16_t value;
        uint32_t length;
        double rate;
    };
    const drum_case cases[] = {
        {35, "Kick", 500, 3000, 44100.0 * std::exp2(-25.0 / 12.0)},
        {36, "Kick", 500, 3000, 44100.0 * std::exp2(-24.0 / 12.0)},
        {38, "Snare", 600, 2000, 22050.0 * std::exp2((-2200.0 + 50.0) / 1200.0)},
        {41, "Toms", 700, 1000, 44100.0},
        {50, "Toms", 700, 1000, 44100.0},
    };
    for (const drum_case& c : cases) {
        SCOPED_TRACE(c.key);
        percussion_def d{};
        ASSERT_TRUE(bank->read_drum(kit, c.key, d, error)) << error;
        EXPECT_STREQ(d.name, c.name);
        EXPECT_EQ(d.data[0], c.value);
        EXPECT_EQ(d.length, c.length);
        EXPECT_EQ(d.rate, static_cast<uint32_t>(std::lround(c.rate)));
    }
    percussion_def none{};
    EXPECT_FALSE(bank->read_drum(kit, 37, none, error));
    EXPECT_NE(error.find("no sound for key 37"), std::string::npos) << error;
    EXPECT_EQ(none.data, nullptr);
}

TEST_F(SoundFontReader, OnlyTheSamplesOfThePresetsAskedForAreReadAndEachOnce) {
    sf2_file f;
    const uint32_t sizes[] = {1000, 2000, 4000};
    for (uint32_t n : sizes) f.samples.push_back(sf2_sample::constant("s", 1, n));
    for (int i = 0; i < 3; ++i) f.instruments.push_back({"I", {sf2_zone{{}, i}}});
    // Programs 0 to 2 each play their own sample; program 3 plays sample 1 again.
    for (int p = 0; p < 4; ++p) f.presets.push_back({"P", static_cast<uint16_t>(p), 0, {sf2_zone{{}, p == 3 ? 1 : p}}});
    scoped_temp_dir dir;
    ASSERT_TRUE(write_sf2(dir.file("bank.sf2"), f));
    std::string error;
    auto bank = soundfont::open(dir.file("bank.sf2"), error);
    ASSERT_TRUE(bank) << error;
    EXPECT_EQ(bank->bank_name(), "Test bank");
    EXPECT_EQ(bank->sample_bytes_read(), 0u);
    instrument_def d{};
    ASSERT_TRUE(bank->read_instrument(bank->find_preset(0, 1), d, error)) << error;
    EXPECT_EQ(bank->sample_bytes_read(), 2u * sizes[1]);
    ASSERT_TRUE(bank->read_instrument(bank->find_preset(0, 3), d, error)) << error;
    EXPECT_EQ(bank->sample_bytes_read(), 2u * sizes[1]);
    ASSERT_TRUE(bank->read_instrument(bank->find_preset(0, 0), d, error)) << error;
    EXPECT_EQ(bank->sample_bytes_read(), 2u * (sizes[0] + sizes[1]));
    EXPECT_LE(bank->furthest_read(), bank->file_size());
    // After the wave buffers go, the samples are read again.
    bank->forget_samples();
    ASSERT_TRUE(bank->read_instrument(bank->find_preset(0, 3), d, error)) << error;
    EXPECT_EQ(bank->sample_bytes_read(), 2u * (sizes[0] + 2 * sizes[1]));
    EXPECT_EQ(bank->find_preset(0, 4), -1);
    EXPECT_EQ(bank->find_preset(1, 0), -1);
}

TEST_F(SoundFontReader, APresetWithNothingAtVelocity100IsRefused) {
    sf2_file f = one_preset({sf2_zone{{vel_range(0, 64)}, 0}, sf2_zone{{vel_range(101, 127)}, 0}});
    f.samples.push_back(sf2_sample::constant("s", 1, 100));
    std::string error;
    auto bank = bank_of(f, &error);
    ASSERT_TRUE(bank) << error;
    instrument_def d{};
    d.num_samples = 7;
    EXPECT_FALSE(bank->read_instrument(0, d, error));
    EXPECT_NE(error.find("no zone that sounds at velocity 100"), std::string::npos) << error;
    EXPECT_EQ(d.num_samples, 7) << "a refused read leaves the record as it was";
}

sf2_file small_bank() {
    sf2_file f = one_preset({sf2_zone{{gen(SF2_SAMPLE_MODES, 1)}, 0}});
    f.samples.push_back(sf2_sample::sine("A", 441.0, 2000, 44100, 69, true));
    return f;
}

TEST_F(SoundFontReader, EveryCutOfABankIsRefused) {
    const std::vector<uint8_t> whole = build_sf2(small_bank());
    std::string error;
    ASSERT_TRUE(soundfont::from_bytes(whole.data(), whole.size(), "whole.sf2", error)) << error;
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        // The reader gets a copy of exactly `cut` bytes: under the sanitizers any read past
        // it would stop the test.
        error.clear();
        auto bank = soundfont::from_bytes(whole.data(), cut, "cut.sf2", error);
        ASSERT_FALSE(bank) << "cut at " << cut;
        ASSERT_EQ(error.rfind("cut.sf2: ", 0), 0u) << error;
    }
    // The same cuts with the RIFF size made to fit them: a chunk is then cut instead.
    for (size_t cut = 12; cut < whole.size(); ++cut) {
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
        put_le32(bytes, 4, static_cast<uint32_t>(cut - 8));
        error.clear();
        ASSERT_FALSE(soundfont::from_bytes(bytes.data(), bytes.size(), "cut.sf2", error)) << "cut at " << cut;
        ASSERT_EQ(error.rfind("cut.sf2: ", 0), 0u) << error;
    }
    error.clear();
    soundfont::from_bytes(whole.data(), whole.size() - 1, "cut.sf2", error);
    EXPECT_EQ(error, "cut.sf2: truncated: its RIFF header claims " + std::to_string(whole.size()) +
                         " bytes, the file holds " + std::to_string(whole.size() - 1));
}

TEST_F(SoundFontReader, ALyingBankIsRefusedWithWhatItGotWrong) {
    const std::vector<uint8_t> good = build_sf2(small_bank());
    auto at = [&](const char* id) {
        const size_t offset = sf2_chunk_offset(good, id);
        EXPECT_NE(offset, std::string::npos) << id;
        return offset;
    };
    struct lie {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        const char* message;
    };
    const lie lies[] = {
        {"not RIFF", [](auto& b) { b[0] = 'X'; }, "not a SoundFont 2 bank"},
        {"not sfbk", [](auto& b) { b[8] = 'x'; }, "not a SoundFont 2 bank"},
        {"pdta list past the form", [&](auto& b) { put_le32(b, at("phdr") - 8, 0x10000); }, "but the RIFF form has"},
        {"pgen past its list", [&](auto& b) { put_le32(b, at("pgen") + 4, 0x1000); }, "but its 'pdta' list has"},
        {"bank name into the next list", [&](auto& b) { put_le32(b, at("INAM") + 4, 10 + 8); },
         "but its 'INFO' list has 10 left"},
        {"pgen of odd records", [&](auto& b) { put_le32(b, at("pgen") + 4, 6); }, "not a whole number of 4-byte"},
        {"no shdr", [&](auto& b) { b[at("shdr")] = 'x'; }, "no 'shdr' chunk"},
        {"no smpl", [&](auto& b) { b[at("smpl")] = 'x'; }, "no sample data"},
        {"preset zones past pbag", [&](auto& b) { put_le16(b, at("phdr") + 8 + 38 + 24, 9); }, "point at zone 9"},
        {"preset zones backwards", [&](auto& b) { put_le16(b, at("phdr") + 8 + 24, 2); }, "zones run backwards"},
        {"generators past pgen", [&](auto& b) { put_le16(b, at("pbag") + 8 + 4, 40); }, "point at generator 40"},
        {"modulators past pmod", [&](auto& b) { put_le16(b, at("ibag") + 8 + 4 + 2, 3); }, "point at modulator 3"},
        {"missing instrument", [&](auto& b) { put_le16(b, at("pgen") + 8 + 2, 1); }, "names instrument 1"},
        {"missing sample", [&](auto& b) { put_le16(b, at("igen") + 8 + 4 + 2, 5); }, "names sample 5"},
        {"sample past the data", [&](auto& b) { put_le32(b, at("shdr") + 8 + 24, 5000); }, "past the 2046 samples"},
        {"sample ending before it starts", [&](auto& b) { put_le32(b, at("shdr") + 8 + 20, 2001); }, "runs from 2001"},
        {"no presets", [](auto& b) { b = build_sf2(sf2_file{}); }, "holds no presets"},
    };
    for (const lie& l : lies) {
        SCOPED_TRACE(l.what);
        std::vector<uint8_t> bytes = good;
        l.change(bytes);
        std::string error;
        auto bank = soundfont::from_bytes(bytes.data(), bytes.size(), "lie.sf2", error);
        EXPECT_FALSE(bank);
        EXPECT_NE(error.find(l.message), std::string::npos) << error;
        EXPECT_EQ(error.rfind("lie.sf2: ", 0), 0u) << error;
    }
}

TEST_F(SoundFontReader, NothingPastTheRiffFormIsRead) {
    std::vector<uint8_t> bytes = build_sf2(small_bank());
    const size_t form = bytes.size();
    bytes.resize(form + 5000, 0xee);   // bytes after the form: not part of the bank
    std::string error;
    auto bank = soundfont::from_bytes(bytes.data(), bytes.size(), "tail.sf2", error);
    ASSERT_TRUE(bank) << error;
    instrument_def d{};
    ASSERT_TRUE(bank->read_instrument(0, d, error)) << error;
    EXPECT_LE(bank->furthest_read(), form);
    EXPECT_EQ(d.data[0][d.length[0] - 1], small_bank().samples[0].data.back());
}

constexpr const char* TIMGM6MB = "/usr/share/sounds/sf2/TimGM6mb.sf2";

TEST_F(SoundFontReader, TimGM6mbGivesEveryProgramAndTheGeneralMidiDrums) {
    if (!std::filesystem::is_regular_file(TIMGM6MB)) GTEST_SKIP() << TIMGM6MB << " is not installed";
    std::string error;
    auto bank = soundfont::open(TIMGM6MB, error);
    ASSERT_TRUE(bank) << error;
    // One program alone reads a small part of the bank.
    instrument_def d{};
    ASSERT_TRUE(bank->read_instrument(bank->find_preset(0, 0), d, error)) << error;
    EXPECT_GT(bank->sample_bytes_read(), 0u);
    EXPECT_LT(bank->sample_bytes_read(), bank->file_size() / 4);
    for (int program = 0; program < 128; ++program) {
        SCOPED_TRACE(program);
        const int preset = bank->find_preset(0, program);
        ASSERT_GE(preset, 0);
        d = instrument_def{};
        ASSERT_TRUE(bank->read_instrument(preset, d, error)) << error;
        ASSERT_GE(d.num_samples, 1);
        ASSERT_LE(d.num_samples, MAX_WAVES);
        for (int w = 0; w < d.num_samples; ++w) {
            ASSERT_TRUE(d.data[w]);
            ASSERT_GT(d.length[w], 0u);
            ASSERT_GT(d.wave_rate[w], 0u);
            ASSERT_LE(d.loop_end[w], d.length[w]);
            if (w > 0) {
                ASSERT_LT(d.root_note[w], d.root_note[w - 1]);
            }
        }
    }
    const int kit = bank->find_preset(SOUNDFONT_DRUM_BANK, 0);
    ASSERT_GE(kit, 0);
    for (int key = 35; key <= 81; ++key) {
        SCOPED_TRACE(key);
        percussion_def p{};
        ASSERT_TRUE(bank->read_drum(kit, key, p, error)) << error;
        ASSERT_TRUE(p.data);
        ASSERT_GT(p.length, 0u);
        ASSERT_GT(p.rate, 0u);
    }
    EXPECT_LE(bank->furthest_read(), bank->file_size());
}

}  // namespace
}  // namespace vornu
