// How the hardware backend maps addresses to devices, names the Linux devices and says why
// one cannot be used.
#include "portio/hardware_paths.hpp"
#include "tests/support/unprivileged.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel {
namespace {

using portio::DeviceKind;

struct DeviceCase {
    uint16_t address;
    DeviceKind kind;
    uint16_t base;
};

TEST(PortDevices, AddressesBelongToTheirPort) {
    const DeviceCase cases[] = {
        {0x378, DeviceKind::Parallel, 0x378}, {0x37a, DeviceKind::Parallel, 0x378},
        {0x37b, DeviceKind::Other, 0x37b},    {0x279, DeviceKind::Parallel, 0x278},
        {0x3be, DeviceKind::Parallel, 0x3bc}, {0x3fc, DeviceKind::Serial, 0x3f8},
        {0x2fc, DeviceKind::Serial, 0x2f8},   {0x3ec, DeviceKind::Serial, 0x3e8},
        {0x2ec, DeviceKind::Serial, 0x2e8},   {0x80, DeviceKind::Other, 0x80},
    };
    for (const DeviceCase& c : cases) {
        const portio::PortDevice device = portio::portDeviceAt(c.address);
        EXPECT_EQ(device.kind, c.kind) << std::hex << c.address;
        EXPECT_EQ(device.base, c.base) << std::hex << c.address;
    }
}

TEST(ModemControl, WheelLevelsRaiseAndDropDtrAndRts) {
    EXPECT_EQ(portio::modemLinesFromRegister(0x0b), TIOCM_DTR | TIOCM_RTS | 0x4000 /* OUT2 */);
    EXPECT_EQ(portio::modemLinesFromRegister(0x00), 0);
    for (int value = 0; value < 0x20; ++value) {
        EXPECT_EQ(portio::registerFromModemLines(portio::modemLinesFromRegister(value)), value);
    }
}

TEST(DevicePaths, ParallelPortIsFoundByItsBaseAddress) {
    namespace fs = std::filesystem;
    const fs::path root =
        fs::temp_directory_path() / ("ombrel-parport-" + std::to_string(getpid()));
    fs::create_directories(root / "parport0");
    fs::create_directories(root / "parport1");
    std::ofstream(root / "parport0" / "base-addr") << "632\t1656\n";
    std::ofstream(root / "parport1" / "base-addr") << "888\t1912\n";

    EXPECT_EQ(portio::parportPathFor(0x378, root), "/dev/parport1");
    EXPECT_EQ(portio::parportPathFor(0x278, root), "/dev/parport0");
    EXPECT_EQ(portio::parportPathFor(0x3bc, root), ""); // the kernel knows no such port
    fs::remove_all(root);
    // Without the kernel's list, LPT1..3 are taken to be parport0..2.
    EXPECT_EQ(portio::parportPathFor(0x3bc, root), "/dev/parport2");
}

TEST(DevicePaths, SerialPortsAreTtyS0To3) {
    EXPECT_EQ(portio::ttyPathFor(0x3f8), "/dev/ttyS0");
    EXPECT_EQ(portio::ttyPathFor(0x2f8), "/dev/ttyS1");
    EXPECT_EQ(portio::ttyPathFor(0x3e8), "/dev/ttyS2");
    EXPECT_EQ(portio::ttyPathFor(0x2e8), "/dev/ttyS3");
    EXPECT_EQ(portio::ttyPathFor(0x378), "");
}

// What a user is told when a port cannot be driven, once direct access was refused; the
// device paths stand in for /dev/parportN and /dev/ttySN.
TEST(DeviceProblems, SayWhatIsMissingOrRefused) {
    const std::string direct = "no direct port access (Operation not permitted)";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ombrel-devices-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string missing = (folder / "parport0").string();
    struct Case {
        DeviceKind kind;
        uint16_t base;
        std::string path;
        std::string problem;
    };
    const Case cases[] = {
        {DeviceKind::Parallel, 0x3bc, "",
         "no parallel port at 3BC in /proc/sys/dev/parport, and " + direct},
        {DeviceKind::Parallel, 0x378, missing, "no " + missing + " for port 378 and " + direct},
        {DeviceKind::Serial, 0x2f8, missing, "no " + missing + " for port 2F8 and " + direct},
        // A device that opens but is no parallel port cannot be claimed.
        {DeviceKind::Parallel, 0x278, "/dev/null",
         std::string("/dev/null: the port cannot be claimed (") + std::strerror(ENOTTY) + ")"},
        // A serial line is used without claiming it.
        {DeviceKind::Serial, 0x3f8, "/dev/null", ""},
        {DeviceKind::Parallel, 0x378, folder.string(),
         folder.string() + ": " + std::strerror(EISDIR)},
        {DeviceKind::Other, 0x80, "", direct},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(portio::deviceProblem(c.kind, c.base, c.path, direct), c.problem)
            << std::hex << c.base << " " << c.path;
    }
    std::filesystem::remove_all(folder);
}

// A device file the user may not open: the sentence names the group that may. Runs in a child
// that gives up root; returns the child's exit code.
int refusedDeviceChild(const std::string& path) {
    if (!testing::becomeUnprivileged()) return 10;
    const std::string refused = path + ": " + std::strerror(EACCES);
    const bool parallel = portio::deviceProblem(DeviceKind::Parallel, 0x378, path, "") ==
                          refused + " (add yourself to the lp group, or run as root)";
    const bool serial = portio::deviceProblem(DeviceKind::Serial, 0x3f8, path, "") ==
                        refused + " (add yourself to the dialout group, or run as root)";
    return parallel && serial ? 0 : 12;
}

TEST(DeviceProblems, ARefusedDeviceNamesTheGroupThatMayOpenIt) {
    if (!testing::canBecomeUnprivileged())
        GTEST_SKIP() << "root may not switch to the nobody user here";
    const std::string path =
        (std::filesystem::temp_directory_path() / ("ombrel-locked-" + std::to_string(getpid())))
            .string();
    std::ofstream{path};
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    EXPECT_EXIT(std::_Exit(refusedDeviceChild(path)), ::testing::ExitedWithCode(0), "");
    std::filesystem::remove(path);
}

} // namespace
} // namespace ombrel
