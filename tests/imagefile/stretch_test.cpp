// Framestretch and focstretch: the linear stretch tables, the negative, and the argument slots.
#include "ombrel/imagefile.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace ombrel {
namespace {

using StretchFn = void (*)(int32_t, float, int32_t, int32_t, uint16_t*, int32_t);

// Every value 0 to 65535 once, so that a call maps the whole table.
std::vector<std::uint16_t> allValues() {
    // Index and original value are the same, so after a call t[300] is what a pixel of 300 became.
    std::vector<std::uint16_t> v(65536);
    std::iota(v.begin(), v.end(), std::uint16_t{0});
    return v;
}

std::vector<std::uint16_t> stretched(StretchFn fn, int32_t mode, int32_t low, int32_t high) {
    auto v = allValues();
    fn(mode, 1.0f, low, high, v.data(), static_cast<int32_t>(v.size()));
    return v;
}

TEST(Framestretch, StepsBy65536OverTheRangeFromLowToHigh) {
    // The step is 65536 / 256 = 256 per value above low: 257 gives 1 x 256 and 300 gives 44 x 256
    // = 11264. From high on, the result is 65535.
    auto t = stretched(Framestretch, 1, 256, 512);
    EXPECT_EQ(t[100], 0);
    EXPECT_EQ(t[255], 0);
    EXPECT_EQ(t[256], 0);
    EXPECT_EQ(t[257], 256);
    EXPECT_EQ(t[300], 11264); // display level 44
    EXPECT_EQ(t[511], 65280); // level 255, still below full scale
    EXPECT_EQ(t[512], 65535);
    EXPECT_EQ(t[65535], 65535);
}

TEST(Framestretch, ARangeOfOneLevelIsAHardThreshold) {
    // With a range of 1 no value lies between the bounds: low itself is still black and the next
    // value is already white.
    auto t = stretched(Framestretch, 1, 1000, 1001);
    EXPECT_EQ(t[999], 0);
    EXPECT_EQ(t[1000], 0);
    EXPECT_EQ(t[1001], 65535);
    EXPECT_EQ(t[65535], 65535);
}

TEST(Framestretch, TheStepIsCutTo16BitsAndTheRampToTheLow16Bits) {
    // Range 3: step 21845; the ramp 0, 21845, 43690, then 65535.
    auto t = stretched(Framestretch, 1, 0, 3);
    // 65536 / 3 is cut to 21845, and twice that is 43690. The value 3 equals high, so it is white
    // and not 3 x 21845.
    EXPECT_EQ(std::vector<std::uint16_t>(t.begin(), t.begin() + 4),
              (std::vector<std::uint16_t>{0, 21845, 43690, 65535}));
}

TEST(Focstretch, StepsBy65535OverTheRangeAndReadsBoundsAboveInt16AsUnsigned) {
    auto t = stretched(focstretch, 1, 256, 512);
    EXPECT_EQ(t[255], 0);
    // Here the step is 65535 / 256, cut to 255, so 300 becomes 11220 where Framestretch gives
    // 11264.
    EXPECT_EQ(t[300], 44 * 255);
    EXPECT_EQ(t[511], 255 * 255);
    EXPECT_EQ(t[512], 65535);
    // Bounds as the program computes them for bands 200 and 255.
    t = stretched(focstretch, 1, 200 * 256, 255 * 256);
    // The low bound is 51200, which as a signed 16-bit number would be -14336 and would put this
    // pixel above it.
    EXPECT_EQ(t[200 * 256 - 1], 0);
    // The range is 14080 and 65535 / 14080 is cut to 4, so ten values above low give 40.
    EXPECT_EQ(t[200 * 256 + 10], 10 * (65535 / (55 * 256)));
    EXPECT_EQ(t[255 * 256], 65535);
}

TEST(Stretch, MapsEveryOneOfTheCountPixelsAndNoneBeyond) {
    for (StretchFn fn : {Framestretch, focstretch}) {
        // The last two pixels lie past the count and act as guards: 40000 is above high, so
        // touching them would turn them into 65535.
        std::vector<std::uint16_t> v(1002, 40000);
        fn(1, 1.0f, 0, 1000, v.data(), 1000);
        EXPECT_EQ(std::count(v.begin(), v.begin() + 1000, 65535), 1000);
        EXPECT_EQ(v[1000], 40000);
        EXPECT_EQ(v[1001], 40000);
    }
}

TEST(Stretch, LeavesThePixelsAloneForEqualBoundsAnOtherModeOrNoPixels) {
    struct Case {
        int32_t mode, low, high, count;
    };
    // In turn: equal bounds, modes other than 1 and 2, a mode whose low 16 bits are 0, and counts
    // of zero and below. The negative count uses mode 2, so that mode must heed the count too.
    const Case cases[] = {{1, 700, 700, 65536}, {0, 0, 100, 65536},       {3, 0, 100, 65536},
                          {-1, 0, 100, 65536},  {0x20000, 0, 100, 65536}, {1, 0, 100, 0},
                          {2, 0, 65535, -5}};
    for (StretchFn fn : {Framestretch, focstretch}) {
        for (const auto& c : cases) {
            auto v = allValues();
            fn(c.mode, 1.0f, c.low, c.high, v.data(), c.count);
            EXPECT_EQ(v, allValues()) << c.mode << " " << c.low << " " << c.high;
        }
    }
}

TEST(Stretch, TheNegativeIs65535MinusTheValueAndItsOwnInverse) {
    for (StretchFn fn : {Framestretch, focstretch}) {
        auto t = stretched(fn, 2, 123, 456); // the bounds are not read
        EXPECT_EQ(t[0], 65535);
        EXPECT_EQ(t[999], 64536);
        EXPECT_EQ(t[1000], 64535);
        EXPECT_EQ(t[65535], 0);
        EXPECT_EQ(t[32768], 32767);
        // 65535 - (65535 - v) is v again. The bounds differ from those of the first call, which
        // must make no difference.
        fn(2, 1.0f, 0, 65535, t.data(), static_cast<int32_t>(t.size()));
        EXPECT_EQ(t, allValues());
    }
}

TEST(Stretch, ABlackBackgroundWithBrightStarsShowsWhiteWithDarkStarsAsANegative) {
    std::vector<std::uint16_t> frame = {0, 0, 65535, 0};
    Framestretch(2, 1.0f, 0, 65535, frame.data(), 4);
    EXPECT_EQ(frame, (std::vector<std::uint16_t>{65535, 65535, 0, 65535}));
}

TEST(Stretch, HighBelowLowMakesEverythingFromHighOnWhite) {
    // The program passes low 255 x 256 and high 0 when no band holds a sample.
    for (StretchFn fn : {Framestretch, focstretch}) {
        // 400 lies below low yet turns white, so reaching high decides before low is looked at.
        auto t = stretched(fn, 1, 600, 400);
        EXPECT_EQ(t[399], 0);
        EXPECT_EQ(t[400], 65535);
        EXPECT_EQ(t[700], 65535);
    }
}

TEST(Stretch, ReadsOnlyTheLow16BitsOfModeAndBounds) {
    auto expected = stretched(Framestretch, 1, 256, 512);
    // The low halves are 1, 0x0100 = 256 and 0x0200 = 512, the same call as the line above.
    EXPECT_EQ(stretched(Framestretch, 0x50001, 0x70100, 0x10200), expected);
    // A mode of 0x10002 is the negative, 0xFFFF0001 is mode 1.
    EXPECT_EQ(stretched(focstretch, 0x10002, 0, 0)[0], 65535);
    EXPECT_EQ(stretched(focstretch, static_cast<int32_t>(0xFFFF0001u), 256, 512)[300], 44 * 255);
}

} // namespace
} // namespace ombrel
