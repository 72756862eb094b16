// A loop counter carried across port writes: traced like any busy wait, timed from its start.
#include "portio/portio.hpp"
#include "tests/support/recording_trace.hpp"

#include <ctime>
#include <gtest/gtest.h>

namespace ombrel::testing {
namespace {

int64_t nowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

class CountingBackend final : public portio::Backend {
  public:
    const char* name() const override { return "counting"; }
    void write(uint16_t, uint8_t) override {}
    uint8_t read(uint16_t) override { return 0; }
    void waited(uint64_t iterations) override { reported += iterations; }
    uint64_t reported = 0;
};

using RunningCountTrace = PortTest;

TEST_F(RunningCountTrace, EachPieceIsTracedAndReportedLikeABusyWait) {
    auto counting = std::make_unique<CountingBackend>();
    CountingBackend* seen = counting.get();
    portio::useBackend(std::move(counting));
    portio::RunningCount count(0);
    portio::write(0x378, 1);
    count.countOn(11'200);
    portio::write(0x378, 0);
    count.countOn(170'800, 1'000'000);
    portio::routineReturned();
    EXPECT_EQ(trace.lines,
              (std::vector<std::string>{"W 378 01", "T 11200", "W 378 00", "T 170800"}));
    EXPECT_EQ(count.counted(), 182'000u);
    EXPECT_EQ(seen->reported, 182'000u);
}

// Only the lower bound is a property: a count never ends before its iterations have passed since
// its start, whether it spins or sleeps first. How closely it ends is measured in the bench.
TEST(RunningCountTiming, NeverEndsBeforeTheWholeCountHasPassedSinceTheStart) {
    constexpr int rate = 100; // 100 iterations per microsecond
    for (int64_t yieldNs : {int64_t{0}, int64_t{500'000}}) {
        const int64_t start = nowNs();
        portio::RunningCount count(rate);
        count.countOn(50'000); // 500 us
        EXPECT_GE(nowNs() - start, 500'000);
        count.countOn(150'000, yieldNs); // on to 2 ms
        EXPECT_GE(nowNs() - start, 2'000'000) << "yield " << yieldNs;
    }
}

} // namespace
} // namespace ombrel::testing
