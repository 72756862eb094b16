// The arithmetic of master darks on frames made here: the median combine against a plain sort
// for every count of frames the program takes, the scaled master against the dark model it
// rests on (bias plus dark current times exposure), the hot pixels of flat and noisy masters,
// and hot pixels replaced by their neighbours in the middle, at the corners and edges of a frame.
#include "app/core/darklibrary/MasterDark.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ombrel::core {
namespace {

// A small generator of our own rather than <random>'s distributions, whose numbers differ from
// one standard library to another: the planted values below are chosen against these numbers.
struct Noise {
    uint64_t state;
    explicit Noise(uint64_t seed) : state(seed) {}
    uint32_t next() { // splitmix64
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
    }
    int uniform(int low, int high) { // low..high inclusive
        return low + static_cast<int>(next() % static_cast<uint32_t>(high - low + 1));
    }
};

using Frames = std::vector<std::vector<uint16_t>>;

std::vector<uint16_t> combine(const Frames& frames, std::size_t pixels) {
    const std::vector<std::span<const uint16_t>> spans(frames.begin(), frames.end());
    std::vector<uint16_t> out(pixels, 0xBEEF);
    medianCombine(spans, out);
    return out;
}

// The median as the definition has it: sort, take the middle, or the mean of the two middle
// values rounded half up.
uint16_t sortedMedian(std::vector<uint16_t> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return static_cast<uint16_t>((values[(n - 1) / 2] + values[n / 2] + 1) / 2);
}

struct MedianCase {
    std::string name;
    Frames frames; // one pixel a column, one frame a row
    std::vector<uint16_t> expected;
};

void PrintTo(const MedianCase& c, std::ostream* out) {
    *out << c.name;
}

class MedianCombine : public ::testing::TestWithParam<MedianCase> {};

TEST_P(MedianCombine, GivesTheMiddleValueOrTheMeanOfTheTwoRoundedHalfUp) {
    const MedianCase& c = GetParam();
    EXPECT_EQ(combine(c.frames, c.expected.size()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, MedianCombine,
    ::testing::Values(
        MedianCase{"oneFrameIsCopied", {{0, 7, 1000, 65535}}, {0, 7, 1000, 65535}},
        MedianCase{"twoFrames", {{10, 0, 65535, 3}, {11, 1, 65534, 3}}, {11, 1, 65535, 3}},
        MedianCase{
            "threeFrames", {{5, 900, 0}, {1, 1000, 65535}, {3, 1100, 65535}}, {3, 1000, 65535}},
        MedianCase{"fourFrames",
                   {{1, 100, 65535, 0}, {4, 101, 65534, 0}, {2, 103, 65533, 1}, {3, 180, 65532, 1}},
                   {3, 102, 65534, 1}},
        MedianCase{"fiveFrames",
                   {{9, 0, 500}, {7, 1, 500}, {5, 65535, 501}, {3, 2, 499}, {1, 65535, 500}},
                   {5, 2, 500}},
        // A cosmic ray in one dark of three, four or five leaves no trace in the master.
        MedianCase{
            "cosmicRayInOneOfThree", {{1000, 1001}, {65535, 1003}, {1002, 65535}}, {1002, 1003}},
        MedianCase{"cosmicRayInOneOfFour",
                   {{1000, 1000}, {1001, 65535}, {65535, 1004}, {1003, 1002}},
                   {1002, 1003}},
        MedianCase{"cosmicRayInOneOfFive", {{1000}, {1001}, {65535}, {999}, {1002}}, {1001}}),
    [](const ::testing::TestParamInfo<MedianCase>& info) { return info.param.name; });

// Every count of frames the program allows (and the network that sorts them is built for),
// over more pixels than one block and a last block cut short.
TEST(MedianCombine, AgreesWithASortForEveryCountUpToSixtyFour) {
    constexpr std::size_t kPixels = 3 * 128 + 37;
    Noise noise(1);
    for (std::size_t count = 1; count <= 64; ++count) {
        Frames frames(count, std::vector<uint16_t>(kPixels));
        for (std::size_t p = 0; p < kPixels; ++p) {
            // Narrow, wide and full ranges, so that ties are common in some pixels and rare in
            // others, and the extremes of 16 bits come up.
            const int spread = p % 3 == 0 ? 3 : p % 3 == 1 ? 400 : 65535;
            const int base = p % 3 == 2 ? 0 : 60000 + static_cast<int>(p % 5) * 1000;
            for (auto& frame : frames)
                frame[p] = static_cast<uint16_t>(std::min(65535, base + noise.uniform(0, spread)));
        }
        const std::vector<uint16_t> out = combine(frames, kPixels);
        for (std::size_t p = 0; p < kPixels; ++p) {
            std::vector<uint16_t> values;
            for (const auto& frame : frames)
                values.push_back(frame[p]);
            ASSERT_EQ(out[p], sortedMedian(values)) << count << " frames, pixel " << p;
        }
    }
}

TEST(MedianCombine, ReadsNoFramePastItsEndAndLeavesTheRestOfTheMaster) {
    const Frames frames{{1, 2, 3, 4, 5}, {3, 4, 5}, {2, 3, 4, 5, 6, 7}};
    EXPECT_EQ(combine(frames, 6), (std::vector<uint16_t>{2, 3, 4, 0xBEEF, 0xBEEF, 0xBEEF}));
    // Without frames nothing is written.
    EXPECT_EQ(combine({}, 2), (std::vector<uint16_t>{0xBEEF, 0xBEEF}));
}

// Masters as a CCD makes them: a bias of its own in each pixel and a dark current of its own,
// some pixels far hotter than the rest.
struct DarkModel {
    std::vector<double> bias, current; // counts, counts per second
    explicit DarkModel(std::size_t pixels) {
        Noise noise(7);
        for (std::size_t i = 0; i < pixels; ++i) {
            bias.push_back(900 + noise.uniform(0, 200));
            // Tenths of a count per second: whole counts at the masters' 10 s and 60 s.
            current.push_back(i % 50 == 0 ? noise.uniform(100, 900) / 10.0
                                          : noise.uniform(0, 30) / 10.0);
        }
    }
    double at(std::size_t i, double seconds) const { return bias[i] + current[i] * seconds; }
    std::vector<uint16_t> master(double seconds) const {
        std::vector<uint16_t> out;
        for (std::size_t i = 0; i < bias.size(); ++i)
            out.push_back(static_cast<uint16_t>(std::lround(at(i, seconds))));
        return out;
    }
};

struct Scaling {
    double first, second, exposure;
};

void PrintTo(const Scaling& s, std::ostream* out) {
    *out << s.first << " s and " << s.second << " s to " << s.exposure << " s";
}

class ScaleMaster : public ::testing::TestWithParam<Scaling> {};

TEST_P(ScaleMaster, FollowsBiasPlusCurrentTimesExposure) {
    const Scaling s = GetParam();
    const DarkModel model(500);
    const auto a = model.master(s.first), b = model.master(s.second);
    for (int i = 0; i < 500; ++i) // the masters themselves hold the model exactly
        ASSERT_EQ(a[i], model.at(i, s.first));
    std::vector<uint16_t> out(500);
    scaleMaster(a, s.first, b, s.second, s.exposure, out);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], model.at(i, s.exposure), 0.5 + 1e-9)
            << "pixel " << i << " at " << s.exposure << " s";
}

INSTANTIATE_TEST_SUITE_P(Exposures, ScaleMaster,
                         ::testing::Values(Scaling{10, 60, 30}, Scaling{60, 10, 30},
                                           Scaling{10, 60, 10}, Scaling{10, 60, 60},
                                           Scaling{10, 60, 120}, Scaling{10, 60, 2},
                                           Scaling{10, 60, 0}, Scaling{60, 10, 0.25},
                                           Scaling{10, 60, 17.3}));

TEST(ScaleMaster, HoldsTheResultWithinSixteenBits) {
    // Pixel 0 runs out of the top at 30 s; pixel 1's bias would be below zero at 0 s (a
    // current of 10 counts per second from a small 60 s value); pixel 2 falls below zero the
    // other way, its value dropping with the exposure (a pixel a ray hit in the shorter dark).
    const std::vector<uint16_t> a{30000, 100, 5000}, b{60000, 700, 100};
    std::vector<uint16_t> out(3);
    scaleMaster(a, 10.0, b, 20.0, 30.0, out);
    EXPECT_EQ(out[0], 65535);
    EXPECT_EQ(out[2], 0);
    scaleMaster(b, 120.0, a, 60.0, 0.0, out);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[0], 0); // a bias of exactly 0: 30000 at 60 s, 500 counts a second
    EXPECT_EQ(out[2], 9900);
}

TEST(ScaleMaster, EqualExposuresGiveTheFirstMaster) {
    const std::vector<uint16_t> a{1000, 2000, 3000}, b{4000, 5000, 6000};
    std::vector<uint16_t> out(3);
    scaleMaster(a, 30.0, b, 30.0, 60.0, out);
    EXPECT_EQ(out, a);
}

// A master of a camera kept at a steady temperature: a bias of 1000 with bounded noise of
// standard deviation 6 (three uniforms of -6..6 summed: never beyond 18), and planted pixels.
struct Planted {
    std::size_t index;
    int excess; // over 1000
    bool hot;   // over the threshold, about 1000 + 8 x 6
};

TEST(FindHotPixels, FindsThePlantedOnesAboveTheThresholdAndNoneOfTheNoise) {
    constexpr std::size_t kPixels = 200 * 150;
    Noise noise(3);
    std::vector<uint16_t> master(kPixels);
    for (uint16_t& v : master)
        v = static_cast<uint16_t>(1000 + noise.uniform(-6, 6) + noise.uniform(-6, 6) +
                                  noise.uniform(-6, 6));
    // Below: over the minimum excess but within eight robust deviations, and a dead pixel.
    // Above: from just past the threshold to full scale. The several near full scale would
    // lift a plain standard deviation to hundreds of counts and hide the faint hot ones; the
    // median absolute deviation does not see them.
    const std::vector<Planted> planted{
        {0, 30, false},          {17, 35, false},      {150, -1000, false},
        {201, 70, true},         {5000, 90, true},     {7777, 300, true},
        {12000, 2500, true},     {20000, 64535, true}, {20001, 64535, true},
        {25000, 64000, true},    {26000, 63000, true}, {kPixels - 1, 64535, true},
        {kPixels - 2, 28, false}};
    std::vector<uint32_t> expected;
    for (const Planted& p : planted) {
        master[p.index] = static_cast<uint16_t>(1000 + p.excess);
        if (p.hot) expected.push_back(static_cast<uint32_t>(p.index));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(findHotPixels(master), expected);
}

// A camera with 16-count steps (12 bits in the top of 16): the noise of a master of a few darks
// is smaller than a step, so nearly every pixel sits on the median's value or one step beside it
// and the median absolute deviation is 0. Pixels two or three steps up are noise all the same;
// those far above are hot.
TEST(FindHotPixels, CoarseStepsDoNotMakeTheNoiseHot) {
    constexpr std::size_t kPixels = 256 * 256;
    Noise noise(11);
    std::vector<uint16_t> master(kPixels);
    for (uint16_t& v : master) {
        // Gaussian noise of 6.5 counts (Box-Muller), then the converter's step: a few pixels of
        // the tail land two steps up.
        const double u1 = (noise.next() + 1.0) / 4294967297.0, u2 = noise.next() / 4294967296.0;
        const double gauss = std::sqrt(-2 * std::log(u1)) * std::cos(2 * 3.141592653589793 * u2);
        const int value = static_cast<int>(std::lround(1200 + 6.5 * gauss));
        v = static_cast<uint16_t>((value + 8) / 16 * 16);
    }
    const std::vector<uint32_t> planted{99, 4096, 60000};
    for (uint32_t i : planted)
        master[i] = 1200 + 16 * 40;
    EXPECT_EQ(findHotPixels(master), planted);
}

struct FlatCase {
    int excess;
    bool hot;
};

void PrintTo(const FlatCase& c, std::ostream* out) {
    *out << "+" << c.excess << (c.hot ? " hot" : " not hot");
}

class FlatMaster : public ::testing::TestWithParam<FlatCase> {};

// With no spread at all the robust deviation is 0 and eight of them next to nothing: the
// minimum excess alone decides, and a pixel exactly that far above the rest is not hot yet.
TEST_P(FlatMaster, APixelIsHotOnlyPastTheMinimumExcess) {
    std::vector<uint16_t> master(64 * 64, 1200);
    master[1000] = static_cast<uint16_t>(1200 + GetParam().excess);
    master[3000] = 1201; // one count is no hot pixel, whatever the spread
    const auto hot = findHotPixels(master);
    EXPECT_EQ(hot, GetParam().hot ? std::vector<uint32_t>{1000} : std::vector<uint32_t>{});
}

INSTANTIATE_TEST_SUITE_P(Excesses, FlatMaster,
                         ::testing::Values(FlatCase{10, false}, FlatCase{24, false},
                                           FlatCase{25, true}, FlatCase{30, true},
                                           FlatCase{60000, true}));

TEST(FindHotPixels, AnEmptyMasterHasNone) {
    EXPECT_TRUE(findHotPixels({}).empty());
}

// A 5 x 4 frame whose values tell the neighbours apart. Row 1 ends in 900 and row 2 starts with
// 1: a repair that ran over the end of a row into the next would take them.
const std::vector<uint16_t> kFrame{10,  20,  30,  40,  50,  //
                                   60,  70,  80,  90,  900, //
                                   1,   51,  100, 110, 120, //
                                   130, 140, 150, 160, 170};
constexpr int kWidth = 5, kHeight = 4;

struct Repair {
    std::string name;
    std::vector<uint32_t> hot;
    std::vector<std::pair<std::size_t, uint16_t>> changed; // index, value after the repair
};

void PrintTo(const Repair& r, std::ostream* out) {
    *out << r.name;
}

class RepairHotPixels : public ::testing::TestWithParam<Repair> {};

TEST_P(RepairHotPixels, ReplacesEachByTheMedianOfItsNeighboursThatAreNotHot) {
    const Repair& r = GetParam();
    std::vector<uint16_t> pixels = kFrame;
    for (uint32_t index : r.hot)
        if (index < pixels.size()) pixels[index] = 65000;
    std::vector<uint16_t> expected = pixels;
    for (const auto& [index, value] : r.changed)
        expected[index] = value;
    repairHotPixels(pixels, kWidth, kHeight, r.hot);
    EXPECT_EQ(pixels, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Places, RepairHotPixels,
    ::testing::Values(
        // Around 6: 10 20 30 60 80 1 51 100, the mean of 30 and 51, 40.5, rounded up.
        Repair{"middle", {6}, {{6, 41}}},
        // Around 0: 20 60 70.
        Repair{"topLeftCorner", {0}, {{0, 60}}},
        // Around 19: 110 120 160.
        Repair{"bottomRightCorner", {19}, {{19, 120}}},
        // Around 9 (end of row 1): 40 50 90 110 120, not 1 from the next row.
        Repair{"rightEdge", {9}, {{9, 90}}},
        // Around 10 (start of row 2): 60 70 51 130 140, not 900 from the row before.
        Repair{"leftEdge", {10}, {{10, 70}}},
        // Around 17: 51 100 110 140 160.
        Repair{"bottomEdge", {17}, {{17, 110}}},
        // 6 and 7 side by side: 6 from 10 20 30 60 1 51 100 (not 7), 7 from 20 30 40 90 51
        // 100 110 (not 6).
        Repair{"twoSideBySide", {6, 7}, {{6, 30}, {7, 51}}},
        // A list out of order is still understood.
        Repair{"outOfOrder", {7, 6}, {{6, 30}, {7, 51}}},
        // 0 with all three neighbours hot: nothing to take its value from. Around 1: 30 80;
        // around 5: 1 51; around 6: 30 80 1 51 100.
        Repair{"noNeighbourLeft", {0, 1, 5, 6}, {{1, 55}, {5, 26}, {6, 51}}},
        // Past the frame: ignored, and the frame's own hot pixel still repaired from 70 80 90
        // 51 110 140 150 160.
        Repair{"pastTheFrame", {12, 20, 4000000000u}, {{12, 100}}}),
    [](const ::testing::TestParamInfo<Repair>& info) { return info.param.name; });

TEST(RepairHotPixels, AFrameShorterThanItsSizeIsLeftAlone) {
    std::vector<uint16_t> pixels = kFrame;
    pixels[6] = 65000;
    const std::vector<uint16_t> before = pixels;
    repairHotPixels(std::span(pixels).first(19), kWidth, kHeight, std::vector<uint32_t>{6});
    EXPECT_EQ(pixels, before);
}

} // namespace
} // namespace ombrel::core
