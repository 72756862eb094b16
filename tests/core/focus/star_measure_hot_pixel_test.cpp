// The focus aid's measure of a star with hot pixels beside it, and the same frame once the hot
// pixels a master dark shows are replaced: the whole chain from the dark (findHotPixels) through
// the repair (repairHotPixels) to the measure (measureStar).
#include "app/core/darklibrary/MasterDark.hpp"
#include "app/core/focus/StarMeasure.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace ombrel::core {
namespace {

constexpr int kSide = 100;
constexpr double kRow = 50.3, kColumn = 49.6; // the star's centre, off the pixel grid
constexpr double kFwhm = 3.0;

// Normal noise from a generator of our own (splitmix64 and Box-Muller), the same numbers with
// any standard library: the frames below are the same everywhere.
class Noise {
  public:
    explicit Noise(uint64_t seed) : state_(seed) {}
    double normal() {
        const double u = (static_cast<double>(next() >> 11) + 0.5) / 9007199254740992.0;
        const double v = (static_cast<double>(next() >> 11) + 0.5) / 9007199254740992.0;
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }

  private:
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t state_;
};

std::size_t indexOf(int row, int column) {
    return static_cast<std::size_t>(row) * kSide + static_cast<std::size_t>(column);
}

std::vector<uint16_t> toPixels(const std::vector<double>& values) {
    std::vector<uint16_t> pixels;
    for (double v : values)
        pixels.push_back(static_cast<uint16_t>(std::clamp(std::round(v), 0.0, 65535.0)));
    return pixels;
}

// A focus frame: a sky of 1200 with noise of 10 counts and a Gaussian star integrated over each
// pixel, its peak pixel about 8000 over the sky.
std::vector<double> skyWithStar() {
    Noise noise(42);
    std::vector<double> values(kSide * kSide);
    for (double& v : values)
        v = 1200.0 + 10.0 * noise.normal();
    const double s = kFwhm / 2.3548 * std::sqrt(2.0);
    const double flux = 8000.0 * 2.0 * 3.14159265 * (std::pow(kFwhm / 2.3548, 2) + 1.0 / 12.0);
    const auto share = [&](int i, double centre) {
        return 0.5 * (std::erf((i + 0.5 - centre) / s) - std::erf((i - 0.5 - centre) / s));
    };
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c)
            values[indexOf(r, c)] += flux * share(r, kRow) * share(c, kColumn);
    return values;
}

// The master dark of the same camera: a bias of 1000 with noise of 4 counts, and the hot
// pixels showing the dark current they gather in the focus exposure.
std::vector<uint16_t> darkWith(const std::vector<std::size_t>& hot) {
    Noise noise(7);
    std::vector<double> values(kSide * kSide);
    for (double& v : values)
        v = 1000.0 + 4.0 * noise.normal();
    for (std::size_t index : hot)
        values[index] += 700.0;
    return toPixels(values);
}

// How a hot pixel beside the star spoils the measure. One about as bright as the star's peak
// adds its counts to the half-flux sum far from the centre: the HFD comes out some 8% too large.
// One far brighter than the peak also lands in the profile the FWHM is fitted to, where it
// outweighs the star (the fit weighs each pixel by its light squared): the light no longer
// falls away from the centre and the measure finds no star at all.
enum class Spoiled { HfdTooLarge, NoStar };

struct Place {
    const char* name;
    int rowOffset, columnOffset; // of the hot pixel, from the star's centre pixel
    double excess;               // counts the hot pixel adds in the focus exposure
    Spoiled spoiled;
};

void PrintTo(const Place& p, std::ostream* out) {
    *out << p.name;
}

class HotPixelBesideTheStar : public ::testing::TestWithParam<Place> {};

TEST_P(HotPixelBesideTheStar, SpoilsTheMeasureUntilTheHotPixelsOfTheDarkAreRepaired) {
    const Place p = GetParam();
    const std::vector<double> sky = skyWithStar();
    const auto clean = measureStar(toPixels(sky), kSide, kSide, 0xFFFF);
    ASSERT_TRUE(clean.has_value());

    // The hot pixel beside the star, and another well away from it.
    const int starRow = static_cast<int>(std::lround(kRow));
    const int starColumn = static_cast<int>(std::lround(kColumn));
    const std::vector<std::size_t> hot{indexOf(starRow + p.rowOffset, starColumn + p.columnOffset),
                                       indexOf(15, 80)};
    std::vector<double> withHot = sky;
    for (std::size_t index : hot)
        withHot[index] += p.excess;
    std::vector<uint16_t> pixels = toPixels(withHot);

    const auto spoiled = measureStar(pixels, kSide, kSide, 0xFFFF);
    if (p.spoiled == Spoiled::NoStar) {
        EXPECT_FALSE(spoiled.has_value()) << "HFD " << spoiled->hfd;
    } else {
        ASSERT_TRUE(spoiled.has_value());
        EXPECT_GT(spoiled->hfd / clean->hfd, 1.05)
            << "HFD " << spoiled->hfd << " against " << clean->hfd << " without hot pixels";
    }

    // The hot pixels as the master dark of the camera gives them, and the frame mended by them.
    std::vector<uint32_t> expected(hot.begin(), hot.end());
    std::sort(expected.begin(), expected.end());
    const std::vector<uint32_t> found = findHotPixels(darkWith(hot));
    ASSERT_EQ(found, expected);
    repairHotPixels(pixels, kSide, kSide, found);
    const auto repaired = measureStar(pixels, kSide, kSide, 0xFFFF);
    ASSERT_TRUE(repaired.has_value());
    EXPECT_NEAR(repaired->hfd / clean->hfd, 1.0, 0.05)
        << "HFD " << repaired->hfd << " against " << clean->hfd;
    EXPECT_NEAR(repaired->row, clean->row, 0.3);
    EXPECT_NEAR(repaired->column, clean->column, 0.3);
}

INSTANTIATE_TEST_SUITE_P(
    Places, HotPixelBesideTheStar,
    ::testing::Values(Place{"asBrightTwoRight", 0, 2, 8000, Spoiled::HfdTooLarge},
                      Place{"asBrightTwoDiagonal", 2, 2, 8000, Spoiled::HfdTooLarge},
                      Place{"asBrightThreeUp", -3, 0, 8000, Spoiled::HfdTooLarge},
                      Place{"asBrightThreeDownLeft", 3, -1, 8000, Spoiled::HfdTooLarge},
                      Place{"asBrightFourLeft", 0, -4, 8000, Spoiled::HfdTooLarge},
                      Place{"brighterTwoRight", 0, 2, 20000, Spoiled::NoStar},
                      Place{"brighterTwoDiagonal", 2, 2, 20000, Spoiled::NoStar},
                      Place{"brighterThreeUp", -3, 0, 20000, Spoiled::NoStar},
                      Place{"brighterFourLeft", 0, -4, 20000, Spoiled::NoStar}),
    [](const ::testing::TestParamInfo<Place>& info) { return std::string(info.param.name); });

} // namespace
} // namespace ombrel::core
