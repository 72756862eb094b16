// The simulated wheel moved by the real wheel driver, the filter it puts in front of the
// simulated camera, and the sky's repeatability: the same seed, the same frames; without one, the
// same sky and sensor under new noise at every start.
#include "portio/portio.hpp"
#include "sim/simulator.hpp"
#include "tools/camera_library.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ombrel {
namespace {

using sim::SimulatedWheel;
using testing::CameraLibrary;
using testing::RotorFn;
using testing::SharedLibrary;

struct WidthCase {
    SimulatedWheel::Type type;
    double microseconds;
    int position;
};

TEST(SimulatedWheelWidths, NearestPositionWithinTheServosTolerance) {
    const WidthCase cases[] = {
        {SimulatedWheel::Type::Homeyer, 550, 1},  {SimulatedWheel::Type::Homeyer, 1120, 3},
        {SimulatedWheel::Type::Homeyer, 1100, 3}, {SimulatedWheel::Type::Homeyer, 2000, 6},
        {SimulatedWheel::Type::Homeyer, 670, 1},  {SimulatedWheel::Type::Homeyer, 680, 0},
        {SimulatedWheel::Type::Homeyer, 300, 0},  {SimulatedWheel::Type::Cfw8, 500, 1},
        {SimulatedWheel::Type::Cfw8, 1700, 5},    {SimulatedWheel::Type::Cfw8, 1830, 0},
    };
    for (const WidthCase& c : cases) {
        EXPECT_EQ(SimulatedWheel::positionForWidth(c.type, c.microseconds), c.position)
            << c.microseconds << " us";
    }
}

TEST(SimulatedWheelWidths, StraySpikesDoNotMoveIt) {
    SimulatedWheel wheel;
    double t = 0;
    for (int i = 0; i < 9; ++i) { // nine good pulses are not yet enough
        wheel.lineChanged(true, t);
        wheel.lineChanged(false, t + 1400e-6);
        t += 18200e-6;
    }
    wheel.lineChanged(true, t);
    wheel.lineChanged(false, t + 5e-6); // a spike breaks the run
    EXPECT_EQ(wheel.position(), 1);
    EXPECT_EQ(wheel.widths().size(), 10u);
}

// A camera on the wheel's port changes the line with every pixel it reads: the wheel counts every
// pulse and keeps the widths of the latest ones only, however long it runs.
TEST(SimulatedWheelWidths, KeepsTheLatestWidthsOnly) {
    SimulatedWheel wheel;
    double t = 0;
    constexpr int kPulses = 100000;
    for (int i = 0; i < kPulses; ++i) {
        wheel.lineChanged(true, t);
        wheel.lineChanged(false, t + (1 + i % 50) * 1e-6);
        t += 100e-6;
        ASSERT_LE(wheel.widths().size(), 2 * SimulatedWheel::kKeptWidths);
    }
    EXPECT_EQ(wheel.pulseCount(), 2u * kPulses - 1); // the idle gaps between are pulses too
    ASSERT_GE(wheel.widths().size(), SimulatedWheel::kKeptWidths);
    EXPECT_NEAR(wheel.widths().back(), 1.0 + (kPulses - 1) % 50, 1e-6); // the last pulse
}

// The simulator with a camera on LPT1 and the wheel where each test puts it; waits take no time
// and the simulator counts one iteration as a microsecond, so Rotor with unit 1 sends the
// table's widths exactly.
class SimulatedBench : public ::testing::Test {
  protected:
    void start(const char* wheel, const char* camera = "sxl8@378", const char* noise = "0") {
        setenv("OMBREL_PORT", "simulator", 1);
        setenv("OMBREL_SIM_CAMERA", camera, 1);
        setenv("OMBREL_SIM_WHEEL", wheel, 1);
        setenv("OMBREL_SIM_NOISE", noise, 1);
        setenv("OMBREL_SIM_EXPOSURE", "2", 1);
        portio::resetFromEnvironment();
        portio::setDelayRate(0);
        simulator = sim::activeSimulator();
        ASSERT_NE(simulator, nullptr);
    }
    void TearDown() override {
        for (const char* name : {"OMBREL_SIM_CAMERA", "OMBREL_SIM_WHEEL", "OMBREL_SIM_NOISE",
                                 "OMBREL_SIM_EXPOSURE", "OMBREL_SIM_SEED"}) {
            unsetenv(name);
        }
        setenv("OMBREL_PORT", "none", 1);
        portio::resetFromEnvironment();
    }

    std::vector<uint16_t> sxl8Frame() const {
        CameraLibrary camlib1("libcamlib1.so", false);
        camlib1.expose(0x378, true);
        std::vector<uint16_t> frame(512 * 512);
        camlib1.frameread(0x378, 0, 0, frame.data(), 0);
        return frame;
    }

    SharedLibrary rotorLibrary{"librotor.so"};
    RotorFn rotor = rotorLibrary.bind<RotorFn>("Rotor");
    sim::Simulator* simulator = nullptr;
};

TEST_F(SimulatedBench, RotorTurnsTheWheelToEveryPositionOfBothTables) {
    ASSERT_NE(rotor, nullptr);
    start("lpt2");
    const std::vector<double> homeyer{550, 810, 1120, 1400, 1710, 2000};
    const std::vector<double> cfw8{500, 800, 1100, 1400, 1700, 2000};
    for (const int wheelType : {1, 2}) {
        for (int position : {4, 1, 6, 2, 5, 3}) {
            const uint64_t before = simulator->wheel()->pulseCount();
            rotor(2, 0, 1, position, wheelType);
            EXPECT_EQ(simulator->wheel()->position(), position) << "wheel " << wheelType;
            EXPECT_EQ(simulator->wheel()->type(),
                      wheelType == 1 ? SimulatedWheel::Type::Homeyer : SimulatedWheel::Type::Cfw8);
            const std::vector<double>& widths = simulator->wheel()->widths();
            ASSERT_GE(simulator->wheel()->pulseCount(), before + 99);
            const double expected = (wheelType == 1 ? homeyer : cfw8)[position - 1];
            EXPECT_NEAR(widths.back(), expected, 1.0);
        }
    }
}

TEST_F(SimulatedBench, WheelOnASerialLineFollowsDtr) {
    ASSERT_NE(rotor, nullptr);
    start("com2");
    rotor(0, 2, 1, 4, 1);
    EXPECT_EQ(simulator->wheel()->position(), 4);
    rotor(1, 0, 1, 6, 1); // the parallel port: not the wheel's line
    EXPECT_EQ(simulator->wheel()->position(), 4);
}

TEST_F(SimulatedBench, TheDarkPositionLetsNoStarThrough) {
    ASSERT_NE(rotor, nullptr);
    struct DarkCase {
        int wheelType, clear, dark;
    };
    for (const DarkCase c : {DarkCase{1, 1, 3}, DarkCase{2, 4, 5}}) {
        start("lpt2");
        rotor(2, 0, 1, c.clear, c.wheelType);
        const std::vector<uint16_t> clear = sxl8Frame();
        rotor(2, 0, 1, c.dark, c.wheelType);
        const std::vector<uint16_t> dark = sxl8Frame();

        // Where the clear frame is brightest there is a star (or a hot pixel, which stays).
        const auto brightest = std::max_element(clear.begin(), clear.end()) - clear.begin();
        EXPECT_GT(clear[brightest], 20000);
        // Without light every pixel is bias and dark current, but for the few hot pixels.
        const double darkLevel = sim::kBias + 2 * sim::kDarkPerSecond;
        const auto lit =
            std::count_if(dark.begin(), dark.end(), [&](uint16_t v) { return v > darkLevel + 16; });
        EXPECT_LE(lit, 512 * 512 / 2000) << "wheel type " << c.wheelType;
        EXPECT_LT(*std::min_element(dark.begin(), dark.end()), darkLevel + 16);
        TearDown();
    }
}

TEST_F(SimulatedBench, SameSeedGivesTheSameFrames) {
    setenv("OMBREL_SIM_SEED", "7", 1);
    start("none");
    const std::vector<uint16_t> first = sxl8Frame();
    EXPECT_EQ(sxl8Frame(), first);
    start("none"); // a new simulator with the same seed
    EXPECT_EQ(sxl8Frame(), first);

    setenv("OMBREL_SIM_SEED", "8", 1);
    start("none");
    EXPECT_NE(sxl8Frame(), first) << "another seed, another sky";

    setenv("OMBREL_SIM_SEED", "7", 1);
    start("none", "sxl8@378", "1");
    const std::vector<uint16_t> noisy = sxl8Frame();
    EXPECT_NE(noisy, first);
    const std::vector<uint16_t> secondNoisy = sxl8Frame();
    EXPECT_NE(secondNoisy, noisy) << "noise differs from exposure to exposure";
    start("none", "sxl8@378", "1"); // the seed given again: the same noise, frame for frame
    EXPECT_EQ(sxl8Frame(), noisy);
    EXPECT_EQ(sxl8Frame(), secondNoisy);
}

// Without a seed the noise is the process's own, drawn once: the program sets the simulator up
// again whenever its settings change, and that must not make a new camera.
TEST_F(SimulatedBench, WithoutASeedTheNoiseSeedStaysForTheProcess) {
    unsetenv("OMBREL_SIM_SEED");
    const sim::SkySettings sky = sim::settingsFromEnvironment({}).sky;
    ASSERT_TRUE(sky.noiseSeed.has_value());
    EXPECT_EQ(sim::settingsFromEnvironment({}).sky, sky);
    EXPECT_EQ(sky.seed, 1u) << "the field and the hot pixels of the default seed";

    start("none", "sxl8@378", "1");
    sxl8Frame();
    ASSERT_EQ(simulator->camera()->exposures(), 1);
    portio::configureSimulator(portio::simulatorSetup());
    EXPECT_EQ(simulator->camera()->exposures(), 1) << "the same settings keep the camera";

    // Seed 1 given: the same field, but the noise now follows the seed, so another camera.
    setenv("OMBREL_SIM_SEED", "1", 1);
    const sim::SkySettings given = sim::settingsFromEnvironment({}).sky;
    EXPECT_EQ(given.seed, 1u);
    EXPECT_EQ(given.noiseSeed, std::optional<uint64_t>(1));
    portio::configureSimulator(portio::simulatorSetup());
    EXPECT_EQ(simulator->camera()->exposures(), 0) << "another noise seed, another camera";

    setenv("OMBREL_SIM_SEED", "7", 1);
    EXPECT_EQ(sim::settingsFromEnvironment({}).sky.noiseSeed, std::optional<uint64_t>(7));
}

// Another start of the program without a seed draws other noise. The child is the test program
// started anew ("threadsafe" death tests exec it), so it shares nothing with this process; it
// runs this body again up to the check, and keeps the parent's seed in the environment.
TEST(SimulatorNoiseSeed, AnotherStartWithoutASeedHasOtherNoise) {
    constexpr const char* kParentSeed = "OMBREL_TEST_PARENT_NOISE_SEED";
    const char* savedSeed = std::getenv("OMBREL_SIM_SEED");
    const std::optional<std::string> saved =
        savedSeed != nullptr ? std::optional<std::string>(savedSeed) : std::nullopt;
    unsetenv("OMBREL_SIM_SEED");
    const std::optional<uint64_t> mine = sim::settingsFromEnvironment({}).sky.noiseSeed;
    ASSERT_TRUE(mine.has_value());
    setenv(kParentSeed, std::to_string(*mine).c_str(), 0); // the child keeps the parent's
    const std::string parent = std::getenv(kParentSeed);

    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string child =
                std::to_string(*sim::settingsFromEnvironment({}).sky.noiseSeed);
            std::fprintf(stderr, "noise seed %s, the parent's %s\n", child.c_str(), parent.c_str());
            std::_Exit(child != parent ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
    unsetenv(kParentSeed);
    if (saved) setenv("OMBREL_SIM_SEED", saved->c_str(), 1);
}

sim::SkySettings skySettings(uint64_t seed, std::optional<uint64_t> noiseSeed) {
    sim::SkySettings settings;
    settings.seed = seed;
    settings.noiseSeed = noiseSeed;
    return settings;
}

std::vector<uint16_t> emptySamples(sim::Sky& sky, int count) {
    std::vector<uint16_t> samples;
    for (int i = 0; i < count; ++i)
        samples.push_back(sky.emptySample());
    return samples;
}

// The positions of a dark frame far above its median: the hot pixels. The noise of a minute's
// dark is some twenty units, the faintest hot pixel's charge thousands.
std::set<std::size_t> hotPositions(const std::vector<uint16_t>& dark) {
    std::vector<uint16_t> sorted = dark;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const int median = sorted[sorted.size() / 2];
    std::set<std::size_t> hot;
    for (std::size_t i = 0; i < dark.size(); ++i) {
        if (dark[i] > median + 1000) hot.insert(i);
    }
    return hot;
}

// Two starts of the program without a seed: other noise over the same sensor and the same sky.
TEST(SkyNoiseSeed, OtherNoiseOverTheSameSensorAndSky) {
    sim::Sky first(sim::kSxl8, skySettings(1, 11));
    sim::Sky second(sim::kSxl8, skySettings(1, 12));
    sim::Sky otherSeed(sim::kSxl8, skySettings(2, 11));
    std::vector<uint16_t> darkFirst, darkSecond, darkOther;
    first.expose(60, 0, darkFirst);
    second.expose(60, 0, darkSecond);
    otherSeed.expose(60, 0, darkOther);

    // The noise: nearly every sample differs, the empty positions' too.
    ASSERT_EQ(darkFirst.size(), darkSecond.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < darkFirst.size(); ++i)
        differing += darkFirst[i] != darkSecond[i];
    EXPECT_GT(differing, darkFirst.size() * 9 / 10);
    EXPECT_NE(emptySamples(first, 64), emptySamples(second, 64));

    // The sensor: the same hot pixels; another seed is another sensor.
    const std::set<std::size_t> hot = hotPositions(darkFirst);
    const std::size_t litPixels =
        static_cast<std::size_t>(sim::kSxl8.litRows) * sim::kSxl8.litColumns;
    EXPECT_GE(hot.size(), litPixels / 2000 - 10);
    EXPECT_LE(hot.size(), litPixels / 2000);
    EXPECT_EQ(hotPositions(darkSecond), hot);
    EXPECT_NE(hotPositions(darkOther), hot);

    // The sky: the same stars, where they were and as bright.
    ASSERT_EQ(second.stars().size(), first.stars().size());
    ASSERT_FALSE(first.stars().empty());
    for (std::size_t i = 0; i < first.stars().size(); ++i) {
        EXPECT_EQ(second.stars()[i].row, first.stars()[i].row);
        EXPECT_EQ(second.stars()[i].column, first.stars()[i].column);
        EXPECT_EQ(second.stars()[i].flux, first.stars()[i].flux);
    }
    EXPECT_NE(otherSeed.stars().front().row, first.stars().front().row);
}

// A sky made with a seed alone draws its noise from that seed, as the simulator always has: what
// a run with OMBREL_SIM_SEED gave before, it gives still.
TEST(SkyNoiseSeed, WithoutANoiseSeedTheSeedGivesTheNoise) {
    sim::Sky plain(sim::kSxl8, skySettings(7, std::nullopt));
    sim::Sky given(sim::kSxl8, skySettings(7, 7));
    sim::Sky other(sim::kSxl8, skySettings(7, 8));

    const std::vector<uint16_t> always{1216, 1204, 1208, 1214, 1189, 1200,
                                       1195, 1184, 1199, 1215, 1187, 1187};
    EXPECT_EQ(emptySamples(plain, 12), always);
    EXPECT_EQ(emptySamples(given, 12), always);
    EXPECT_NE(emptySamples(other, 12), always);

    // Exposure after exposure, the stars twinkling, a dark between.
    for (const double transmission : {1.0, 0.0, 1.0}) {
        std::vector<uint16_t> fromPlain, fromGiven, fromOther;
        plain.expose(2, transmission, fromPlain);
        given.expose(2, transmission, fromGiven);
        other.expose(2, transmission, fromOther);
        EXPECT_EQ(fromGiven, fromPlain) << "transmission " << transmission;
        EXPECT_NE(fromOther, fromPlain) << "transmission " << transmission;
    }
}

TEST_F(SimulatedBench, BadSettingsAreReportedAndIgnored) {
    setenv("OMBREL_SIM_SEEING", "-3", 1);
    ::testing::internal::CaptureStderr();
    start("lpt9", "hx516@999");
    const std::string err = ::testing::internal::GetCapturedStderr();
    unsetenv("OMBREL_SIM_SEEING");
    EXPECT_NE(err.find("OMBREL_SIM_CAMERA=hx516@999"), std::string::npos) << err;
    EXPECT_NE(err.find("OMBREL_SIM_WHEEL=lpt9"), std::string::npos) << err;
    EXPECT_NE(err.find("OMBREL_SIM_SEEING=-3"), std::string::npos) << err;
    // The program's setup stands: an SXL8 on LPT1 and no wheel.
    ASSERT_NE(simulator->camera(), nullptr);
    EXPECT_STREQ(simulator->camera()->geometry().name, "SXL8");
    EXPECT_EQ(simulator->wheel(), nullptr);
}

TEST_F(SimulatedBench, TheProgramsSetupTakesEffectAtOnce) {
    unsetenv("OMBREL_SIM_CAMERA");
    start("none");
    unsetenv("OMBREL_SIM_CAMERA");
    unsetenv("OMBREL_SIM_WHEEL");
    portio::configureSimulator({portio::SimulatedCamera::Mx516, 0x3bc, 0x3e8});
    ASSERT_NE(simulator->camera(), nullptr);
    EXPECT_STREQ(simulator->camera()->geometry().name, "MX516");
    ASSERT_NE(simulator->wheel(), nullptr);
    ASSERT_NE(rotor, nullptr);
    rotor(0, 3, 1, 2, 1);
    EXPECT_EQ(simulator->wheel()->position(), 2);
    portio::configureSimulator({});
}

} // namespace
} // namespace ombrel
