// The hardware backend's device calls, recorded with a fake machine: which call each register
// becomes on each access path, how a port is claimed and let go, and what a refused or failing
// call leaves behind. Holds on any machine: no real port is touched.
#include "portio/device_calls.hpp"
#include "portio/portio.hpp"
#include "portio/scheduling.hpp"
#include "portio/simulator_setup.hpp"
#include "tests/support/fake_device_calls.hpp"
#include "tests/support/fake_scheduling.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace ombrel::testing {
namespace {

using Calls = std::vector<std::string>;

// Puts the two fakes between the backend and the machine, so that a test can compare the backend's
// calls as lines of text in `device.calls`. A test calls start(), makes port accesses, compares
// the list, and may call stop() to see what letting go does. Errors and inputs set on `device`
// take effect from the next call on.
class HardwareBackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        portio::useDeviceCalls(&device);
        portio::useSchedulingCalls(&scheduling);
        portio::setTraceSink(nullptr);
    }
    void TearDown() override {
        // The backend goes first, while the fakes are still in place, because its release and
        // close calls go through them. The pointers are then dropped, as the fakes are members of
        // this fixture and end with it.
        portio::selectBackend("none");
        portio::useDeviceCalls(nullptr);
        portio::useSchedulingCalls(nullptr);
        portio::resetFromEnvironment();
    }
    // A fresh hardware backend on the fake machine; the calls made so far are forgotten.
    void start() {
        // Selecting the backend again also resets what it has already reported: the
        // failing-transfer test calls start() for each case without stop() and still expects one
        // message per case.
        portio::selectBackend("hardware");
        device.calls.clear();
    }
    // The backend let go of: what its end called.
    Calls stop() {
        // Cleared first, so the result holds just the calls made by letting go. It is returned as
        // a copy, which a later start() cannot change.
        device.calls.clear();
        portio::selectBackend("none");
        return device.calls;
    }
    // Lines of what went to stderr while `action` ran.
    template <typename Action> std::vector<std::string> stderrOf(Action action) {
        ::testing::internal::CaptureStderr();
        action();
        const std::string text = ::testing::internal::GetCapturedStderr();
        std::vector<std::string> lines;
        std::size_t from = 0;
        // A line counts once its newline is found; text after the last newline is dropped.
        // "a\nb\n" gives two lines, "a\nb" gives one.
        for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
            lines.push_back(text.substr(from, end - from));
        return lines;
    }

    FakeDeviceCalls device;
    FakeScheduling scheduling;
};

// --- ppdev --------------------------------------------------------------------------------

TEST_F(HardwareBackendTest, PpdevOpensClaimsExclusivelyAndReleasesAtTheEnd) {
    start();
    portio::write(0x378, 0x16);
    EXPECT_EQ(portio::read(0x379), 0x5f);
    portio::write(0x37a, 0x04);
    // Nothing is opened before the first access. Direct access is asked for first, for the three
    // registers 378 to 37a; the fake refuses it unless told otherwise, and ppdev takes over.
    // PPEXCL has to come before PPCLAIM, since it sets how the claim is made. The two later
    // accesses add one request each, with no new open or claim.
    EXPECT_EQ(device.calls,
              (Calls{"ioperm 378 3 on", "open /dev/parport0", "ioctl /dev/parport0 PPEXCL",
                     "ioctl /dev/parport0 PPCLAIM", "ioctl /dev/parport0 PPWDATA 16",
                     "ioctl /dev/parport0 PPRSTATUS", "ioctl /dev/parport0 PPWCONTROL 04"}));
    // Released before it is closed: PPRELEASE needs the descriptor that made the claim.
    EXPECT_EQ(stop(), (Calls{"ioctl /dev/parport0 PPRELEASE", "close /dev/parport0"}));
    EXPECT_TRUE(device.openDevices.empty());
}

struct RegisterCase {
    char operation; // 'W' or 'R'
    uint16_t address;
    uint8_t value;    // written, or expected from the read
    const char* call; // "" for none
};

TEST_F(HardwareBackendTest, PpdevGivesEachRegisterItsOwnRequest) {
    const RegisterCase cases[] = {
        {'W', 0x378, 0x16, "ioctl /dev/parport0 PPWDATA 16"},
        {'W', 0x37a, 0x0b, "ioctl /dev/parport0 PPWCONTROL 0b"},
        {'R', 0x379, 0x5f, "ioctl /dev/parport0 PPRSTATUS"},
        {'R', 0x378, 0xd0, "ioctl /dev/parport0 PPRDATA"},
        {'R', 0x37a, 0xc4, "ioctl /dev/parport0 PPRCONTROL"},
        {'W', 0x379, 0x80, ""}, // the status register cannot be written
        {'W', 0x278, 0x01, "ioctl /dev/parport1 PPWDATA 01"},
        {'W', 0x27a, 0x0c, "ioctl /dev/parport1 PPWCONTROL 0c"},
        {'R', 0x3bd, 0x5f, "ioctl /dev/parport2 PPRSTATUS"},
        {'W', 0x3be, 0x2f, "ioctl /dev/parport2 PPWCONTROL 2f"},
    };
    start();
    // The status register is base + 1, so 0x3bc is opened through 0x3bd. A read opens the port
    // without sending it anything, and with the set-up calls out of the way each case below is
    // left with its own request alone.
    for (uint16_t base : {0x378, 0x278, 0x3bc})
        portio::read(base + 1); // opened and claimed before the cases
    for (const RegisterCase& c : cases) {
        device.calls.clear();
        if (c.operation == 'W') {
            portio::write(c.address, c.value);
        } else {
            EXPECT_EQ(portio::read(c.address), c.value) << std::hex << c.address;
        }
        // The whole list is compared, so an extra call fails the case as well as a missing one. An
        // empty string stands for an empty list, as for the write to 0x379.
        EXPECT_EQ(device.calls, *c.call == '\0' ? Calls{} : Calls{c.call})
            << c.operation << " " << std::hex << c.address;
    }
}

TEST_F(HardwareBackendTest, TheKernelsListOfPortsNamesTheDevice) {
    namespace fs = std::filesystem;
    // The process number in the name keeps test programs running side by side out of each other's
    // folder.
    const fs::path root = fs::temp_directory_path() / ("ombrel-kernel-" + std::to_string(getpid()));
    fs::create_directories(root / "parport3");
    // The kernel writes these addresses in decimal: 888 is 0x378 and 1912 is 0x778. The number 3
    // in the folder name differs from the usual parport0 for 0x378, so the open below shows that
    // the list decided the name.
    std::ofstream(root / "parport3" / "base-addr") << "888\t1912\n";
    device.root = root.string();
    start();
    portio::read(0x379);
    // Stops the test here if the list is too short to index. Entry 0 is the refused ioperm, entry
    // 1 the open.
    ASSERT_GE(device.calls.size(), 2u);
    EXPECT_EQ(device.calls[1], "open /dev/parport3");
    fs::remove_all(root);
}

// --- direct port access -------------------------------------------------------------------

TEST_F(HardwareBackendTest, DirectAccessPutsEachByteOnItsOwnAddress) {
    // Zero means that ioperm succeeds, so the backend has no reason to open a device. `inputs`
    // holds the byte that a direct read of an address gives.
    device.iopermError = 0;
    device.inputs[0x379] = 0x87;
    device.inputs[0x2fc] = 0x0b;
    start();
    portio::write(0x378, 0x16);
    portio::write(0x37a, 0x04);
    EXPECT_EQ(portio::read(0x379), 0x87);
    portio::write(0x2fc, 0x0b);
    EXPECT_EQ(portio::read(0x2fc), 0x0b);
    // Permission is asked for once per port, at its first access, and covers the whole port: three
    // addresses from 378, eight from 2f8. The address 2fc lies inside the second range, at offset
    // 4.
    EXPECT_EQ(device.calls, (Calls{"ioperm 378 3 on", "outb 378 16", "outb 37a 04", "inb 379",
                                   "ioperm 2f8 8 on", "outb 2fc 0b", "inb 2fc"}));
    EXPECT_EQ(stop(), Calls{}); // nothing was opened
}

// --- the wheel's serial line ---------------------------------------------------------------

struct LineCase {
    // The modem control register, four above the port's base: 0x3fc belongs to 0x3f8.
    uint16_t modemControl;
    const char* base;
    const char* tty;
    uint8_t value;
    // The lines as the fake writes them, joined by a bar, or "0" when none is raised.
    const char* lines;
    bool firstUse;
};

// The register's bits become modem lines: 0x0b is 1 + 2 + 8, which is DTR, RTS and OUT2. The last
// case goes back to ttyS1, which the second case opened, and so expects the set request alone.
TEST_F(HardwareBackendTest, TheSerialWheelLineSetsTheModemLinesOfItsTty) {
    const LineCase cases[] = {
        {0x3fc, "3f8", "/dev/ttyS0", 0x0b, "DTR|RTS|OUT2", true},
        {0x2fc, "2f8", "/dev/ttyS1", 0x01, "DTR", true},
        {0x3ec, "3e8", "/dev/ttyS2", 0x02, "RTS", true},
        {0x2ec, "2e8", "/dev/ttyS3", 0x00, "0", true},
        {0x2fc, "2f8", "/dev/ttyS1", 0x08, "OUT2", false},
    };
    start();
    for (const LineCase& c : cases) {
        device.calls.clear();
        portio::write(c.modemControl, c.value);
        const std::string set = std::string("ioctl ") + c.tty + " TIOCMSET " + c.lines;
        // The tty is opened at its first use, and never claimed.
        const Calls expected = c.firstUse ? Calls{std::string("ioperm ") + c.base + " 8 on",
                                                  std::string("open ") + c.tty, set}
                                          : Calls{set};
        EXPECT_EQ(device.calls, expected) << c.tty;
    }
    // The way back from lines to register bits: DTR is 1 and RTS is 2, so the read gives 0x03.
    // TIOCMGET goes to the tty that is already open.
    device.modemLines = TIOCM_DTR | TIOCM_RTS;
    device.calls.clear();
    EXPECT_EQ(portio::read(0x2fc), 0x03);
    EXPECT_EQ(device.calls, Calls{"ioctl /dev/ttyS1 TIOCMGET"});
    // The serial port's other registers have no call of their own.
    device.calls.clear();
    portio::write(0x2f8, 0x55);
    EXPECT_EQ(portio::read(0x2fd), 0xff);
    EXPECT_EQ(device.calls, Calls{});
    const Calls closed = stop();
    // One close for each of the four ttys opened above. A release would be wrong here, as a serial
    // line is not claimed.
    EXPECT_EQ(closed.size(), 4u);
    EXPECT_TRUE(std::none_of(closed.begin(), closed.end(), [](const std::string& call) {
        return call.find("PPRELEASE") != std::string::npos;
    }));
    EXPECT_TRUE(device.openDevices.empty());
}

// --- refusals and failures -----------------------------------------------------------------

struct RefusalCase {
    const char* what;
    const char* failingCall; // an ioctl request, or "open"
    int error;
    // Searched for as part of the line, so it may stop early, as the lp group text does before its
    // closing bracket.
    std::string reason; // what the one line on stderr must say
};

TEST_F(HardwareBackendTest, ARefusedPortIsReportedOnceAndReadsAnOpenBus) {
    const RefusalCase cases[] = {
        {"another program holds the port", "PPCLAIM", ENXIO,
         "/dev/parport0: the port is held by another program or driver"},
        {"the port is busy", "PPCLAIM", EBUSY,
         "/dev/parport0: the port is held by another program or driver"},
        {"no exclusive use", "PPEXCL", EINVAL,
         std::string("/dev/parport0: the port cannot be claimed (") + std::strerror(EINVAL)},
        {"a user outside the lp group", "open", EACCES,
         "/dev/parport0: " + std::string(std::strerror(EACCES)) + " (add yourself to the lp group"},
        {"no ppdev", "open", ENOENT,
         "no /dev/parport0 for port 378 and no direct port access (" +
             std::string(std::strerror(ENOSYS)) + ")"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fake drops the errors set by the case before, which would otherwise add up. The
        // former backend was already let go of by stop() at the end of the loop.
        device = FakeDeviceCalls{};
        if (std::string(c.failingCall) == "open") {
            device.openErrors["/dev/parport0"] = c.error;
        } else {
            device.ioctlErrors[c.failingCall] = c.error;
        }
        start();
        std::vector<uint8_t> reads;
        // Four accesses to one refused port, writes and reads mixed, must give one line between
        // them; a message per access would flood the terminal during a readout.
        const auto err = stderrOf([&] {
            portio::write(0x378, 0x16);
            reads.push_back(portio::read(0x379));
            portio::write(0x37a, 0x04);
            reads.push_back(portio::read(0x378));
        });
        EXPECT_EQ(reads, (std::vector<uint8_t>{0xff, 0xff}));
        ASSERT_EQ(err.size(), 1u);
        EXPECT_NE(err[0].find("no access to the port at 0x378: " + c.reason), std::string::npos)
            << err[0];
        EXPECT_NE(err[0].find("reads give 0xff"), std::string::npos) << err[0];
        // Tried once, given back at once, nothing sent.
        EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "open /dev/parport0"), 1);
        EXPECT_TRUE(device.openDevices.empty());
        // "PPR" matches PPRELEASE as well as the read requests, so this also checks that a port
        // whose claim failed is closed without a release.
        EXPECT_TRUE(std::none_of(device.calls.begin(), device.calls.end(), [](const auto& call) {
            return call.find("PPW") != std::string::npos || call.find("PPR") != std::string::npos;
        }));
        EXPECT_EQ(stop(), Calls{});
    }
}

struct FailureCase {
    const char* failingCall;
    char operation;
    uint16_t address;
    // The message names the base of the port, not the register used: the read of 0x379 is reported
    // for 0x378.
    const char* said;
};

TEST_F(HardwareBackendTest, AFailingTransferIsSaidOnceAndAFailedReadGivesAnOpenBus) {
    const FailureCase cases[] = {
        {"PPRSTATUS", 'R', 0x379, "a read on the port at 0x378 failed"},
        {"PPWDATA", 'W', 0x378, "a write on the port at 0x378 failed"},
        {"TIOCMGET", 'R', 0x3fc, "a read on the port at 0x3f8 failed"},
        {"TIOCMSET", 'W', 0x3fc, "a write on the port at 0x3f8 failed"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.failingCall);
        device = FakeDeviceCalls{};
        // Opening and claiming still succeed here; just the named request fails, which sets these
        // cases apart from the refusals above.
        device.ioctlErrors[c.failingCall] = EIO;
        start();
        const auto err = stderrOf([&] {
            for (int i = 0; i < 3; ++i) {
                if (c.operation == 'R') {
                    EXPECT_EQ(portio::read(c.address), 0xff);
                } else {
                    portio::write(c.address, 0x01);
                }
            }
        });
        ASSERT_EQ(err.size(), 1u);
        EXPECT_NE(err[0].find(std::string(c.said) + " (" + std::strerror(EIO) + ")"),
                  std::string::npos)
            << err[0];
        // Each access still tries: a port that answers again is used again.
        EXPECT_EQ(std::count_if(device.calls.begin(), device.calls.end(),
                                [&](const std::string& call) {
                                    return call.find(c.failingCall) != std::string::npos;
                                }),
                  3);
    }
}

// --- what the program is told before it chooses ----------------------------------------------

TEST_F(HardwareBackendTest, ReachabilityClaimsAndLetsGoAsTheBackendWould) {
    // An empty text means that the port can be used. No backend has been started yet, so the
    // question goes through the full sequence itself, claim included, and then undoes it.
    EXPECT_EQ(portio::hardwarePortProblem(0x278), "");
    EXPECT_EQ(device.calls, (Calls{"ioperm 278 3 on", "open /dev/parport1",
                                   "ioctl /dev/parport1 PPEXCL", "ioctl /dev/parport1 PPCLAIM",
                                   "ioctl /dev/parport1 PPRELEASE", "close /dev/parport1"}));

    device.ioctlErrors["PPCLAIM"] = ENXIO;
    EXPECT_EQ(portio::hardwarePortProblem(0x278),
              std::string("/dev/parport1: the port is held by another program or driver (") +
                  std::strerror(ENXIO) +
                  "); close that program, or unload the printer driver with 'sudo rmmod lp'");
    EXPECT_TRUE(device.openDevices.empty());

    // The port this process drives already is reachable: no second claim, which the exclusive
    // first one would refuse.
    device.ioctlErrors.clear();
    start();
    portio::read(0x279);
    // From here a second claim would fail, so the empty answer below shows that none is tried
    // while the backend holds the port.
    device.ioctlErrors["PPCLAIM"] = ENXIO;
    device.calls.clear();
    EXPECT_EQ(portio::hardwarePortProblem(0x278), "");
    EXPECT_EQ(device.calls, Calls{});
    stop();
    EXPECT_NE(portio::hardwarePortProblem(0x278), ""); // let go: asked again, and refused

    // With direct access granted the answer is known after ioperm, and no device is opened.
    device = FakeDeviceCalls{};
    device.iopermError = 0;
    EXPECT_EQ(portio::hardwarePortProblem(0x3bc), "");
    EXPECT_EQ(device.calls, Calls{"ioperm 3bc 3 on"});
}

// --- "interrupts off" ------------------------------------------------------------------------

TEST_F(HardwareBackendTest, InterruptsOffRunsTheReadoutRealTimeWithLockedMemory) {
    start();
    portio::disableInterrupts();
    EXPECT_EQ(policyName(scheduling.policy), "FIFO");
    EXPECT_TRUE(scheduling.locked);
    portio::enableInterrupts();
    // Real-time priority is taken before the memory is locked and given up before it is unlocked.
    // FIFO carries priority 10; OTHER takes 0, the one value Linux accepts for it.
    EXPECT_EQ(scheduling.events, (Calls{"policy FIFO 10", "lock", "policy OTHER 0", "unlock"}));
    EXPECT_FALSE(scheduling.locked);
}

TEST_F(HardwareBackendTest, AReadoutWithoutRealTimeSaysSoOnce) {
    scheduling.realTimePermitted = false;
    start();
    const auto err = stderrOf([] {
        // Two readouts are both refused real-time priority, yet one line is expected. The policy
        // stays OTHER and the readouts go on.
        for (int readout = 0; readout < 2; ++readout) {
            portio::disableInterrupts();
            portio::enableInterrupts();
        }
    });
    ASSERT_EQ(err.size(), 1u);
    EXPECT_NE(err[0].find("readouts run without real-time priority"), std::string::npos);
    EXPECT_EQ(policyName(scheduling.policy), "OTHER");
}

} // namespace
} // namespace ombrel::testing
