// What the core takes from the machine and hands to the port layer: whether the clock resolves
// finely enough for a motorised wheel, and on which address the simulated wheel listens for the
// wheel port the operator chose.
#include "app/core/Core.hpp"
#include "app/core/camera/MachineAnswers.hpp"
#include "portio/simulator_setup.hpp"
#include "tests/support/arrange_state.hpp"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ombrel::core {
namespace {

TEST(HiResTimers, AreThereWhenTheClockResolvesAMicrosecondOrBetter) {
    struct Case {
        int64_t resolutionNs;
        int16_t hiRes;
    };
    const Case cases[] = {
        {1, 1},         // high-resolution timers
        {1000, 1},      // exactly a microsecond
        {1001, 0},      //
        {4'000'000, 0}, // a 250 Hz tick
        {1'000'000'000, 0},
        {-1, 0}, // the clock cannot say
    };
    for (const Case& c : cases) {
        answerClockResolution([&] { return c.resolutionNs; });
        EXPECT_EQ(detectHiResTimers(), c.hiRes) << c.resolutionNs << " ns";
    }
    answerClockResolution(nullptr);
}

TEST(SimulatedWheel, ListensOnTheAddressOfTheChosenWheelPort) {
    struct Case {
        int16_t wheelType, wheelPortCom, wheelPortLpt;
        uint16_t base;
    };
    const Case cases[] =
        {
            {1, 1, 0, 0x3f8}, {1, 2, 0, 0x2f8}, {1, 3, 0, 0x3e8},
            {1, 4, 0, 0x2e8}, {2, 0, 1, 0x378}, {2, 0, 2, 0x278},
            {2, 0, 3, 0x3bc}, {1, 2, 3, 0x2f8}, // a serial port wins over a parallel one
            {2, 5, 2, 0x278}, // a serial port out of range leaves the parallel one
            {1, 0, 4, 0},     // no such port
            {3, 1, 0, 0},     // a manual wheel has no line
            {0, 1, 0, 0},     // no wheel
        };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.path() + "/program");
    CoreOptions options;
    options.settingsPath = dir.path() + "/Ombrel.ini";
    options.libraryFolder = dir.path();
    options.programFolder = dir.path() + "/program";
    Core core(options);
    test::arrange(core).camera.model = CameraModel::Sxl8;
    test::arrange(core).camera.port = 888;
    test::arrange(core).camera.simulated =
        true; // whatever OMBREL_PORT says, no real port is chosen
    for (const Case& c : cases) {
        test::arrange(core).wheel.type = static_cast<WheelType>(c.wheelType);
        test::arrange(core).wheel.portCom = c.wheelPortCom;
        test::arrange(core).wheel.portLpt = c.wheelPortLpt;
        core.camera.connect();
        EXPECT_EQ(portio::simulatorSetup().wheelPortBase, c.base)
            << "wheel " << c.wheelType << ", COM " << c.wheelPortCom << ", LPT " << c.wheelPortLpt;
    }
}

} // namespace
} // namespace ombrel::core
