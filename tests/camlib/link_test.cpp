// The camera link: waits in the camera routines' counts, the three pixel transfers and the
// interrupt masking, checked on the wire through the trace.
#include "camlib/link.hpp"
#include "tests/support/recording_trace.hpp"

#include <cstdio>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ombrel {
namespace {

using Lines = std::vector<std::string>;
using camlib::Delays;
using camlib::Port;

// Two lowercase digits with a leading zero, as in the trace lines; the third char holds the
// terminator.
std::string hex(uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02x", unsigned{value});
    return text;
}

class Link : public testing::PortTest {};

// A count of n runs n + 1 iterations, so even a count of 0 waits once. The port writes between the
// calls keep the waits apart, because waits that follow each other directly end up in one T line.
TEST_F(Link, WaitRunsOneMoreIterationThanItsCount) {
    camlib::wait(0);
    portio::write(0x378, 0x16);
    camlib::wait(65535);
    portio::write(0x378, 0x16);
    camlib::wait(65'535'000); // camlib1's Reader: 1000 x b computed in 32 bits
    // No port access follows the last wait, so the end of the routine has to bring out its T line.
    portio::routineReturned();
    EXPECT_EQ(trace.lines, (Lines{"T 1", "W 378 16", "T 65536", "W 378 16", "T 65535001"}));
}

// After wait(a) the counter stands at a + 1. Continuing to the bound includes the bound,
// continuing below it does not: for bound 10 and a 3 the counter runs 4 to 10, 7 iterations, or 4
// to 9, 6 iterations. A counter already past its limit adds none.
struct ContinueCase {
    uint32_t bound;
    uint32_t a;
    uint64_t toMore;    // continue to bound
    uint64_t belowMore; // continue below bound
};

TEST_F(Link, ContinuedCountsCarryTheCounterOnFromWaitA) {
    const ContinueCase cases[] = {
        {10, 3, 7, 6}, {5, 3, 2, 1}, {4, 3, 1, 0},     {3, 3, 0, 0},
        {0, 3, 0, 0},  {0, 0, 0, 0}, {25, 10, 15, 14},
    };
    for (const ContinueCase& c : cases) {
        trace.lines.clear();
        portio::write(0x378, 0x17);
        camlib::wait(c.a);
        camlib::continueTo(c.bound, c.a);
        portio::write(0x378, 0x16);
        camlib::wait(c.a);
        camlib::continueBelow(c.bound, c.a);
        portio::routineReturned();
        // The wait and its continuation form one unbroken wait on the wire: for bound 10 and a 3
        // the lines are T 11, from 4 + 7, and T 10, from 4 + 6.
        EXPECT_EQ(trace.lines, (Lines{"W 378 17", "T " + std::to_string(c.a + 1 + c.toMore),
                                      "W 378 16", "T " + std::to_string(c.a + 1 + c.belowMore)}))
            << "bound " << c.bound << ", a " << c.a;
    }
    trace.lines.clear();
    camlib::countBelow(5); // a fresh count below 5 runs 5 iterations
    // A count below 0 has no iterations, so it adds nothing to the 5 before it.
    camlib::countBelow(0);
    portio::routineReturned();
    EXPECT_EQ(trace.lines, (Lines{"T 5"}));
}

// The order of halving and multiplying matters for an odd a. With a = 5, h is 2 and h5 is 5 × 2 =
// 10, while q is half of a5, 25 / 2 = 12.
TEST_F(Link, DerivedCountsAre16BitUnsigned) {
    const Delays small = Delays::from(0x10005, 0x2000a); // only the low 16 bits count
    EXPECT_EQ(small.a, 5);
    EXPECT_EQ(small.b, 10);
    EXPECT_EQ(small.h, 2);
    EXPECT_EQ(small.h5, 10);
    EXPECT_EQ(small.q, 12);
    EXPECT_EQ(small.a5, 25);

    // Large enough to overflow: 5 × 15000 = 75000 leaves 9464 in 16 bits, and 5 × 30000 = 150000
    // leaves 18928.
    const Delays large = Delays::from(30000, 65535);
    EXPECT_EQ(large.b, 65535);
    EXPECT_EQ(large.h, 15000);
    EXPECT_EQ(large.h5, 75000 % 65536);
    EXPECT_EQ(large.a5, 150000 % 65536);
    EXPECT_EQ(large.q, (150000 % 65536) / 2); // 5 x a wraps before the halving
}

TEST_F(Link, PortRegistersLieAtTheLow16BitsOfTheBase) {
    // The base 0x10278 is cut to 0x278. The data register lies there, status one above and control
    // two above.
    const Port port(0x10278);
    port.D(0x55);
    port.C(0x06);
    backend->script = {0x42};
    EXPECT_EQ(port.S(), 0x42);
    EXPECT_EQ(trace.lines, (Lines{"W 278 55", "W 27a 06", "R 279 42"}));
}

struct NibbleCase {
    uint8_t first, second, third;
    uint16_t value;
};

// Each status byte carries four bits in its bits 3 to 6, lowest nibble of the sample first. In the
// last case 0x50, 0x28 and 0x18 give a, 5 and 3, which assemble to 0x35a0.
TEST_F(Link, ThreeNibbleReadPutsTheSampleInBits4To15) {
    const NibbleCase cases[] = {
        {0xff, 0xff, 0xff, 0xfff0}, {0x87, 0x87, 0x87, 0x0000}, // bits 3-6 clear, the others
                                                                // ignored
        {0x08, 0x00, 0x00, 0x0010}, {0x00, 0x08, 0x00, 0x0100}, {0x00, 0x00, 0x40, 0x8000},
        {0x50, 0x28, 0x18, 0x35a0},
    };
    const Port port(0x378);
    for (const NibbleCase& c : cases) {
        trace.lines.clear();
        backend->script = {c.first, c.second, c.third};
        EXPECT_EQ(camlib::threeNibbleRead(port), c.value);
        // The control register has to select a nibble before its status read: 02 for the low one,
        // 00 for the middle and 04 for the high one.
        EXPECT_EQ(trace.lines,
                  (Lines{"W 37a 02", "R 379 " + hex(c.first), "W 37a 00", "R 379 " + hex(c.second),
                         "W 37a 04", "R 379 " + hex(c.third)}));
    }
}

// Sixteen serial bits: `bits` has bit 15 for the first bit read.
std::deque<uint8_t> serialScript(uint16_t bits, bool doubled) {
    std::deque<uint8_t> script;
    for (int i = 15; i >= 0; --i) {
        // The two bytes are complements, so only bit 5 agrees with the data bit. A read that
        // looked at another bit would get the opposite value.
        const uint8_t status = (bits >> i) & 1 ? 0x20 : 0xdf;
        if (doubled)
            script.push_back(static_cast<uint8_t>(~status)); // the first reading is not used
        script.push_back(status);
    }
    return script;
}

struct SerialCase {
    uint16_t bits;
    uint16_t value;
};

// The result is the 16 bits shifted left by one: 0x5555 becomes 0xaaaa, and 0xffff becomes 0xfffe.
TEST_F(Link, SerialReadLosesTheFirstBitAndLeavesBit0Clear) {
    const SerialCase cases[] = {
        {0x8000, 0x0000},                   // only the first bit: shifted out
        {0x0001, 0x0002},                   // only the last bit
        {0xffff, 0xfffe}, {0x4000, 0x8000}, // the second bit read is the most significant kept
        {0x5555, 0xaaaa},
    };
    const Port port(0x378);
    for (const camlib::SerialClock& clock : {camlib::kHx516Serial, camlib::kMx516Serial}) {
        for (const SerialCase& c : cases) {
            // A clock with a double status read takes 32 bytes for a sample and the other 16, so
            // the script depends on the clock.
            backend->script = serialScript(c.bits, clock.doubleStatusRead);
            EXPECT_EQ(camlib::serialRead(port, clock), c.value)
                << std::hex << "bits " << c.bits << " low byte " << int{clock.low};
            // Bytes left over would mean that fewer status reads were made than the clock calls
            // for.
            EXPECT_TRUE(backend->script.empty());
        }
    }
}

// The clock line is put low once before the first bit. Each bit is then read while the clock is
// low, and the pulse after it moves on to the next. The MX516 clock reads the status twice per
// bit, the HX516 clock once.
TEST_F(Link, SerialReadClocksEachBitWithHighThenLow) {
    const Port port(0x378);
    backend->fallback = 0x20;
    camlib::serialRead(port, camlib::kMx516Serial);
    Lines expected{"W 378 44"};
    for (int i = 0; i < 16; ++i) {
        expected.insert(expected.end(), {"R 379 20", "R 379 20", "W 378 45", "W 378 44"});
    }
    EXPECT_EQ(trace.lines, expected);

    trace.lines.clear();
    camlib::serialRead(port, camlib::kHx516Serial);
    expected = {"W 378 54"};
    for (int i = 0; i < 16; ++i)
        expected.insert(expected.end(), {"R 379 20", "W 378 55", "W 378 54"});
    EXPECT_EQ(trace.lines, expected);
}

// The nibbles arrive in the order bits 8-11, 12-15, 0-3, 4-7. The first script holds 1, 2, 3 and 4
// in bits 3 to 6, which gives 0x2143.
TEST_F(Link, FastReadAssemblesFourNibbles) {
    const Port port(0x378);
    backend->script = {0x08, 0x10, 0x18, 0x20};
    EXPECT_EQ(camlib::fastFourNibbleRead(port, camlib::GroupWait::None, Delays::from(0, 0)),
              0x2143);
    backend->script = {0xff, 0xff, 0xff, 0xff};
    EXPECT_EQ(camlib::fastFourNibbleRead(port, camlib::GroupWait::None, Delays::from(0, 0)),
              0xffff);
    // Bits 3 to 6 are clear in all four bytes, and the bits around them must not leak into the
    // sample.
    backend->script = {0x80, 0x87, 0x07, 0x80};
    EXPECT_EQ(camlib::fastFourNibbleRead(port, camlib::GroupWait::None, Delays::from(0, 0)), 0);
}

// The upper half of the data byte selects the nibble, 4, 5, 8 and 9 in turn. Each select is
// followed by a pulse of bit 5, as in 46, 66, 46, and the status is read after the pulse.
TEST_F(Link, FastReadSelectsEachNibbleByTheDataRegister) {
    const Port port(0x278);
    backend->fallback = 0x08;
    camlib::fastFourNibbleRead(port, camlib::GroupWait::None, Delays::from(3, 0));
    EXPECT_EQ(trace.lines,
              (Lines{"W 278 06", "W 278 46", "W 278 66", "W 278 46", "R 279 08", "W 278 56",
                     "W 278 76", "W 278 56", "R 279 08", "W 278 86", "W 278 a6", "W 278 86",
                     "R 279 08", "W 278 96", "W 278 b6", "W 278 96", "R 279 08"}));

    trace.lines.clear();
    // With WaitA the wait falls while bit 5 is high, once per nibble. T 4 is a + 1 for a = 3;
    // without it the same a leaves no wait at all.
    camlib::fastFourNibbleRead(port, camlib::GroupWait::WaitA, Delays::from(3, 0));
    EXPECT_EQ(trace.lines,
              (Lines{"W 278 06", "W 278 46", "W 278 66", "T 4",      "W 278 46", "R 279 08",
                     "W 278 56", "W 278 76", "T 4",      "W 278 56", "R 279 08", "W 278 86",
                     "W 278 a6", "T 4",      "W 278 86", "R 279 08", "W 278 96", "W 278 b6",
                     "T 4",      "W 278 96", "R 279 08"}));
}

// The value 0x101 tells the two apart: its low 8 bits are 1, which masks a full-frame read, but
// its low 16 bits are not, so a focus read leaves the interrupts alone.
TEST_F(Link, InterruptFlagIsComparedInItsLow8Or16Bits) {
    EXPECT_TRUE(camlib::fullFrameMasksInterrupts(1));
    EXPECT_TRUE(camlib::fullFrameMasksInterrupts(0x101));
    EXPECT_FALSE(camlib::fullFrameMasksInterrupts(0));
    EXPECT_FALSE(camlib::fullFrameMasksInterrupts(2));
    EXPECT_TRUE(camlib::focusMasksInterrupts(1));
    EXPECT_TRUE(camlib::focusMasksInterrupts(0x10001));
    EXPECT_FALSE(camlib::focusMasksInterrupts(0x101));
    EXPECT_FALSE(camlib::focusMasksInterrupts(-1));
}

// The inner block ends the mask's life before the checks, so they also cover what its destructor
// does.
TEST_F(Link, UnrequestedMaskNeverTouchesTheInterrupts) {
    {
        camlib::InterruptMask mask(false);
        mask.mask();
        portio::write(0x378, 0x16);
    }
    EXPECT_EQ(trace.lines, (Lines{"W 378 16"}));
    EXPECT_TRUE(backend->interruptChanges.empty());
    EXPECT_TRUE(portio::interruptsEnabled());
}

TEST_F(Link, RequestedMaskDisablesAtItsPointAndEnablesAsTheLastStep) {
    {
        portio::RoutineScope scope;
        // Declared after the scope, so it is destroyed before it. The enable therefore still falls
        // within the routine and comes after the last wait, as T 3 and then I 1.
        camlib::InterruptMask mask(true);
        portio::write(0x378, 0x55);
        // Interrupts go off at this call and not at construction, which is why the write of 55
        // comes before I 0 in the trace.
        mask.mask();
        EXPECT_FALSE(portio::interruptsEnabled());
        portio::write(0x378, 0x05);
        camlib::wait(2);
    }
    EXPECT_EQ(trace.lines, (Lines{"W 378 55", "I 0", "W 378 05", "T 3", "I 1"}));
    EXPECT_EQ(backend->interruptChanges, (std::vector<bool>{false, true}));
    EXPECT_TRUE(portio::interruptsEnabled());
}

} // namespace
} // namespace ombrel
