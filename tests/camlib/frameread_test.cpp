// The full-frame readouts of the three camera libraries: the whole wire traffic against the
// tables, the number and place of the stored values, binning, the fast reads' one-pixel lag
// and the interrupt flag.
#include "tests/camlib/expected.hpp"
#include "tests/camlib/wire.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

namespace ombrel::camtest {
namespace {

using ExpectedFrame = Expected (*)(int32_t a, int32_t b, bool ints, const StatusFn& status);

struct FrameCase {
    const char* name;
    int model;
    const char* routine;
    bool binned;
    std::size_t width; // of the unbinned frame
    std::size_t height;
    ExpectedFrame expected;
    bool fast;

    std::size_t size() const { return binned ? (width / 2) * (height / 2) : width * height; }
};

const FrameCase kFrames[] = {
    {"Sxl8Frameread", 1, "Frameread", false, 512, 512, sxl8Frameread, false},
    {"Sxl8Frameread2b2", 1, "Frameread2b2", true, 512, 512, sxl8Frameread, false},
    {"Hx516Frameread", 2, "Frameread", false, 660, 500, hx516Frameread, false},
    {"Hx516Frameread2b2", 2, "Frameread2b2", true, 660, 500, hx516Frameread, false},
    {"Hx516FastFrameread", 2, "FastFrameread", false, 660, 500, hx516FastFrameread, true},
    {"Hx516FastFrameread2b2", 2, "FastFrameread2b2", true, 660, 500, hx516FastFrameread2b2, true},
    {"Mx516Frameread", 3, "Frameread", false, 510, 290, mx516Frameread, false},
    {"Mx516Frameread2b2", 3, "Frameread2b2", true, 510, 290, mx516Frameread, false},
    {"Mx516FastFrameread", 3, "FastFrameread", false, 510, 290, mx516FastFrameread, true},
    {"Mx516FastFrameread2b2", 3, "FastFrameread2b2", true, 510, 290, mx516FastFrameread, true},
};

Digest read(const FrameCase& c, const StatusFn& status, uint16_t* buffer, int32_t a, int32_t b,
            int32_t ints, int32_t port = kBase) {
    FrameFn* routine = library(c.model).get<FrameFn>(c.routine);
    EXPECT_NE(routine, nullptr) << c.routine;
    if (routine == nullptr) return {};
    return traceOf(status, [&] { routine(port, a, b, buffer, ints); });
}

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class Frame : public ::testing::TestWithParam<FrameCase> {};

// The whole readout against its table with a busy status pattern, delay counts that make every
// derived count distinct, interrupts masked, and a buffer full of garbage between guard zones.
TEST_P(Frame, MatchesItsTableAndFillsExactlyTheFrame) {
    const FrameCase& c = GetParam();
    const int32_t a = 10; // h = 5, 5h = 25, q = 25, 5a = 50
    const int32_t b = 777;
    const Expected expected = c.expected(a, b, true, busyStatus);
    ASSERT_EQ(expected.stored.size(), c.width * c.height);

    GuardedBuffer buffer(c.size());
    std::mt19937 garbage(7);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer.data()[i] = static_cast<uint16_t>(garbage());
    }
    const Digest traced = read(c, busyStatus, buffer.data(), a, b, 1);

    EXPECT_EQ(compare(traced, expected.digest), "");
    EXPECT_EQ(traced.strayAccesses, 0u);
    EXPECT_EQ(traced.interruptChanges, (std::vector<bool>{false, true}));
    EXPECT_EQ(buffer.guardDamage(), 0u);

    const std::vector<uint16_t> want =
        c.binned ? binned(expected.stored, c.width, std::vector<uint16_t>(c.size(), 0xdead))
                 : expected.stored;
    const std::vector<uint16_t> got(buffer.data(), buffer.data() + buffer.size());
    ASSERT_EQ(got.size(), want.size());
    std::size_t wrong = 0;
    std::size_t firstWrong = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] != want[i] && wrong++ == 0) firstWrong = i;
    }
    EXPECT_EQ(wrong, 0u) << "first wrong element " << firstWrong << ": " << got[firstWrong]
                         << " instead of " << want[firstWrong];
}

// With a = b = 0 every wait runs once; with the flag off (any value but 1 in its low 8 bits)
// the interrupt state is never touched.
TEST_P(Frame, LeavesInterruptsAloneUnlessAskedAndUsesLow16Bits) {
    const FrameCase& c = GetParam();
    GuardedBuffer buffer(c.size());
    const Expected expected = c.expected(0, 0, false, busyStatus);
    const Digest traced =
        read(c, busyStatus, buffer.data(), 0x20000, 0x30000, 0x100, 0x10000 | kBase);
    EXPECT_EQ(compare(traced, expected.digest), "");
    EXPECT_TRUE(traced.interruptChanges.empty());
    EXPECT_EQ(traced.strayAccesses, 0u);
    EXPECT_EQ(buffer.guardDamage(), 0u);

    // 0x201 has 1 in its low 8 bits: masked.
    const Digest masked = read(c, busyStatus, buffer.data(), 0, 0, 0x201);
    EXPECT_EQ(masked.interruptChanges, (std::vector<bool>{false, true}));
}

INSTANTIATE_TEST_SUITE_P(CameraLibraries, Frame, ::testing::ValuesIn(kFrames),
                         [](const auto& info) { return std::string(info.param.name); });

// --- values ------------------------------------------------------------------------------

// Four values of 0xFFF0 (an open bus on the SXL8) sum to 0xFFC0 in 16 bits.
TEST(Binning, FourFullScaleValuesWrapTo0xFFC0) {
    GuardedBuffer buffer(256 * 256, 0x1234);
    read(kFrames[1], openBus, buffer.data(), 0, 0, 0);
    EXPECT_EQ(buffer.changedFrom(0xffc0), 0u);
    EXPECT_EQ(buffer.guardDamage(), 0u);
}

// The binned reads write each element's first value rather than adding it: whatever was in the
// buffer before, the result is the same.
TEST(Binning, GarbageBeforeTheCallLeavesOnlySums) {
    for (int model : {2, 3}) {
        const FrameCase& c = model == 2 ? kFrames[3] : kFrames[7];
        GuardedBuffer zeros(c.size(), 0);
        GuardedBuffer ones(c.size(), 0xffff);
        read(c, busyStatus, zeros.data(), 0, 0, 0);
        read(c, busyStatus, ones.data(), 0, 0, 0);
        EXPECT_TRUE(std::equal(zeros.data(), zeros.data() + c.size(), ones.data())) << c.name;
    }
}

// A fast read stores one pixel behind: element 0 is 0, and element 660 of an HX516 read (the
// first pixel of the second row) holds the reading taken at the last stored clock of row 0,
// that is the 660th reading, whose four status bytes are reads 4 × 659 to 4 × 659 + 3.
TEST(FastReads, StoreOnePixelBehind) {
    const StatusFn status = [](uint64_t i) {
        return static_cast<uint8_t>(((i * 5 + i / 4) & 0x0f) << 3);
    };
    GuardedBuffer buffer(660 * 500);
    read(kFrames[4], status, buffer.data(), 0, 0, 0);
    const auto nibble = [&](uint64_t read) { return (status(read) & 0x78u) / 8; };
    const uint64_t first = 4 * 659;
    const auto reading = static_cast<uint16_t>(4096 * nibble(first + 1) + 256 * nibble(first) +
                                               16 * nibble(first + 3) + nibble(first + 2));
    EXPECT_EQ(buffer.data()[0], 0);
    EXPECT_EQ(buffer.data()[660], reading);
    EXPECT_NE(buffer.data()[659], reading);
    EXPECT_EQ(buffer.guardDamage(), 0u);

    // The MX516 too starts with 0, although every reading is nonzero.
    GuardedBuffer mx(510 * 290);
    read(kFrames[8], openBus, mx.data(), 0, 0, 0);
    EXPECT_EQ(mx.data()[0], 0);
    EXPECT_EQ(mx.data()[1], 0xffff);
    EXPECT_EQ(mx.changedFrom(0xffff), 1u);
}

// Without a buffer the wire is the same and nothing is stored.
TEST(NoBuffer, SendsTheSameTraffic) {
    const FrameCase& c = kFrames[0];
    const Digest traced = read(c, busyStatus, nullptr, 3, 0, 0);
    EXPECT_EQ(compare(traced, c.expected(3, 0, false, busyStatus).digest), "");
}

} // namespace
} // namespace ombrel::camtest
