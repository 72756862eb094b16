// The simulated wheel moved by the real wheel driver, the filter it puts in front of the
// simulated camera, and the sky's repeatability.
#include "portio/portio.hpp"
#include "sim/simulator.hpp"
#include "tools/camera_library.hpp"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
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
            const std::size_t before = simulator->wheel()->widths().size();
            rotor(2, 0, 1, position, wheelType);
            EXPECT_EQ(simulator->wheel()->position(), position) << "wheel " << wheelType;
            EXPECT_EQ(simulator->wheel()->type(),
                      wheelType == 1 ? SimulatedWheel::Type::Homeyer : SimulatedWheel::Type::Cfw8);
            const std::vector<double>& widths = simulator->wheel()->widths();
            ASSERT_GE(widths.size(), before + 99);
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

TEST_F(SimulatedBench, SameSeedWithoutNoiseGivesTheSameFrame) {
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
    EXPECT_NE(sxl8Frame(), noisy) << "noise differs from exposure to exposure";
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
