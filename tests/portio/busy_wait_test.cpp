// Calibration: the rate reported for a measured loop time, the clock it reads, and the
// self-calibration before the first wait.
#include "portio/portio.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace ombrel {
namespace {

using portio::CalibrationLoop;

struct RateCase {
    int64_t elapsedMs;
    int16_t countDownDouble;
    int16_t countUpSingle; // single precision: 4 / 1000 x 1,000,000 is a hair above 4000
};

TEST(DelayRate, IsTenThousandOverTheElapsedMillisecondsTruncatedAndCapped) {
    const RateCase cases[] = {
        {500, 20, 20},
        {10'000, 1, 1},
        {20'001, 0, 0},
        {7, 1428, 1428},
        {4, 2500, 2499},
        {3, 3276, 3276}, // 3333 would make the long delay overflow a signed 16-bit
                         // number
        {1, 3276, 3276},
        {0, 0, 0}, // no tick: the zero divisor reports 0
        {-5, 0, 0},
    };
    for (const RateCase& c : cases) {
        EXPECT_EQ(portio::delayRateFromElapsed(CalibrationLoop::CountDownDouble, c.elapsedMs),
                  c.countDownDouble)
            << "elapsed " << c.elapsedMs << " ms";
        EXPECT_EQ(portio::delayRateFromElapsed(CalibrationLoop::CountUpSingle, c.elapsedMs),
                  c.countUpSingle)
            << "elapsed " << c.elapsedMs << " ms";
    }
}

class Calibration : public ::testing::Test {
  protected:
    void SetUp() override { portio::resetFromEnvironment(); }
    void TearDown() override { portio::resetFromEnvironment(); }

    // A clock that shows the given readings one after the other, then stays at the last.
    void clockShows(std::vector<int64_t> readings) {
        portio::setMillisecondClock([this, readings] {
            ++clockReads;
            const std::size_t i = std::min<std::size_t>(clockReads - 1, readings.size() - 1);
            return readings[i];
        });
    }
    int clockReads = 0;
};

TEST_F(Calibration, ReadsTheClockAroundTheLoopAndRemembersTheRate) {
    clockShows({1000, 1500});
    EXPECT_EQ(portio::calibrate(CalibrationLoop::CountDownDouble), 20);
    EXPECT_EQ(clockReads, 2);
    EXPECT_EQ(portio::delayRate(), 20);

    clockShows({7, 7});
    EXPECT_EQ(portio::calibrate(CalibrationLoop::CountUpSingle), 0);
    EXPECT_EQ(portio::delayRate(), 0);
}

TEST_F(Calibration, FirstWaitCalibratesOnceWhenNobodyDid) {
    EXPECT_EQ(portio::delayRate(), -1);
    clockShows({0, 0}); // no tick: rate 0, so the waits below take no time
    portio::busyWait(5);
    EXPECT_EQ(clockReads, 2);
    EXPECT_EQ(portio::delayRate(), 0);
    portio::busyWait(1'000'000'000);
    EXPECT_EQ(clockReads, 2);
}

TEST_F(Calibration, AnExplicitRateSkipsTheSelfCalibration) {
    clockShows({0, 0});
    portio::setDelayRate(0);
    portio::busyWait(5);
    EXPECT_EQ(clockReads, 0);
}

} // namespace
} // namespace ombrel
