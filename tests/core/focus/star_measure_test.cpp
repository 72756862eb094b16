// The focus aid's measurement on frames made here: a Gaussian star integrated over each pixel,
// off the pixel grid, on a known background with known noise; hot pixels, edges, flat and empty
// frames, saturation; and the record the graph is drawn from.
#include "app/core/focus/StarMeasure.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace ombrel::core {
namespace {

// Builds frames whose star, sky and noise are known and checks that the measurement gives those
// numbers back, or no star where there is none to measure. Synthetic keeps the exact light as
// doubles, and turns it into camera samples only when it is read, so one frame can be measured at
// several full scales. The parameterised suites vary the star's width, the starless frames and the
// cameras' scales. The last test feeds StarWatch with made-up measurements and needs no frame.
constexpr int kSide = 100;

struct Synthetic {
    int width = kSide, height = kSide;
    std::vector<uint16_t> pixels;
    // The seed fixes the noise, so two frames with the same arguments start out identical. A
    // normal distribution needs a deviation above zero, hence the 1.0 that stands in when there is
    // no noise and nothing is drawn.
    Synthetic(double background, double noise, unsigned seed) {
        std::mt19937 random(seed);
        std::normal_distribution<double> gauss(0.0, noise > 0 ? noise : 1.0);
        values.assign(static_cast<std::size_t>(width) * height, background);
        if (noise > 0)
            for (double& v : values)
                v += gauss(random);
    }
    // A Gaussian of `fwhm` holding `flux`, centred at (row, column) in pixel-centre coordinates,
    // each pixel holding the integral over its area.
    void addStar(double row, double column, double fwhm, double flux) {
        // 2.3548 is the ratio of FWHM to sigma for a Gaussian, and erf wants sigma times the root
        // of two: a FWHM of 3.0 gives a sigma of 1.274 and s of 1.80.
        const double s = fwhm / 2.3548 * std::sqrt(2.0);
        // The share of the light falling between the two borders of pixel i along one axis. A
        // round Gaussian separates, so the row share times the column share is the share of the
        // whole pixel.
        const auto part = [&](int i, double centre) {
            return 0.5 * (std::erf((i + 0.5 - centre) / s) - std::erf((i - 0.5 - centre) / s));
        };
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                values[static_cast<std::size_t>(r) * width + c] +=
                    flux * part(r, row) * part(c, column);
    }
    // Replaces the value instead of adding to it, so a hot pixel must be set after the stars are
    // added.
    void set(int row, int column, double value) {
        values[static_cast<std::size_t>(row) * width + column] = value;
    }
    // The samples as a camera of this full scale delivers them.
    const std::vector<uint16_t>& read(uint16_t fullScale = 0xFFFF, uint16_t step = 1) {
        // Rebuilt from values on each call, so reading at one scale does not spoil the next. The
        // returned reference is to this same buffer and shows the latest reading.
        pixels.resize(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double v = std::clamp(std::round(values[i]), 0.0, static_cast<double>(fullScale));
            // Rounds down to a multiple of step: with 16, a value of 1239 becomes 1232. Each full
            // scale used here is itself a multiple of its step, so a clipped pixel stays exactly
            // at the top.
            pixels[i] = static_cast<uint16_t>(static_cast<unsigned>(v) / step * step);
        }
        return pixels;
    }
    // The same full scale clips the samples and is given to the measure, so saturation is judged
    // against the level where the clipping happened.
    std::optional<StarMeasurement> measure(uint16_t fullScale = 0xFFFF, uint16_t step = 1) {
        return measureStar(read(fullScale, step), width, height, fullScale);
    }
    // The exact light, which may go below zero or over the full scale until read() clips it.
    std::vector<double> values;
};

// The width a pixel-integrated Gaussian shows: its variance plus that of one pixel's box.
double effectiveFwhm(double fwhm) {
    // The pixel's box matters most for narrow stars: 2.0 becomes about 2.11, over 5% wider and so
    // beyond the tests' tolerance, while 8.0 only becomes 8.03.
    const double sigma = fwhm / 2.3548;
    return 2.3548 * std::sqrt(sigma * sigma + 1.0 / 12.0);
}

// A star whose peak pixel holds about `peak` over the background.
double fluxForPeak(double fwhm, double peak) {
    // The peak of a Gaussian is its flux over two pi times the variance, here solved for the flux
    // with the pixel's box included. A FWHM of 3.0 and a peak of 20000 need about 214000 counts.
    const double sigma = fwhm / 2.3548;
    return peak * 2.0 * 3.14159265 * (sigma * sigma + 1.0 / 12.0);
}

struct Width {
    double fwhm;
    double row, column; // off the grid by a fraction of a pixel
    double noise;
};

class GaussianStar : public ::testing::TestWithParam<Width> {};

TEST_P(GaussianStar, HfdAndFwhmFollowTheWidthAndTheCentreIsFound) {
    const Width w = GetParam();
    Synthetic frame(1000.0, w.noise, 7);
    frame.addStar(w.row, w.column, w.fwhm, fluxForPeak(w.fwhm, 20000.0));
    const auto m = frame.measure();
    ASSERT_TRUE(m.has_value());
    const double expected = effectiveFwhm(w.fwhm);
    // A round Gaussian holds half its light in a circle as wide as its FWHM, so one expected value
    // serves both measures.
    EXPECT_NEAR(m->hfd / expected, 1.0, 0.05) << "HFD " << m->hfd << " against " << expected;
    EXPECT_NEAR(m->fwhm / expected, 1.0, 0.05) << "FWHM " << m->fwhm << " against " << expected;
    EXPECT_NEAR(m->row, w.row, 0.1);
    EXPECT_NEAR(m->column, w.column, 0.1);
    EXPECT_NEAR(m->background, 1000.0, 3.0);
    // A fifth of the noise is no tolerance at all for the noiseless frames, so at least one count
    // is allowed.
    EXPECT_NEAR(m->noise, w.noise, std::max(1.0, w.noise * 0.2));
    EXPECT_GT(m->snr, 50.0);
    EXPECT_FALSE(m->saturated);
}

// Coordinates count from pixel centres: 50.0 is the middle of a pixel and 50.5 the border between
// two, so the centres range from one pixel's middle to the corner shared by four.
INSTANTIATE_TEST_SUITE_P(Widths, GaussianStar,
                         ::testing::Values(Width{2.0, 49.3, 50.2, 10}, Width{2.0, 50.0, 50.0, 10},
                                           Width{2.0, 50.5, 50.35, 10}, Width{2.0, 50.0, 50.5, 0},
                                           Width{2.5, 47.7, 52.4, 10}, Width{3.0, 50.45, 49.1, 10},
                                           Width{4.0, 51.2, 48.8, 10}, Width{5.0, 49.9, 50.35, 10},
                                           Width{6.0, 50.6, 50.6, 10}, Width{8.0, 49.25, 50.7, 10},
                                           Width{8.0, 50.5, 50.5, 0}));

TEST(StarMeasure, AHotPixelBrighterThanTheStarIsNotTakenForIt) {
    Synthetic frame(1000.0, 10.0, 3);
    frame.addStar(30.3, 62.6, 3.0, fluxForPeak(3.0, 5000.0));
    frame.set(70, 20, 60000.0);
    frame.set(12, 85, 40000.0);
    const auto m = frame.measure();
    ASSERT_TRUE(m.has_value());
    EXPECT_NEAR(m->row, 30.3, 0.1);
    EXPECT_NEAR(m->column, 62.6, 0.1);
    // The star's top is near 6000 with the sky and the hot pixels are at 40000 and more, so a peak
    // under 7000 cannot have come from them.
    EXPECT_LT(m->peak, 7000);
}

struct Starless {
    const char* name;
    void (*make)(Synthetic&);
};

// GoogleTest finds this by its name and prints the case's name in place of the struct's raw bytes.
void PrintTo(const Starless& s, std::ostream* out) {
    *out << s.name;
}

class NoStar : public ::testing::TestWithParam<Starless> {};

TEST_P(NoStar, IsReportedAsNoStar) {
    // Only the flat frame has no noise, so its samples are all equal. The std::string makes the
    // comparison one of text and not of pointers.
    Synthetic frame(1000.0, GetParam().name == std::string("flat") ? 0.0 : 10.0, 11);
    GetParam().make(frame);
    EXPECT_FALSE(frame.measure().has_value());
    // The same frame in steps of 16, where noise of 10 around 1000 falls mostly on the three
    // levels 976, 992 and 1008.
    EXPECT_FALSE(frame.measure(0xFFF0, 16).has_value());
}

// The last star's centre is six pixels from the right border, so its core is whole and only its
// outer light is cut, which must still be enough to refuse it.
INSTANTIATE_TEST_SUITE_P(
    Frames, NoStar,
    ::testing::Values(
        Starless{"flat", [](Synthetic&) {}}, Starless{"noise", [](Synthetic&) {}},
        Starless{"hotPixels",
                 [](Synthetic& f) {
                     f.set(20, 20, 65535);
                     f.set(50, 51, 30000);
                     f.set(80, 33, 5000);
                 }},
        Starless{"starAtTheEdge",
                 [](Synthetic& f) { f.addStar(1.2, 50.3, 4.0, fluxForPeak(4.0, 20000.0)); }},
        Starless{"starInTheCorner",
                 [](Synthetic& f) { f.addStar(97.6, 98.4, 3.0, fluxForPeak(3.0, 20000.0)); }},
        Starless{"starCutBySideWithItsCoreInside",
                 [](Synthetic& f) { f.addStar(50.0, 93.5, 5.0, fluxForPeak(5.0, 20000.0)); }}),
    [](const ::testing::TestParamInfo<Starless>& info) { return std::string(info.param.name); });

struct Scale {
    CameraModel model;
    CameraInterface iface;
    bool binned;
    uint16_t fullScale;
    uint16_t step;
};

class FullScale : public ::testing::TestWithParam<Scale> {};

TEST_P(FullScale, AStarReachingTheTopIsFlaggedAndOneBelowIsNot) {
    const Scale s = GetParam();
    // Ties the table to the program: the scale the frames below are clipped at is the one it works
    // out for that camera.
    EXPECT_EQ(fullScaleOf(s.model, s.iface, s.binned), s.fullScale);

    Synthetic bright(1000.0, 10.0, 5);
    // The star's top would be near 121000, well beyond any of the scales, so several pixels are
    // clipped flat.
    bright.addStar(50.3, 49.6, 3.0, fluxForPeak(3.0, 120000.0));
    const auto saturated = bright.measure(s.fullScale, s.step);
    ASSERT_TRUE(saturated.has_value());
    EXPECT_TRUE(saturated->saturated);
    EXPECT_EQ(saturated->peak, s.fullScale);
    // The flat top is left out of the profile fit: the width still comes from the wings.
    EXPECT_NEAR(saturated->fwhm / effectiveFwhm(3.0), 1.0, 0.1);

    // The same seed gives the same sky as above, so only the star's brightness differs. Its top
    // near 41000 stays below every scale in the table.
    Synthetic faint(1000.0, 10.0, 5);
    faint.addStar(50.3, 49.6, 3.0, fluxForPeak(3.0, 40000.0));
    const auto unsaturated = faint.measure(s.fullScale, s.step);
    ASSERT_TRUE(unsaturated.has_value());
    EXPECT_FALSE(unsaturated->saturated);
    EXPECT_LT(unsaturated->peak, s.fullScale);
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, FullScale,
    ::testing::Values(Scale{CameraModel::Sxl8, CameraInterface::Normal, false, 0xFFF0, 16},
                      Scale{CameraModel::Sxl8, CameraInterface::Normal, true, 0xFFF0, 16},
                      Scale{CameraModel::Hx516, CameraInterface::Normal, false, 0xFFFE, 2},
                      Scale{CameraModel::Mx516, CameraInterface::Normal, true, 0xFFFE, 2},
                      Scale{CameraModel::Hx516, CameraInterface::Fast, false, 0xFFFF, 1},
                      Scale{CameraModel::Mx516, CameraInterface::Fast, true, 0xFFFF, 1}));

TEST(StarMeasure, AFrameTooSmallOrShortOfPixelsHasNoStar) {
    Synthetic frame(1000.0, 10.0, 2);
    frame.addStar(50.0, 50.0, 3.0, fluxForPeak(3.0, 20000.0));
    const std::vector<uint16_t>& pixels = frame.read();
    // The whole frame is measured first, to show that the star in it can be found.
    EXPECT_TRUE(measureStar(pixels, kSide, kSide, 0xFFFF).has_value());
    // 9999 samples for a frame of 100 by 100.
    EXPECT_FALSE(measureStar(std::span(pixels).first(pixels.size() - 1), kSide, kSide, 0xFFFF));
    // Sixteen samples do fill 4 by 4, so this refusal is not for missing samples.
    EXPECT_FALSE(measureStar(std::span(pixels).first(16), 4, 4, 0xFFFF));
}

TEST(StarWatch, KeepsTheLastHundredStarsAndTheBestUntilReset) {
    StarWatch watch;
    StarMeasurement m;
    for (int i = 1; i <= 130; ++i) {
        if (i % 10 == 0) {
            watch.add(std::nullopt); // a frame without a star counts but draws nothing
            continue;
        }
        // The HFD shrinks steadily, down to 3.55 at frame 129, except for the dip to 1.75 at frame
        // 5. The best is therefore an early star that has to outlive its place in the graph.
        m.hfd = 10.0 - 0.05 * i + (i == 5 ? -8.0 : 0.0);
        watch.add(m);
    }
    EXPECT_EQ(watch.frames, 130);
    // Frame 130 had no star, and that clears the last measurement although the graph still ends
    // with frame 129.
    EXPECT_FALSE(watch.last.has_value());
    ASSERT_EQ(watch.graph.size(), StarWatch::kFrames);
    EXPECT_EQ(watch.graph.back().frame, 129);
    EXPECT_EQ(watch.graph.front().frame, 19); // 117 stars in 130 frames: the first 17 are gone
    ASSERT_TRUE(watch.best.has_value());
    // The best stays when its frame has left the graph.
    EXPECT_EQ(watch.best->frame, 5);
    EXPECT_DOUBLE_EQ(watch.best->hfd, 10.0 - 0.05 * 5 - 8.0);

    watch.reset();
    EXPECT_EQ(watch.frames, 0);
    EXPECT_TRUE(watch.graph.empty());
    EXPECT_FALSE(watch.best.has_value());
}

} // namespace
} // namespace ombrel::core
