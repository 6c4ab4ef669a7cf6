// Replays the saved patch inputs (fuzz/regressions/patch) through the fuzz harness's own
// checks: each is read as an instrument and as a drum sound and loaded for a few notes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#define VORNU_FUZZ_CHECKS_ONLY
#include "../../fuzz/fuzz_patch.cpp"

namespace {

TEST(PatchFuzzRegressions, SavedInputsReadAndLoadCleanly) {
    const std::filesystem::path dir = VORNU_SOURCE_DIR "/fuzz/regressions/patch";
    ASSERT_TRUE(std::filesystem::is_directory(dir));
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        testing::internal::CaptureStdout();
        const char* fault = check_patch_input(bytes.data(), bytes.size());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(fault, nullptr) << fault;
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

}  // namespace
