// Timetest of each camera library, bound by name from its file like the program binds it.
#include "portio/portio.hpp"
#include "tests/support/recording_trace.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ombrel {
namespace {

using TimetestFn = void (*)(int16_t*);

// Owns one dlopen handle for the length of a test. If loading fails the handle stays null, the
// test reports dlerror, and the destructor has nothing to close.
struct Library {
    void* handle = nullptr;
    explicit Library(const std::string& name)
        : handle(dlopen((std::string(OMBREL_BIN_DIR) + "/" + name).c_str(), RTLD_NOW)) {}
    ~Library() {
        if (handle != nullptr) dlclose(handle);
    }
    // A copy would close the same handle a second time.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

class Timetest : public testing::PortTest, public ::testing::WithParamInterface<const char*> {
  protected:
    // The first clock reading returns start and each later one end, so the elapsed time is exact
    // and the test does not depend on real time.
    void clockShows(int64_t start, int64_t end) {
        reads = 0;
        portio::setMillisecondClock([this, start, end] { return reads++ == 0 ? start : end; });
    }
    int reads = 0;
};

// The 500 ms and 40 ms cases follow 10000 / ms, giving 20 and 250. An elapsed time of 0 must give
// 0, and 3 ms gives 3276.
TEST_P(Timetest, ReportsIterationsPerMicrosecondAndTheWaitsCountAtThatRate) {
    Library library(GetParam());
    ASSERT_NE(library.handle, nullptr) << dlerror();
    auto timetest = reinterpret_cast<TimetestFn>(dlsym(library.handle, "Timetest"));
    ASSERT_NE(timetest, nullptr);

    struct Case {
        int64_t elapsedMs;
        int16_t result;
    };
    for (const Case c : {Case{500, 20}, Case{0, 0}, Case{3, 3276}, Case{40, 250}}) {
        // No case expects -1, so a routine that stores nothing fails.
        int16_t result = -1;
        clockShows(1000, 1000 + c.elapsedMs);
        timetest(&result);
        EXPECT_EQ(result, c.result) << c.elapsedMs << " ms";
        // One reading before the loop and one after it.
        EXPECT_EQ(reads, 2);
        EXPECT_EQ(portio::delayRate(), c.result);
    }
    EXPECT_TRUE(trace.lines.empty()) << "the calibration loop is not traced";
}

TEST_P(Timetest, OnlyTheLibrarysRoutinesAreExported) {
    Library library(GetParam());
    ASSERT_NE(library.handle, nullptr) << dlerror();
    // These are mangled signatures of internal helpers, so they have to be updated when a helper's
    // name or parameter types change.
    EXPECT_EQ(dlsym(library.handle, "_ZN6ombrel6camlib15threeNibbleReadERKNS0_4PortE"), nullptr);
    EXPECT_EQ(
        dlsym(library.handle, "_ZN6ombrel6camlib13storeTimetestEPsNS_6portio15CalibrationLoopE"),
        nullptr);
}

INSTANTIATE_TEST_SUITE_P(CameraLibraries, Timetest,
                         ::testing::Values("libcamlib1.so", "libcamlib2.so", "libcamlib3.so"));

} // namespace
} // namespace ombrel
