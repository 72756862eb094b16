// Dark frames: the subtraction's arithmetic, what the Darks field says, the refusals, and on
// the simulated camera and wheel a dark taken through the wheel's dark position that takes the
// bias and the hot pixels out of a light frame and leaves its stars.
#include "app/core/Core.hpp"
#include "tests/core/sxl8_core.hpp"

#include "portio/portio.hpp"
#include "portio/simulator_setup.hpp"
#include "sim/simulator.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace ombrel::core {
namespace {

using DarksTest = test::Sxl8Core;

TEST_F(DarksTest, ImageMinusDarkWithNegativeDifferencesAtZero) {
    const std::tuple<uint16_t, uint16_t, uint16_t> cases[] = {
        {40000, 1000, 39000}, {1000, 40000, 0}, {777, 777, 0}, {50000, 45000, 5000}};
    for (bool focus : {false, true}) {
        SCOPED_TRACE(focus ? "focus frame" : "full frame");
        s().run.focusDisplay = focus;
        s().capture.focusTaken = true;
        FrameBuffer& image = focus ? s().frames.focusBuffer : s().frames.fullBuffer;
        for (const auto& [pixel, dark, result] : cases) {
            std::fill(image.pixels.begin(), image.pixels.end(), dark);
            core->darks.keepAsDark(); // keep as dark
            std::fill(image.pixels.begin(), image.pixels.end(), pixel);
            core->darks.subtractKeptDark(); // subtract
            EXPECT_EQ(image.pixels.front(), result) << pixel << " - " << dark;
            EXPECT_EQ(image.pixels.back(), result) << pixel << " - " << dark;
        }
    }
}

TEST_F(DarksTest, TheDarksFieldSaysWhichDarksAreKept) {
    core->darks.keepFullDark();
    EXPECT_EQ(infoText(s().info, InfoField::Darks), "Full-Foc");
    s().capture.focusTaken = true;
    core->darks.keepFocusDark();
    EXPECT_EQ(infoText(s().info, InfoField::Darks), "Full+Focus");
    core->darks.keepFullDark();
    EXPECT_EQ(infoText(s().info, InfoField::Darks), "Full+Foc");
}

TEST_F(DarksTest, RefusalsSayWhyAndChangeNothing) {
    s().run.focusDisplay = true;
    core->darks.keepAsDark();
    EXPECT_TRUE(said(1, "No Frame to Copy. Take a focus frame first"));
    EXPECT_FALSE(s().frames.focusDarkKept);

    core->darks.setSubtractDarks(true);
    messages.clear();
    core->darks.subtractKeptDark();
    EXPECT_TRUE(said(1, "No dark frame or size mismatch. Take another Dark Frame"));
    EXPECT_FALSE(s().frames.subtractDarks);
    EXPECT_EQ(messages.back().second, "Darks frames will not be subtracted");

    s().run.focusDisplay = false;
    std::fill(s().frames.fullBuffer.pixels.begin(), s().frames.fullBuffer.pixels.end(), 500);
    core->darks.subtractKeptDark();
    EXPECT_TRUE(said(1, "No FullFrame Dark loaded. Cannot Subtract"));
    EXPECT_EQ(s().frames.fullBuffer.pixels[0], 500);
}

TEST_F(DarksTest, AResizedFocusFrameEmptiesItsDarkAndALargerOneIsRefused) {
    s().run.focusDisplay = true;
    s().capture.focusTaken = true;
    std::fill(s().frames.focusBuffer.pixels.begin(), s().frames.focusBuffer.pixels.end(), 300);
    core->darks.keepFocusDark();
    core->focusFrame.enlarge();
    core->focusFrame.shrink(); // back at the dark's size, the dark emptied
    std::fill(s().frames.focusBuffer.pixels.begin(), s().frames.focusBuffer.pixels.end(), 1000);
    core->darks.subtractKeptDark();
    EXPECT_EQ(s().frames.focusBuffer.pixels[0], 1000) << "the emptied dark subtracts nothing";

    // A larger focus frame (as a loaded file makes it) than the dark's buffer.
    s().focusFrame.focusWidth = 150;
    s().frames.focusBuffer.dim(150, 100);
    core->darks.subtractFocusDark();
    EXPECT_EQ(core->messageStatus(), 1);
    EXPECT_TRUE(core->messageText().contains("larger than the kept dark"));
    core->darks.keepFocusDark();
    EXPECT_EQ(core->messageStatus(), 1);
    EXPECT_EQ(s().frames.focusDarkX, 100) << "nothing kept";
}

TEST_F(DarksTest, TwiceSubtractsTwiceAndUndoBringsTheFrameBack) {
    s().run.focusDisplay = false;
    std::fill(s().frames.fullBuffer.pixels.begin(), s().frames.fullBuffer.pixels.end(), 100);
    core->darks.keepFullDark();
    std::fill(s().frames.fullBuffer.pixels.begin(), s().frames.fullBuffer.pixels.end(), 1000);
    core->capture.keepUndoCopy();
    core->darks.subtractKeptDark();
    core->darks.subtractKeptDark();
    EXPECT_EQ(s().frames.fullBuffer.pixels[0], 800);
    core->contrast.undoToFrameAsRead();
    EXPECT_EQ(s().frames.fullBuffer.pixels[0], 1000);
}

// The simulated camera with a Homeyer wheel on LPT1, turned to the clear filter before the test,
// no noise and exposures of 2 seconds; afterwards the port layer has no ports again.
class SimulatedDarksTest : public DarksTest {
  protected:
    void SetUp() override {
        setenv("OMBREL_PORT", "simulator", 1);
        setenv("OMBREL_SIM_NOISE", "0", 1);
        setenv("OMBREL_SIM_EXPOSURE", "2", 1);
        portio::resetFromEnvironment();
        DarksTest::SetUp();
        // The wheel's pulses are timed: the waits must take their real time.
        core->camera.calibrateDelays();
        s().camera.simulated = true;
        s().stretch.applyStretch = false;
        s().camera.hiResTimers = 1;
        s().wheel.type = WheelType::Homeyer;
        s().wheel.portLpt = 1;
        s().wheel.portCom = 0;
        s().wheel.currentFilter = 1;
        core->camera.connect();
        core->filterWheel.chooseFilter(1);
        s().setupRun.zeroOtherFilters = true;
    }
    void TearDown() override {
        unsetenv("OMBREL_SIM_NOISE");
        unsetenv("OMBREL_SIM_EXPOSURE");
        setenv("OMBREL_PORT", "none", 1);
        portio::resetFromEnvironment();
    }

    // Ticks whichever timer runs until `done` or `limit` ticks.
    void tickUntil(const std::function<bool()>& done, int limit) {
        Capture& a = core->capture;
        for (int ticks = 0; ticks < limit && !done(); ++ticks)
            a.tick(a.timers().waitTimer ? MainTimer::Wait : MainTimer::Exposure);
    }
    // A full frame through a filter: its button (with ZOF set: that position's quantity 1, the
    // others 0), then the start button with the focus display off. The frame as read.
    std::vector<uint16_t> fullFrameThrough(int filter) {
        Capture& a = core->capture;
        core->filterWheel.chooseFilter(filter);
        if (s().run.focusDisplay) a.toggleFocusDisplay();
        s().setupRun.saveImages = false;
        a.toggleStartStop();
        tickUntil([this] { return core->capture.mode() != CaptureMode::FullFrame; }, 20);
        EXPECT_EQ(s().wheel.currentFilter, filter);
        return s().frames.fullBuffer.pixels;
    }
};

// A dark through the dark position, then a light frame.
TEST_F(SimulatedDarksTest,
       ADarkThroughTheWheelsDarkPositionTakesOutBiasAndHotPixelsAndLeavesStars) {
    const std::vector<uint16_t> dark = fullFrameThrough(3);
    core->darks.keepFullDark();
    const std::vector<uint16_t> light = fullFrameThrough(1);
    core->darks.subtractKeptDark();
    const std::vector<uint16_t>& result = s().frames.fullBuffer.pixels;

    std::vector<uint16_t> sorted = dark;
    std::sort(sorted.begin(), sorted.end());
    const uint16_t bias = sorted[sorted.size() / 2];
    ASSERT_GT(bias, 0) << "the dark holds the bias";
    // The dark's hottest pixels: in the light frame they stand out, after the subtraction not.
    const size_t hottest =
        static_cast<size_t>(std::max_element(dark.begin(), dark.end()) - dark.begin());
    ASSERT_GT(dark[hottest], bias + 2000) << "a hot pixel";
    EXPECT_GE(light[hottest], dark[hottest]);
    EXPECT_LT(result[hottest], light[hottest] - dark[hottest] + 1);
    std::vector<uint16_t> darkSorted = result;
    std::sort(darkSorted.begin(), darkSorted.end());
    EXPECT_LT(darkSorted[darkSorted.size() / 2], bias) << "the bias is gone from the sky";
    EXPECT_GT(*std::max_element(result.begin(), result.end()), 10000) << "the stars stay";
}

// A simulated wheel made anew (at a start, on another port) stands where the settings remember
// the wheel, as a real one left alone does: at the dark position it passes no light.
TEST_F(SimulatedDarksTest, TheSimulatedWheelStartsWhereTheSettingsLeftIt) {
    struct Case {
        int wheelType, port, position;
        double passes;
    } cases[] = {{1, 2, 3, 0.0}, {1, 3, 1, 1.0}, {2, 2, 5, 0.0}, {2, 3, 4, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wheel " << c.wheelType << " at " << c.position);
        s().wheel.type = static_cast<WheelType>(c.wheelType);
        s().wheel.portLpt = static_cast<int16_t>(c.port);
        s().wheel.currentFilter = static_cast<int16_t>(c.position);
        core->camera.connect();
        sim::Simulator* simulator = sim::activeSimulator();
        ASSERT_NE(simulator, nullptr);
        ASSERT_NE(simulator->wheel(), nullptr);
        EXPECT_EQ(simulator->wheel()->position(), c.position);
        EXPECT_EQ(simulator->wheel()->transmission(), c.passes);
    }
}

// A restart with the wheel away from the position the settings remember (turned by hand, or
// powered off, while the program was closed): the first framing dark of the next run is dark
// all the same, because the first move after a start always turns the wheel.
TEST_F(SimulatedDarksTest, TheFirstFramingDarkAfterARestartIsDark) {
    // Where the light frame's brightest star is.
    const std::vector<uint16_t> light = fullFrameThrough(1);
    const std::vector<uint16_t> dark = fullFrameThrough(3);
    size_t star = 0;
    for (size_t i = 0; i < light.size(); ++i)
        if (light[i] - dark[i] > light[star] - dark[star]) star = i;
    ASSERT_GT(light[star] - dark[star], 10000) << "a star";
    ASSERT_TRUE(core->saveSettings()); // the wheel is remembered at the dark position

    // While the program is closed the wheel comes to rest at the clear filter.
    portio::SimulatorSetup setup = portio::simulatorSetup();
    setup.wheelPortBase = 0;
    portio::configureSimulator(setup);
    setup.wheelPortBase = 0x378;
    setup.wheelStartPosition = 1;
    portio::configureSimulator(setup);

    // The program starts again and takes an interlaced run with framing darks.
    core.reset();
    DarksTest::SetUp();
    ASSERT_EQ(s().wheel.currentFilter, 3);
    ASSERT_EQ(s().wheel.type, WheelType::Homeyer);
    core->camera.calibrateDelays();
    s().stretch.applyStretch = false;
    s().setupRun.zeroOtherFilters = false;
    s().setupRun.quantities = {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"),
                               QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    s().setupRun.interlaced = true;
    s().setupRun.periodicDarks = true;
    s().setupRun.saveImages = true;
    s().files.saveFolder = dir.path() + "/";
    if (s().run.focusDisplay) core->capture.toggleFocusDisplay();
    core->capture.toggleStartStop();
    const auto savedOne = [this] {
        return std::any_of(messages.begin(), messages.end(),
                           [](const auto& m) { return m.second.startsWith("Saved "); });
    };
    tickUntil(savedOne, 40);
    ASSERT_TRUE(savedOne());
    EXPECT_TRUE(said(0, "Integrating Periodic Dark Image 0"))
        << "the run's first image is its dark";
    const std::vector<uint16_t>& first = s().frames.fullBuffer.pixels;
    EXPECT_LT(first[star], dark[star] + (light[star] - dark[star]) / 10)
        << "the star shows through the first dark";
}

} // namespace
} // namespace ombrel::core
