// The focus-frame readouts: the whole wire traffic against the tables for windows inside, across
// and outside the sensor, and the packed values, with nothing written past them.
#include "tests/camlib/expected.hpp"
#include "tests/camlib/wire.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace ombrel::camtest {
namespace {

using ExpectedFocus = Expected (*)(int32_t a, WindowArgs w, bool binned, bool ints,
                                   const StatusFn& status);

// Stored, perRow and elements are hand counts that the test checks against the table function's
// result and the binned values. For Sxl8BinnedInside, a window of 5 rows and 6 columns doubles to
// 10 rows of 12: 120 raw values, 12 per row, and 30 sums.
struct FocusCase {
    const char* name;
    int model;
    const char* routine;
    bool binned;
    ExpectedFocus expected;
    // In the order x, y, ysize, xsize, so {100, 50, 10, 12} is ten rows of twelve columns. Binned
    // cases give the window before doubling.
    WindowArgs window;
    std::size_t stored;   // values read off the sensor
    std::size_t perRow;   // of them in each window row
    std::size_t elements; // buffer elements written
    bool ints;
};

// Raw values, then output elements: each binned element sums up to two values of up to two rows.
const FocusCase kFocus[] = {
    {"Sxl8Inside", 1, "Lineread", false, sxl8Lineread, {100, 50, 10, 12}, 120, 12, 120, true},
    {"Sxl8PastLastClock", 1, "Lineread", false, sxl8Lineread, {510, 0, 3, 4}, 6, 2, 6, false},
    {"Sxl8NegativeY", 1, "Lineread", false, sxl8Lineread, {10, -3, 5, 5}, 0, 0, 0, false},
    {"Sxl8NoColumns", 1, "Lineread", false, sxl8Lineread, {10, 10, 5, 0}, 0, 0, 0, false},
    {"Sxl8NoRows", 1, "Lineread", false, sxl8Lineread, {10, 10, 0, 5}, 0, 0, 0, true},
    {"Sxl8BinnedInside", 1, "Lineread2b2", true, sxl8Lineread, {50, 20, 5, 6}, 120, 12, 30, true},
    {"Sxl8BinnedPastLastClock",
     1,
     "Lineread2b2",
     true,
     sxl8Lineread,
     {255, 3, 2, 2},
     8,
     2,
     2,
     false},
    {"Hx516Inside", 2, "Lineread", false, hx516Lineread, {100, 50, 4, 10}, 40, 10, 40, true},
    {"Hx516PastStoredColumns",
     2,
     "Lineread",
     false,
     hx516Lineread,
     {680, 20, 2, 40},
     18,
     9,
     18,
     false},
    {"Hx516AboveRow0", 2, "Lineread", false, hx516Lineread, {0, 5, 3, 5}, 0, 0, 0, false},
    {"Hx516AcrossRow0", 2, "Lineread", false, hx516Lineread, {0, 5, 8, 5}, 20, 5, 20, true},
    {"Hx516NoColumns", 2, "Lineread", false, hx516Lineread, {10, 30, 2, 0}, 0, 0, 0, false},
    {"Hx516BinnedInside", 2, "Lineread2b2", true, hx516Lineread, {20, 20, 2, 5}, 40, 10, 10, true},
    {"Hx516BinnedOddColumns",
     2,
     "Lineread2b2",
     true,
     hx516Lineread,
     {340, 20, 2, 20},
     36,
     9,
     10,
     false},
    {"Hx516BinnedOddRows", 2, "Lineread2b2", true, hx516Lineread, {10, 2, 4, 3}, 18, 6, 6, false},
    {"Hx516FastInside",
     2,
     "FastLineread",
     false,
     hx516FastLineread,
     {30, 40, 3, 7},
     21,
     7,
     21,
     true},
    {"Hx516FastBelowSensor",
     2,
     "FastLineread",
     false,
     hx516FastLineread,
     {30, 600, 3, 7},
     0,
     0,
     0,
     false},
    {"Hx516FastAcrossLastRow",
     2,
     "FastLineread",
     false,
     hx516FastLineread,
     {30, 498, 5, 7},
     14,
     7,
     14,
     false},
    {"Hx516FastBinned",
     2,
     "FastLineread2b2",
     true,
     hx516FastLineread,
     {30, 40, 2, 4},
     32,
     8,
     8,
     true},
    {"Mx516Inside", 3, "Lineread", false, mx516Lineread, {30, 30, 3, 9}, 27, 9, 27, true},
    {"Mx516AcrossRow0AndLastClock",
     3,
     "Lineread",
     false,
     mx516Lineread,
     {530, 5, 8, 10},
     24,
     6,
     24,
     false},
    {"Mx516BinnedInside", 3, "Lineread2b2", true, mx516Lineread, {10, 10, 2, 3}, 24, 6, 6, true},
    {"Mx516FastInside", 3, "FastLineread", false, mx516FastLineread, {5, 7, 4, 6}, 24, 6, 24, true},
    {"Mx516FastBelowSensor",
     3,
     "FastLineread",
     false,
     mx516FastLineread,
     {5, 300, 4, 6},
     0,
     0,
     0,
     false},
    {"Mx516FastNoRows", 3, "FastLineread", false, mx516FastLineread, {5, 7, 0, 6}, 0, 0, 0, true},
    {"Mx516FastBinned",
     3,
     "FastLineread2b2",
     true,
     mx516FastLineread,
     {5, 7, 2, 3},
     24,
     6,
     6,
     false},
};

// Binning over whole window rows: rows pair up, and in each output row element j sums values 2j
// and 2j + 1 of both rows of the pair, as far as they exist.
std::vector<uint16_t> binnedRows(const std::vector<uint16_t>& values, std::size_t perRow) {
    std::vector<uint16_t> out;
    // A window that stores nothing has perRow 0, which must not reach the division below.
    if (perRow == 0) return out;
    const std::size_t rows = values.size() / perRow;
    // Rounded up so that an odd last column keeps an element of its own: 9 values per row give 5
    // sums, and the 4 rows of Hx516BinnedOddColumns give 2 × 5 = 10 elements.
    const std::size_t outPerRow = (perRow + 1) / 2;
    for (std::size_t r = 0; r < rows; r += 2) {
        for (std::size_t j = 0; j < outPerRow; ++j) {
            uint16_t sum = 0;
            // Both upper limits are clipped to what exists. With 3 rows of 6 values, the second
            // output row sums row 2 alone, giving 2 × 3 = 6 elements.
            for (std::size_t rr = r; rr < std::min(r + 2, rows); ++rr) {
                for (std::size_t c = 2 * j; c < std::min(2 * j + 2, perRow); ++c) {
                    // The addition is done in int and cut back to 16 bits, so sums wrap: 0xffff +
                    // 0xffff leaves 0xfffe.
                    sum = static_cast<uint16_t>(sum + values[rr * perRow + c]);
                }
            }
            out.push_back(sum);
        }
    }
    return out;
}

// GoogleTest finds this overload through the namespace of FocusCase and prints the case name
// instead of the raw bytes of the struct.
void PrintTo(const FocusCase& c, std::ostream* os) {
    *os << c.name;
}

class Focus : public ::testing::TestWithParam<FocusCase> {};

// The table function and the library routine get the same window, a count and status pattern. The
// event streams are compared first, then the buffer: the written elements one by one, and the rest
// for being untouched.
TEST_P(Focus, MatchesItsTableAndPacksTheWindow) {
    const FocusCase& c = GetParam();
    FocusFn* routine = library(c.model).get<FocusFn>(c.routine);
    ASSERT_NE(routine, nullptr);
    const int32_t a = 10;
    // The window goes in as the caller passes it, because the table function does the doubling for
    // binned reads itself.
    const Expected expected = c.expected(a, c.window, c.binned, c.ints, busyStatus);
    // Stops the case here if the hand count and the table disagree, since everything below relies
    // on the table's values.
    ASSERT_EQ(expected.stored.size(), c.stored);

    // The caller's buffer holds xsize × ysize elements (low 16 bits), no more.
    const std::size_t capacity = static_cast<std::size_t>(static_cast<uint16_t>(c.window.xsize)) *
                                 static_cast<uint16_t>(c.window.ysize);
    // The capacity follows from the window alone, even where part of it lies off the sensor, and
    // is 0 for a window without rows or columns.
    GuardedBuffer buffer(capacity);
    const Digest traced = traceOf(busyStatus, [&] {
        // The 999 is the b count. The expected sequence is built from a alone, so a wait derived
        // from b would show up as a difference in the streams. Note that ysize comes before xsize.
        routine(kBase, a, 999, buffer.data(), c.window.x, c.window.y, c.window.ysize,
                c.window.xsize, c.ints ? 1 : 0);
    });
    EXPECT_EQ(compare(traced, expected.digest), "");
    EXPECT_EQ(traced.strayAccesses, 0u);
    const std::vector<bool> maskedAndUnmasked{false, true};
    // With the flag set, exactly one disable followed by one enable is expected, even for windows
    // without rows such as Sxl8NoRows.
    EXPECT_EQ(traced.interruptChanges, c.ints ? maskedAndUnmasked : std::vector<bool>());
    EXPECT_EQ(buffer.guardDamage(), 0u);

    const std::vector<uint16_t> want =
        c.binned ? binnedRows(expected.stored, c.perRow) : expected.stored;
    ASSERT_EQ(want.size(), c.elements);
    // Together with the assertion above, this keeps the element loop inside the buffer, so a wrong
    // count fails as a message and not as a read out of bounds.
    ASSERT_LE(want.size(), buffer.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(buffer.data()[i], want[i]) << "element " << i;
    }
    // Sxl8PastLastClock has room for 3 × 4 = 12 elements but stores only 6, so elements 6 to 11
    // must still hold the marker.
    for (std::size_t i = want.size(); i < buffer.size(); ++i) {
        EXPECT_EQ(buffer.data()[i], GuardedBuffer::kMarker) << "element " << i << " written";
    }
}

// The case names become part of the test names, so each must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(CameraLibraries, Focus, ::testing::ValuesIn(kFocus),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows outside the window are only shifted: the data bytes on the wire are the shifts, the
// flush, one end of row per row, and column clocks for the window's rows alone.
TEST(FocusRows, OutsideTheWindowGetOnlyTheirShift) {
    // Each window has xsize 0, so no pixel is read and only the clocking remains. The sum above
    // each entry is its expected number of data register writes; the first is 45 + 1536 + 1072 =
    // 2653.
    struct Row {
        int model;
        const char* routine;
        WindowArgs window;
        uint64_t dataWrites;
    };
    const Row rows[] = {
        // 15 × 3 + 512 × 3 + 1 × 536 × 2
        {1, "Lineread", {0, 100, 1, 0}, 2653},
        // 10 × 4 + 1415 × 4 + 500 × 4 + 2 × 708 × 6
        {2, "Lineread", {0, 20, 2, 0}, 16196},
        // 7 + 10 × 6 + 1415 × 5 + 490 × 6 + 1 × 708 × 5
        {2, "FastLineread", {0, 10, 1, 0}, 13622},
        // 10 × 3 + 601 × 3 + 290 × 2 + 2 × 554 × 4
        {3, "Lineread", {0, 20, 2, 0}, 6845},
        // 7 + 7 × 3 + 283 × 3 + 3 × 554 × 3
        {3, "FastLineread", {0, 7, 3, 0}, 5863},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string("camlib") + std::to_string(r.model) + " " + r.routine);
        const Digest d = traceOf(busyStatus, [&] {
            // A null buffer is enough here because a window without columns has no values to
            // store.
            library(r.model).get<FocusFn>(r.routine)(kBase, 0, 0, nullptr, r.window.x, r.window.y,
                                                     r.window.ysize, r.window.xsize, 0);
        });
        EXPECT_EQ(d.dataWrites, r.dataWrites);
        // Column clocks in the window's rows must not lead to a status read when no column is
        // wanted.
        EXPECT_EQ(d.statusReads, 0u);
    }
}

// The fast reads start every focus frame with 0 and drop their last reading.
TEST(FocusFast, FirstValueIsZero) {
    // Only models 2 and 3 have fast reads in the case table above.
    for (int model : {2, 3}) {
        GuardedBuffer buffer(4 * 4);
        traceOf(openBus, [&] {
            library(model).get<FocusFn>("FastLineread")(kBase, 0, 0, buffer.data(), 10, 10, 4, 4,
                                                        0);
        });
        EXPECT_EQ(buffer.data()[0], 0) << model;
        // On an open bus the readings are 0xffff, so of the 16 elements only element 0 may differ.
        // The other 15 hold readings 1 to 15, and the sixteenth is the one dropped.
        EXPECT_EQ(buffer.changedFrom(0xffff), 1u) << model;
    }
}

} // namespace
} // namespace ombrel::camtest
