// The main of the GUI test programs. The interpreter thread, the command
// queue, the settings store and the application object live as long as the
// process, so such a program runs one test per process (CTest starts each
// test on its own). Run without a test named, or asked to run more than
// one, it says so and stops before any test runs, instead of failing at
// random; so every such program answers a whole-binary run alike.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class OneTestPerProcess : public ::testing::EmptyTestEventListener {
public:
    explicit OneTestPerProcess(std::string program) : program_(std::move(program)) {}
    void OnTestProgramStart(const ::testing::UnitTest &unit) override {
        const int count = unit.test_to_run_count();
        const bool named = ::testing::GTEST_FLAG(filter) != "*";
        if (named && count <= 1 && ::testing::GTEST_FLAG(repeat) == 1) return;
        const std::string selected =
            count > 1 ? ", but " + std::to_string(count) + " were selected" : std::string();
        std::fprintf(stderr,
                     "%s runs one test per process%s: name one with "
                     "--gtest_filter=Suite.Test, or run them all with ctest\n",
                     program_.c_str(), selected.c_str());
        std::fflush(stderr);
        std::_Exit(2);
    }

private:
    std::string program_;
};

} // namespace

int main(int argc, char **argv) {
    const std::string program = argc > 0 ? argv[0] : "test";
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new OneTestPerProcess(program));
    return RUN_ALL_TESTS();
}
