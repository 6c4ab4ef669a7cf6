// Replays the saved SoundFont inputs (fuzz/regressions/soundfont) through the fuzz
// harness's own checks: each is opened as a bank, its first presets and drum keys are
// converted and loaded for a few notes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#define VORNU_FUZZ_CHECKS_ONLY
#include "../../fuzz/fuzz_soundfont.cpp"

namespace {

TEST(SoundFontFuzzRegressions, SavedInputsReadAndLoadCleanly) {
    const std::filesystem::path dir = VORNU_SOURCE_DIR "/fuzz/regressions/soundfont";
    ASSERT_TRUE(std::filesystem::is_directory(dir));
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const char* fault = check_soundfont_input(bytes.data(), bytes.size());
        EXPECT_EQ(fault, nullptr) << fault;
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

}  // namespace
