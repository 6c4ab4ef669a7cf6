// The patch reader: wave conversion and fill-out, unsigned data, root notes and their
// order, percussion mode, refusal of foreign and broken files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "instruments/instruments.h"
#include "instruments/wave_pool.h"
#include "support/pat_writer.h"
#include "support/fresh_engine.h"

namespace vornu {
namespace {

using test::build_pat;
using test::note_frequency;
using test::pat_file;
using test::pat_wave;

class PatchReader : public ::testing::Test {
protected:
    void SetUp() override { test::renew_bank(); }
    void TearDown() override { test::renew_bank(); }

    // Reads pat through a real file, as the loaders do; returns read_patch's result and
    // leaves what it printed in printed.
    int read(const pat_file& pat, int percussion, int index = 0) {
        std::string path = dir.file("p.pat");
        EXPECT_TRUE(test::write_pat(path, pat));
        testing::internal::CaptureStdout();
        int result = read_patch(path.c_str(), index, percussion);
        printed = testing::internal::GetCapturedStdout();
        return result;
    }

    int read_bytes(const std::vector<uint8_t>& bytes, int percussion) {
        testing::internal::CaptureStdout();
        int result = read_patch_bytes(bytes.data(), bytes.size(), "mem.pat", 0, percussion);
        printed = testing::internal::GetCapturedStdout();
        return result;
    }

    test::scoped_temp_dir dir;
    std::string printed;
};

std::vector<int16_t> ramp(size_t n) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(static_cast<uint16_t>(i * 3 - 5000));
    return s;
}

TEST_F(PatchReader, ShortWaveIsFilledOutWithItsNextToLastSample) {
    pat_file pat;
    pat.waves.push_back(pat_wave::ramp(100));
    ASSERT_EQ(read(pat, 0), 1);
    const instrument_def& d = cur_bank().converted_instrument_def;
    ASSERT_EQ(d.num_samples, 1);
    ASSERT_EQ(d.length[0], 9999u);
    auto want = ramp(100);
    for (int i = 0; i <= 98; ++i) ASSERT_EQ(d.data[0][i], want[i]) << i;
    for (int i = 99; i <= 9999; ++i) ASSERT_EQ(d.data[0][i], want[98]) << i;
}

TEST_F(PatchReader, WaveSizes) {
    struct size_case {
        uint32_t bytes;
        uint32_t length;     // expected playing length
        bool padded;         // filled out from sample bytes/2 - 2
    };
    const size_case cases[] = {
        {20000, 10000, false},  // exactly 10000 samples: untouched
        {20001, 10000, false},  // odd size: the last byte is never a sample
        {19998, 9999, true},    // 9999 samples: still short, last sample replaced
        {40000, 20000, false},
        {201, 9999, true},      // odd and short
        {4, 9999, true},        // two samples: both become the first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        pat_file pat;
        pat_wave w = pat_wave::ramp((c.bytes + 1) / 2);
        w.data.resize(c.bytes);
        pat.waves.push_back(w);
        ASSERT_EQ(read(pat, 0), 1);
        const instrument_def& d = cur_bank().converted_instrument_def;
        ASSERT_EQ(d.length[0], c.length);
        auto want = ramp(c.bytes / 2);
        uint32_t real = c.bytes / 2;
        uint32_t kept = c.padded ? real - 1 : real;
        for (uint32_t i = 0; i < kept; ++i) ASSERT_EQ(d.data[0][i], want[i]) << i;
        if (c.padded) {
            for (uint32_t i = real - 1; i < 10000; ++i) ASSERT_EQ(d.data[0][i], want[real - 2]) << i;
        }
    }
}

TEST_F(PatchReader, WavesWithoutANextToLastSampleAreSilent) {
    for (uint32_t bytes : {0u, 1u, 2u, 3u}) {
        for (bool is_unsigned : {false, true}) {
            SCOPED_TRACE(testing::Message() << bytes << " bytes, unsigned " << is_unsigned);
            pat_file pat;
            pat_wave w;
            w.data.assign(bytes, 0x7f);
            if (is_unsigned) w.modes |= 2;
            pat.waves.push_back(w);
            ASSERT_EQ(read(pat, 0), 1);
            ASSERT_EQ(cur_bank().converted_instrument_def.length[0], 9999u);
            for (int i = 0; i < 10000; ++i) ASSERT_EQ(cur_bank().converted_instrument_def.data[0][i], 0) << i;
        }
    }
}

TEST_F(PatchReader, UnsignedDataIsCentred) {
    pat_file pat;
    pat.waves.push_back(pat_wave::from_unsigned({0, 32768, 65535, 1, 65534, 0}));
    ASSERT_EQ(read(pat, 0), 1);
    const int16_t* s = cur_bank().converted_instrument_def.data[0];
    EXPECT_EQ(s[0], -32768);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[2], 32767);
    EXPECT_EQ(s[3], -32767);
    EXPECT_EQ(s[4], 32766);
    EXPECT_EQ(s[5], 32766);   // the last sample is replaced by the filling value
    EXPECT_EQ(s[9999], 32766);

    // The same bit pattern without the unsigned bit is read as signed.
    pat.waves[0].modes &= ~2;
    ASSERT_EQ(read(pat, 0), 1);
    EXPECT_EQ(cur_bank().converted_instrument_def.data[0][0], 0);
    EXPECT_EQ(cur_bank().converted_instrument_def.data[0][1], -32768);
    EXPECT_EQ(cur_bank().converted_instrument_def.data[0][2], -1);
}

TEST_F(PatchReader, WavesAreOrderedByFallingRootNoteWithTheirFields) {
    pat_file pat;
    const int roots[] = {60, 72, 48, 72};
    for (int w = 0; w < 4; ++w) {
        pat_wave wave = pat_wave::ramp(10000 + 10 * w);   // length tells the waves apart
        wave.root_frequency = note_frequency(roots[w]);
        wave.loop_start = 100 * (w + 1) + 1;   // odd byte offsets: halved, rounded down
        wave.loop_end = 1000 * (w + 1) + 1;
        wave.rate = static_cast<uint16_t>(8000 + w);
        wave.modes = (w == 3) ? 1 | 4 : 1;
        pat.waves.push_back(wave);
    }
    ASSERT_EQ(read(pat, 0), 1);
    const instrument_def& d = cur_bank().converted_instrument_def;
    ASSERT_EQ(d.num_samples, 4);
    // File waves 1 and 3 (both 72) keep their file order, then 60, then 48.
    const int file_index[] = {1, 3, 0, 2};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        int w = file_index[k];
        EXPECT_EQ(d.root_note[k], roots[w]);
        EXPECT_EQ(d.length[k], 10000u + 10 * w);
        EXPECT_EQ(d.loop_start[k], static_cast<uint32_t>(50 * (w + 1)));
        EXPECT_EQ(d.loop_end[k], static_cast<uint32_t>(500 * (w + 1)));
        EXPECT_EQ(d.wave_rate[k], static_cast<uint32_t>(8000 + w));   // moved with its wave
        EXPECT_EQ(d.data[k][0], ramp(1)[0]);
        EXPECT_EQ(d.data[k][d.length[k] - 1], ramp(d.length[k])[d.length[k] - 1]);
    }
    EXPECT_EQ(d.rate, 8003u);   // the last wave in the file decides rate and looping
    EXPECT_EQ(d.looping, 1);
}

// Equal root notes are never exchanged with each other, but each can be exchanged with a
// third wave: then the one later in the file can end up first, and it is the one a note at
// that root plays.
TEST_F(PatchReader, WavesWithEqualRootNotes) {
    struct order_case {
        std::vector<int> roots;         // in file order
        std::vector<int> file_index;    // the file wave at each position after the read
    };
    const order_case cases[] = {
        {{60, 60, 48}, {0, 1, 2}},          // nothing above them: file order stays
        {{72, 60, 60}, {0, 1, 2}},
        {{48, 60, 60, 72}, {3, 2, 1, 0}},   // moved past 48 and 72: the two 60s reversed
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.roots));
        pat_file pat;
        for (size_t w = 0; w < c.roots.size(); ++w) {
            pat.waves.push_back(pat_wave::ramp(10000 + 10 * w));   // length tells the waves apart
            pat.waves.back().root_frequency = note_frequency(c.roots[w]);
        }
        ASSERT_EQ(read(pat, 0), 1);
        for (size_t k = 0; k < c.file_index.size(); ++k) {
            EXPECT_EQ(cur_bank().converted_instrument_def.root_note[k], c.roots[c.file_index[k]]) << "position " << k;
            EXPECT_EQ(cur_bank().converted_instrument_def.length[k], 10000u + 10 * c.file_index[k]) << "position " << k;
        }
    }
}

TEST_F(PatchReader, MelodicNameComesFromTheInstrumentTable) {
    PrepareInstrumentTables();
    pat_file pat;
    pat.instrument_name = "FromThePatch";
    pat.waves.push_back(pat_wave::ramp(10));
    ASSERT_EQ(read(pat, 0, 40), 1);
    EXPECT_STREQ(cur_bank().converted_instrument_def.name, "Violin");
}

TEST_F(PatchReader, RootNoteSearch) {
    struct freq_case {
        int32_t frequency;
        int note;
    };
    const freq_case cases[] = {
        {0, 12},            // first entry within the initial distance
        {10000000, 60},     // 10 kHz: nothing within 1000 Hz
        {8900000, 119},     // 998 Hz above the top entry
        {8903000, 60},      // 1000.865 Hz above it
        {-5000, 12},
        {440000, 69},
        {452000, 69},       // 12 Hz sharp: still nearest to 440
        {453500, 70},
        {16354, 12},
        {7902135, 119},
    };
    for (const auto& c : cases) EXPECT_EQ(SearchForMidiNoteNum(c.frequency), c.note) << c.frequency;
    for (int note = 12; note <= 119; ++note) EXPECT_EQ(SearchForMidiNoteNum(note_frequency(note)), note);
}

TEST_F(PatchReader, FrequencyTableIsTheEqualTemperedScale) {
    EXPECT_FLOAT_EQ(freq_table[0], 16.354f);
    EXPECT_FLOAT_EQ(freq_table[57], 440.0f);
    EXPECT_FLOAT_EQ(freq_table[107], 7902.135f);
    for (int i = 1; i < 107; ++i) {
        double exact = 440.0 * std::pow(2.0, (i + 12 - 69) / 12.0);
        EXPECT_NEAR(freq_table[i], exact, 0.0006) << i;
    }
}

TEST_F(PatchReader, PercussionKeepsTheLastWaveAndAFifteenCharacterName) {
    pat_file pat;
    pat.instrument_name = "ABCDEFGHIJKLMNOP";
    for (int w = 0; w < 3; ++w) {
        pat_wave wave = pat_wave::ramp(10000 + w);
        wave.rate = static_cast<uint16_t>(11025 * (w + 1));
        wave.root_frequency = note_frequency(40 + w);
        wave.modes = 1 | 4;
        pat.waves.push_back(wave);
    }
    ASSERT_EQ(read(pat, 1), 1);
    const percussion_def& d = cur_bank().converted_percussion_def;
    EXPECT_STREQ(d.name, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(d.rate, 33075u);
    EXPECT_EQ(d.length, 10002u);
    ASSERT_NE(d.data, nullptr);
    auto want = ramp(10002);
    for (int i = 0; i < 10002; ++i) ASSERT_EQ(d.data[i], want[i]) << i;
}

TEST_F(PatchReader, ALayerWithoutWavesYieldsNoSound) {
    pat_file full;
    full.waves.push_back(pat_wave::ramp(50));
    pat_file empty;   // no waves
    for (int percussion : {0, 1}) {
        SCOPED_TRACE(percussion);
        ASSERT_EQ(read(full, percussion), 1);
        ASSERT_EQ(read(empty, percussion), 1);
        if (percussion) {
            EXPECT_EQ(cur_bank().converted_percussion_def.data, nullptr);
            EXPECT_EQ(cur_bank().converted_percussion_def.length, 0u);
            EXPECT_EQ(cur_bank().converted_percussion_def.rate, 0u);
        } else {
            EXPECT_EQ(cur_bank().converted_instrument_def.num_samples, 0);
            for (int w = 0; w < MAX_WAVES; ++w) {
                EXPECT_EQ(cur_bank().converted_instrument_def.data[w], nullptr);
                EXPECT_EQ(cur_bank().converted_instrument_def.length[w], 0u);
            }
        }
    }
}

TEST_F(PatchReader, AnInstrumentKeepsItsFirst32Waves) {
    pat_file pat;
    for (int w = 0; w < 40; ++w) {
        pat_wave wave = pat_wave::ramp(10);
        wave.root_frequency = note_frequency(20 + w);
        wave.rate = static_cast<uint16_t>(1000 + w);
        pat.waves.push_back(wave);
    }
    ASSERT_EQ(read(pat, 0), 1);
    const instrument_def& d = cur_bank().converted_instrument_def;
    ASSERT_EQ(d.num_samples, 32);
    EXPECT_EQ(d.root_note[0], 51);    // the 32nd file wave is the highest kept
    EXPECT_EQ(d.root_note[31], 20);
    EXPECT_EQ(d.rate, 1031u);

    ASSERT_EQ(read(pat, 1), 1);        // a drum sound is the patch's very last wave
    EXPECT_EQ(cur_bank().converted_percussion_def.rate, 1039u);
}

TEST_F(PatchReader, MessagesForMissingAndForeignFiles) {
    std::string missing = dir.file("nothing-here.pat");
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_patch(missing.c_str(), 0, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR OPENING FILE: " + missing + "\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ConvertPAT(missing.c_str(), 0, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR OPENING FILE: " + missing + "\n");

    const char* ids[] = {"ID#000003", "ID#00000", "", "ID#0000021"};
    for (const char* id : ids) {
        SCOPED_TRACE(id);
        pat_file pat;
        pat.id = id;
        pat.waves.push_back(pat_wave::ramp(10));
        EXPECT_EQ(read(pat, 0), 0);
        EXPECT_EQ(printed, dir.file("p.pat") + "  is NOT A VALID PATCH FILE!\n");
    }

    // A raw sample file is not a patch either.
    std::string raw = dir.file("x.raw");
    ASSERT_TRUE(test::write_file(raw, std::vector<uint8_t>(5000, 0x41)));
    testing::internal::CaptureStdout();
    EXPECT_EQ(ConvertPAT(raw.c_str(), 0, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), raw + "  is NOT A VALID PATCH FILE!\n");
}

// Two waves with data, so every field of every header and every wave is at some cut.
pat_file two_wave_patch() {
    pat_file pat;
    pat.waves.push_back(pat_wave::ramp(20));
    pat.waves.push_back(pat_wave::ramp(7));
    pat.waves[1].root_frequency = note_frequency(72);
    return pat;
}

TEST_F(PatchReader, TruncatedPatchesAreRefusedAtEveryLength) {
    std::vector<uint8_t> whole = build_pat(two_wave_patch());
    const std::string path = dir.file("cut.pat");
    // From memory, and from a file, which is read piece by piece.
    for (bool from_file : {false, true}) {
        const std::string name = from_file ? path : "mem.pat";
        const auto read_cut = [&](const std::vector<uint8_t>& bytes, int percussion) {
            if (!from_file) return read_bytes(bytes, percussion);
            EXPECT_TRUE(test::write_file(path, bytes));
            testing::internal::CaptureStdout();
            const int result = read_patch(path.c_str(), 0, percussion);
            printed = testing::internal::GetCapturedStdout();
            return result;
        };
        for (int percussion : {0, 1}) {
            for (size_t n = 0; n < whole.size(); ++n) {
                std::vector<uint8_t> cut(whole.begin(), whole.begin() + n);
                ASSERT_EQ(read_cut(cut, percussion), 0) << from_file << " " << n;
                ASSERT_EQ(printed, name + "  is NOT A VALID PATCH FILE!\n") << n;
                // Nothing of the refused read is left to be copied by mistake.
                if (percussion) {
                    ASSERT_EQ(cur_bank().converted_percussion_def.data, nullptr);
                } else {
                    ASSERT_EQ(cur_bank().converted_instrument_def.data[0], nullptr);
                }
            }
            EXPECT_EQ(read_cut(whole, percussion), 1);
            EXPECT_EQ(printed, "");
        }
    }
}

// Wave buffers are taken one after another from one stretch of memory: a refused read
// gives back all it took, and a drum patch keeps the room of its last wave only.
TEST_F(PatchReader, RefusedReadsAndDrumPatchesGiveTheirRoomBack) {
    const auto next_buffer = [] { return reinterpret_cast<uintptr_t>(new_wave_buffer(1).get()); };
    const uintptr_t start = next_buffer();
    ASSERT_EQ(next_buffer(), start) << "a buffer dropped at once gives its room back";
    std::vector<uint8_t> whole = build_pat(two_wave_patch());
    for (int percussion : {0, 1}) {
        // Cut inside the second wave's samples: the first wave was read.
        std::vector<uint8_t> cut(whole.begin(), whole.end() - 4);
        ASSERT_EQ(read_bytes(cut, percussion), 0);
        EXPECT_EQ(next_buffer(), start) << percussion;
    }
    pat_file drums;
    for (int w = 0; w < 3; ++w) drums.waves.push_back(pat_wave::ramp(30000));
    ASSERT_EQ(read_bytes(build_pat(drums), 1), 1);
    const uintptr_t used = next_buffer() - start;
    EXPECT_GE(used, 30000 * sizeof(int16_t));
    EXPECT_LT(used, 2 * 30000 * sizeof(int16_t));
    test::renew_bank();
    EXPECT_EQ(next_buffer(), start);
}

// The access of the mapping that holds address at ("rw-p", "---p"), from the process's map.
std::string access_at(uintptr_t at) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        unsigned long from = 0, to = 0;
        char access[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, access) == 3 && at >= from && at < to) return access;
    }
    return "unmapped";
}

// The stretch the buffers come from is only reserved: it is opened as buffers are taken,
// so the memory the system commits follows the waves held, and closed again when they
// are released.
TEST_F(PatchReader, WaveRoomIsOpenedAsBuffersAreTakenAndClosedWhenReleased) {
    constexpr uintptr_t MB = 1 << 20;
    wave_buffer first = new_wave_buffer(1);
    const uintptr_t start = reinterpret_cast<uintptr_t>(first.get());
    EXPECT_EQ(access_at(start), "rw-p");
    EXPECT_EQ(access_at(start + 64 * MB), "---p") << "room no buffer uses yet is not open";
    wave_buffer big = new_wave_buffer(100 * MB / sizeof(int16_t));
    const uintptr_t big_end = reinterpret_cast<uintptr_t>(big.get()) + 100 * MB;
    ASSERT_GT(big_end, start + 64 * MB) << "the buffers follow one another";
    big[100 * MB / sizeof(int16_t) - 1] = 1;   // its last sample can be written
    EXPECT_EQ(access_at(big_end - 1), "rw-p");
    EXPECT_EQ(access_at(big_end + 64 * MB), "---p");
    keep_wave_buffer(std::move(first));
    keep_wave_buffer(std::move(big));
    release_wave_buffers();
    EXPECT_EQ(access_at(start), "---p");
    EXPECT_EQ(access_at(big_end - 1), "---p");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(new_wave_buffer(1).get()), start) << "and open again for the next buffer";
}

TEST_F(PatchReader, FilesThatAreNotPlainFiles) {
    // A device without end and a directory: refused after their first bytes.
    for (std::string path : {std::string("/dev/zero"), dir.file("")}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(read_patch(path.c_str(), 0, 0), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), path + "  is NOT A VALID PATCH FILE!\n");
    }
    // A patch through a pipe is read to its end.
    const std::vector<uint8_t> whole = build_pat(two_wave_patch());
    const std::string fifo = dir.file("pipe.pat");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { EXPECT_TRUE(test::write_file(fifo, whole)); });
    EXPECT_EQ(read_patch(fifo.c_str(), 0, 0), 1);
    writer.join();
    ASSERT_EQ(cur_bank().converted_instrument_def.num_samples, 2);
    EXPECT_EQ(cur_bank().converted_instrument_def.root_note[0], 72);
}

TEST_F(PatchReader, SizesThatTheFileDoesNotHoldAreRefused) {
    struct lie {
        const char* what;
        void (*apply)(pat_file&);
    };
    const lie lies[] = {
        {"wave size one past the end", [](pat_file& p) { p.waves[1].claimed_size = 15; }},
        {"wave size of 4 GB", [](pat_file& p) { p.waves[0].claimed_size = 0xffffffffu; }},
        {"more waves than the file holds", [](pat_file& p) { p.claimed_waves = 3; }},
        {"255 waves of 4 GB",
         [](pat_file& p) {
             p.claimed_waves = 255;
             for (auto& w : p.waves) w.claimed_size = 0xffffffffu;
         }},
    };
    for (const auto& l : lies) {
        SCOPED_TRACE(l.what);
        pat_file pat = two_wave_patch();
        l.apply(pat);
        for (int percussion : {0, 1}) {
            EXPECT_EQ(read(pat, percussion), 0);
            EXPECT_EQ(printed, dir.file("p.pat") + "  is NOT A VALID PATCH FILE!\n");
        }
    }
    // Fewer waves claimed than present: the rest is simply not read.
    pat_file pat = two_wave_patch();
    pat.claimed_waves = 1;
    ASSERT_EQ(read(pat, 0), 1);
    EXPECT_EQ(cur_bank().converted_instrument_def.num_samples, 1);
}

TEST_F(PatchReader, FileAndMemoryReadsAgree) {
    pat_file pat = two_wave_patch();
    pat.waves[0].modes = 1 | 2 | 4;
    ASSERT_EQ(read(pat, 0), 1);
    instrument_def from_file = cur_bank().converted_instrument_def;
    std::vector<std::vector<int16_t>> waves;
    for (int w = 0; w < 2; ++w) waves.emplace_back(from_file.data[w], from_file.data[w] + from_file.length[w]);
    ASSERT_EQ(read_bytes(build_pat(pat), 0), 1);
    const instrument_def& m = cur_bank().converted_instrument_def;
    EXPECT_EQ(m.num_samples, from_file.num_samples);
    EXPECT_EQ(m.looping, from_file.looping);
    for (int w = 0; w < 2; ++w) {
        EXPECT_EQ(m.root_note[w], from_file.root_note[w]);
        EXPECT_EQ(std::vector<int16_t>(m.data[w], m.data[w] + m.length[w]), waves[w]);
    }
}

}  // namespace
}  // namespace vornu
