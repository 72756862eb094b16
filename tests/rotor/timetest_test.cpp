// The wheel library's own calibration.
#include "ombrel/rotor.h"
#include "portio/portio.hpp"
#include "tests/support/recording_trace.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace ombrel::testing {
namespace {

class RotorTimeTest : public PortTest {
  protected:
    // Hands out the readings in order and then repeats the last one, so extra clock reads stay in
    // range and still show up in clockReads. readings must not be empty.
    void clockShows(std::vector<int64_t> readings) {
        portio::setMillisecondClock([this, readings] {
            const std::size_t i = std::min<std::size_t>(clockReads++, readings.size() - 1);
            return readings[i];
        });
    }
    std::size_t clockReads = 0;
};

TEST_F(RotorTimeTest, StoresTenThousandOverTheElapsedMillisecondsAndCountsAtThatRate) {
    // 2500 - 2000 = 500 ms, and 10,000 / 500 = 20.
    clockShows({2'000, 2'500});
    int16_t result = -1;
    TimeTest(&result);
    EXPECT_EQ(result, 20);
    EXPECT_EQ(clockReads, 2u);
    EXPECT_EQ(portio::delayRate(), 20);
    EXPECT_TRUE(trace.lines.empty()) << "the measuring loop is not traced";
}

TEST_F(RotorTimeTest, StoresZeroWhenTheClockDidNotTick) {
    clockShows({40, 40});
    int16_t result = -1;
    TimeTest(&result);
    EXPECT_EQ(result, 0);
}

TEST_F(RotorTimeTest, ANullResultIsLeftAlone) {
    // 10,000 / 7 is 1428.57, cut to 1428; the rate is set even with nowhere to store the result.
    clockShows({0, 7});
    TimeTest(nullptr);
    EXPECT_EQ(portio::delayRate(), 1428);
}

} // namespace
} // namespace ombrel::testing
