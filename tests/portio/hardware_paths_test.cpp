// How the hardware backend maps addresses to devices and names the Linux devices.
#include "portio/hardware_paths.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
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

} // namespace
} // namespace ombrel
