// The wheel's pulse trains as they appear on the port: which register, which levels, and how
// many loop steps each pulse and each period counts.
#include "ombrel/rotor.h"
#include "rotor/pulse_train.hpp"
#include "tests/support/recording_trace.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ombrel::testing {
namespace {

// One period as traced: pulse level, its steps, between-pulse level, the steps to the period's
// end.
std::vector<std::string> period(const char* address, const char* pulse, uint64_t pulseSteps,
                                const char* rest, uint64_t restSteps) {
    // Address and levels are the trace's hex text without 0x. restSteps counts from the end of the
    // pulse, not from the period's start.
    const std::string w = std::string("W ") + address + " ";
    return {w + pulse, "T " + std::to_string(pulseSteps), w + rest,
            "T " + std::to_string(restSteps)};
}

std::vector<std::string> train(const std::vector<std::string>& onePeriod) {
    std::vector<std::string> lines;
    // 100 periods of four lines give 400 trace lines, 200 of them port writes.
    for (int i = 0; i < 100; ++i)
        lines.insert(lines.end(), onePeriod.begin(), onePeriod.end());
    return lines;
}

using RotorTrace = PortTest;

TEST_F(RotorTrace, HomeyerPositionThreeOnLpt1CountsTheWidthAndTheWholePeriodOnOneCounter) {
    Rotor(1, 0, 10, 3, 1);
    // 1120 us x 10 for the pulse, then on to 18,200 x 10 from the same start.
    EXPECT_EQ(trace.lines, train(period("378", "01", 11'200, "00", 170'800)));
    ASSERT_EQ(backend->writes.size(), 200u);
    EXPECT_EQ(backend->writes.back(), (ScriptedBackend::Write{0x378, 0x00}));
}

// An empty address marks a call that must send nothing; the level and count fields are then
// unused.
struct TrainCase {
    const char* what;
    int32_t lptPort, comPort, unit, position, wheel;
    const char* address;
    const char* pulse;
    uint64_t pulseSteps;
    const char* rest;
    uint64_t restSteps;
};

TEST_F(RotorTrace, PortLevelsAndCountsFollowTheArguments) {
    // Steps are width × unit, then the rest of 18,200 × unit. COM2 with unit 3 at position 1: 550
    // × 3 = 1650 of 54,600. With 0x20002 and 0x30005 the low halves are unit 2 and position 5, so
    // 1710 × 2 = 3420 of 36,400. Unit 32,767 makes a period of 596,359,400 steps, below 2^32.
    // Wheel 1 pulses high and rests at 0; other wheels swap the two levels.
    const TrainCase cases[] = {
        {"CFW-8 position 5 pulses low", 1, 0, 10, 5, 2, "378", "00", 17'000, "01", 165'000},
        {"COM2 drives the modem-control register", 0, 2, 3, 1, 1, "2fc", "0b", 1'650, "00",
         54'600 - 1'650},
        {"a serial port wins over a parallel one", 2, 3, 1, 6, 1, "3ec", "0b", 2'000, "00", 16'200},
        {"COM1", 0, 1, 1, 2, 1, "3fc", "0b", 810, "00", 17'390},
        {"COM4 with the CFW-8", 0, 4, 1, 4, 2, "2ec", "00", 1'400, "0b", 16'800},
        {"LPT2", 2, 0, 1, 1, 2, "278", "00", 500, "01", 17'700},
        {"LPT3", 3, 0, 1, 6, 1, "3bc", "01", 2'000, "00", 16'200},
        {"unit 0 still steps once per phase", 1, 0, 0, 3, 1, "378", "01", 1, "00", 1},
        {"a negative unit steps once per phase", 1, 0, -5, 3, 1, "378", "01", 1, "00", 1},
        {"the largest unit fits the 32-bit counts", 1, 0, 32'767, 6, 1, "378", "01",
         2'000ull * 32'767, "00", 16'200ull * 32'767},
        {"only the low 16 bits of each slot count", 0x10001, 0x70000, 0x20002, 0x30005, 0x40001,
         "378", "01", 3'420, "00", 36'400 - 3'420},
        {"any wheel but 1 is a CFW-8", 1, 0, 1, 1, 0, "378", "00", 500, "01", 17'700},
        {"wheel -1 is a CFW-8 too", 1, 0, 1, 3, -1, "378", "00", 1'100, "01", 17'100},
        {"a port number out of range is no port", 4, 0, 1, 1, 1, "", "", 0, "", 0},
        {"a serial port out of range leaves the parallel one", 1, 5, 1, 1, 1, "378", "01", 550,
         "00", 17'650},
    };
    for (const TrainCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's trace lasts for the whole test, so the previous case's lines have to go
        // before the next call.
        trace.lines.clear();
        Rotor(c.lptPort, c.comPort, c.unit, c.position, c.wheel);
        const std::vector<std::string> expected =
            *c.address == '\0'
                ? std::vector<std::string>{}
                : train(period(c.address, c.pulse, c.pulseSteps, c.rest, c.restSteps));
        EXPECT_EQ(trace.lines, expected);
    }
}

TEST_F(RotorTrace, EachPositionHasItsWidthOnEitherWheel) {
    // Widths in microseconds for wheel 1 and for the CFW-8. Positions 4 and 6 have the same width
    // on both, so there only the levels tell the wheels apart.
    const int32_t homeyer[] = {550, 810, 1120, 1400, 1710, 2000};
    const int32_t cfw8[] = {500, 800, 1100, 1400, 1700, 2000};
    for (int32_t position = 1; position <= 6; ++position) {
        for (int32_t wheel : {1, 2}) {
            SCOPED_TRACE("position " + std::to_string(position) + ", wheel " +
                         std::to_string(wheel));
            trace.lines.clear();
            Rotor(1, 0, 2, position, wheel);
            // Positions count from 1 and the unit is 2: position 3 on wheel 2 gives 2 × 1100 =
            // 2200 steps, leaving 36,400 - 2200 = 34,200.
            const uint64_t width = 2 * (wheel == 1 ? homeyer : cfw8)[position - 1];
            ASSERT_EQ(trace.lines.size(), 400u);
            EXPECT_EQ(trace.lines[1], "T " + std::to_string(width));
            EXPECT_EQ(trace.lines[3], "T " + std::to_string(36'400 - width));
        }
    }
}

TEST_F(RotorTrace, TheLineRestsAtTheBetweenPulseLevel) {
    Rotor(0, 3, 1, 2, 2);
    ASSERT_FALSE(backend->writes.empty());
    EXPECT_EQ(backend->writes.back(), (ScriptedBackend::Write{0x3ec, 0x0b}));
    // Without this, a second call that sent nothing would pass the emptiness check on the first
    // train's writes.
    backend->writes.clear();
    Rotor(0, 3, 1, 2, 1);
    ASSERT_FALSE(backend->writes.empty());
    EXPECT_EQ(backend->writes.back(), (ScriptedBackend::Write{0x3ec, 0x00}));
}

TEST_F(RotorTrace, NoPositionOrNoPortSendsNothing) {
    // The first four calls have a port but no position from 1 to 6; 0x10000 counts as 0 because
    // just its low 16 bits are used. The last three have a position but no port.
    const int32_t calls[][5] = {
        {1, 0, 10, 0, 1}, {1, 0, 10, 7, 1},  {0, 2, 10, -1, 2}, {1, 0, 10, 0x10000, 1},
        {0, 0, 10, 3, 1}, {-1, 0, 10, 3, 1}, {0, -2, 10, 3, 1},
    };
    for (const auto& c : calls)
        Rotor(c[0], c[1], c[2], c[3], c[4]);
    EXPECT_TRUE(trace.lines.empty());
    EXPECT_TRUE(backend->writes.empty());
}

TEST(CountingRate, IsTheCallersUnitUnlessWaitsTakeNoTime) {
    struct Case {
        int16_t unit;
        int layerRate;
        int rate;
    };
    // A unit above 0 comes back unchanged unless the layer rate is exactly 0; a layer rate of -1
    // does not zero it. A unit of 0 or below gives 0.
    const Case cases[] = {
        {714, 714, 714}, // the program passes the calibrated unit
        {714, 700, 714}, // a later calibration does not change the widths
        {10, -1, 10},    // no calibration needed
        {10, 0, 0},      // a layer at rate 0 takes no time
        {0, 714, 0},     {-3, 714, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rotor::countingRate(c.unit, c.layerRate), c.rate)
            << "unit " << c.unit << ", layer rate " << c.layerRate;
    }
}

} // namespace
} // namespace ombrel::testing
