// The tests' main: each test starts on a fresh engine bound to its thread, and the engine
// goes when the test ends.
#include <gtest/gtest.h>

#include <memory>

#include "support/fresh_engine.h"

namespace {

class fresh_engine_per_test : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override { engine_ = std::make_unique<vornu::scoped_engine>(); }
    void OnTestEnd(const testing::TestInfo&) override { engine_.reset(); }

private:
    std::unique_ptr<vornu::scoped_engine> engine_;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new fresh_engine_per_test);
    return RUN_ALL_TESTS();
}
