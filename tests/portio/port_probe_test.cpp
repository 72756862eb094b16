// The port probe on a fake machine: which way reaches each port, what it measured, that it only
// reads, and what it tells a user for whom nothing works.
#include "portio/port_probe.hpp"
#include "tests/support/fake_device_calls.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using portio::ProbedPath;

// Status reads made for each measured path. Together with the clock's step below it fixes the
// expected cost: 6,000,000 ns / 4000 = 1500 ns.
constexpr int kReads = 4000;

// A kernel list of parallel ports: "parportN" → base address.
class KernelList {
  public:
    // Builds the folder that the probe reads in place of the kernel's own. The name depends on the
    // process alone, so two lists alive at once in one process would share a folder, and the first
    // to end would remove it for both. A copy would do the same.
    explicit KernelList(const std::vector<std::pair<const char*, unsigned>>& ports)
        : root_(fs::temp_directory_path() / ("ombrel-probe-" + std::to_string(getpid()))) {
        fs::create_directories(root_);
        for (const auto& [name, base] : ports) {
            fs::create_directories(root_ / name);
            // Written in decimal, as the kernel does: 0x378 gives "888", a tab and "1912". The
            // stream is a temporary, closed at the end of the statement, so the file is complete
            // before the probe reads it.
            std::ofstream(root_ / name / "base-addr") << base << "\t" << base + 0x400 << "\n";
        }
    }
    ~KernelList() { fs::remove_all(root_); }
    std::string root() const { return root_.string(); }

  private:
    fs::path root_;
};

// Each reading 6 ms after the one before: 6 ms over 4000 reads is 1.5 µs a read.
std::function<int64_t()> steppingClock() {
    // The count lives in the lambda and moves on at each call. The expected 1500 ns thus holds
    // only if the clock is read once before and once after the loop; one more reading in between
    // would double it to 3000 ns.
    return [now = int64_t{0}]() mutable { return now += 6'000'000; };
}

// Counts whole, equal entries; anyContains() below finds a piece of text anywhere in a call.
long count(const std::vector<std::string>& calls, const std::string& call) {
    return std::count(calls.begin(), calls.end(), call);
}

bool anyContains(const std::vector<std::string>& calls, const std::string& part) {
    return std::any_of(calls.begin(), calls.end(), [&](const std::string& call) {
        return call.find(part) != std::string::npos;
    });
}

TEST(PortProbe, PpdevWorksForAnLpUserAndItsCostIsMeasuredOnStatusReadsOnly) {
    const KernelList kernel({{"parport0", 0x378}, {"parport1", 0xd010}});
    FakeDeviceCalls device;
    device.root = kernel.root();
    device.iopermError = EPERM;
    const portio::ProbeReport report = portio::probePorts(device, kReads, steppingClock());

    // Port 278 has an entry although the kernel does not list it, and the listed card at D010
    // comes last.
    ASSERT_EQ(report.ports.size(), 4u);
    const portio::ProbedPort& lpt1 = report.ports[0];
    EXPECT_EQ(lpt1.base, 0x378);
    EXPECT_TRUE(lpt1.listed);
    EXPECT_EQ(lpt1.direct.outcome, ProbedPath::Outcome::Refused);
    EXPECT_EQ(lpt1.ppdev.outcome, ProbedPath::Outcome::Works);
    EXPECT_DOUBLE_EQ(lpt1.ppdev.nsPerAccess, 1500.0);
    EXPECT_EQ(lpt1.ppdev.lastStatus, 0x5f);
    EXPECT_EQ(report.ports[1].ppdev.outcome, ProbedPath::Outcome::NoDevice); // 278: none
    EXPECT_EQ(report.ports[3].base, 0xd010);
    EXPECT_FALSE(report.ports[3].camera);
    EXPECT_TRUE(report.cameraReachable());

    // Status reads only, and the port let go of again.
    EXPECT_EQ(count(device.calls, "ioctl /dev/parport0 PPRSTATUS"), kReads);
    EXPECT_FALSE(anyContains(device.calls, "PPW"));
    EXPECT_FALSE(anyContains(device.calls, "outb"));
    EXPECT_FALSE(anyContains(device.calls, "d010")); // not the camera's: left alone
    // Searched from the end, so this is the last status read. On a reverse iterator std::prev
    // moves towards later calls: one step gives the release, two give the close. The distance
    // check makes sure that both steps exist.
    const auto lastRead =
        std::find(device.calls.rbegin(), device.calls.rend(), "ioctl /dev/parport0 PPRSTATUS");
    ASSERT_GE(std::distance(device.calls.rbegin(), lastRead), 2);
    EXPECT_EQ(*std::prev(lastRead), "ioctl /dev/parport0 PPRELEASE");
    EXPECT_EQ(*std::prev(lastRead, 2), "close /dev/parport0");
    EXPECT_TRUE(device.openDevices.empty());

    const std::string text = portio::describeProbe(report, "alice");
    EXPECT_NE(text.find("Port 378 (/dev/parport0):\n  direct port access: refused"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("/dev/parport0 through ppdev: works, 1.50 µs per port access (4000 "
                        "status reads, status 5F)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Port D010 (/dev/parport1): not one of the camera's addresses"),
              std::string::npos)
        << text;
    // The port works through ppdev while direct access was refused, so the text offers a speed-up
    // and leaves out the steps meant for a user who reaches nothing.
    EXPECT_NE(text.find("To make it faster"), std::string::npos) << text;
    EXPECT_NE(text.find("CAP_SYS_RAWIO"), std::string::npos) << text;
    EXPECT_EQ(text.find("What to do"), std::string::npos) << text;
}

TEST(PortProbe, DirectAccessIsMeasuredOnStatusReadsAndGivenBack) {
    FakeDeviceCalls device;
    device.iopermError = 0;
    device.inputs[0x379] = 0x7f;
    device.inputs[0x279] = 0xff;
    const portio::ProbeReport report = portio::probePorts(device, kReads, steppingClock());
    const portio::ProbedPort& lpt1 = report.ports[0];
    EXPECT_EQ(lpt1.direct.outcome, ProbedPath::Outcome::Works);
    EXPECT_DOUBLE_EQ(lpt1.direct.nsPerAccess, 1500.0);
    EXPECT_EQ(lpt1.direct.lastStatus, 0x7f);
    EXPECT_EQ(count(device.calls, "inb 379"), kReads);
    // The permission is handed back after the measurement, once for this port.
    EXPECT_EQ(count(device.calls, "ioperm 378 3 off"), 1);
    EXPECT_FALSE(anyContains(device.calls, "outb"));
    const std::string text = portio::describeProbe(report, "root");
    // Direct access already works, so there is no faster way to suggest.
    EXPECT_EQ(text.find("To make it faster"), std::string::npos) << text;
    // 278 reads as an open bus here: nothing answers there.
    EXPECT_NE(text.find("status FF); every bit set: nothing may answer"), std::string::npos)
        << text;
}

struct AdviceCase {
    const char* what;
    std::vector<std::pair<const char*, unsigned>> kernelPorts; // empty: no kernel list at all
    int iopermError;
    const char* failingCall; // "open", an ioctl request, or ""
    int error;
    std::vector<const char*> said;
    // Steps that belong to another cause; giving them here would send the user the wrong way.
    std::vector<const char*> notSaid;
};

TEST(PortProbe, WhenNoCameraPortCanBeReachedItSaysWhatToDo) {
    const char* modprobe = "sudo modprobe parport_pc ppdev";
    const char* bios = "in the BIOS set-up, at address 378, and set its mode to SPP";
    // Not contained in the longer modprobe command above, where parport_pc stands in between, so a
    // search can tell the two steps apart.
    const char* ppdev = "sudo modprobe ppdev";
    const char* lp = "sudo usermod -aG lp $USER";
    const char* rmmod = "sudo rmmod lp";
    const char* rawio = "CAP_SYS_RAWIO";
    const AdviceCase cases[] = {
        {"no parallel-port drivers",
         {},
         EPERM,
         "open",
         ENOENT,
         {modprobe, bios, rawio},
         {lp, rmmod}},
        {"the kernel found only a PCI card",
         {{"parport0", 0xd010}},
         EPERM,
         "",
         0,
         {bios, rawio},
         {modprobe, lp}},
        {"no ppdev", {{"parport0", 0x378}}, EPERM, "open", ENOENT, {ppdev, rawio}, {bios, lp}},
        {"a user outside the lp group",
         {{"parport0", 0x378}},
         EPERM,
         "open",
         EACCES,
         {lp, rawio},
         {ppdev, bios}},
        {"the printer driver holds the port",
         {{"parport0", 0x378}},
         EPERM,
         "PPCLAIM",
         ENXIO,
         {rmmod, rawio},
         {lp, ppdev}},
        {"a kernel without port permissions",
         {{"parport0", 0x378}},
         ENOSYS,
         "open",
         EACCES,
         {lp},
         {rawio}},
    };
    for (const AdviceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const KernelList kernel(c.kernelPorts);
        FakeDeviceCalls device;
        // An empty list still creates a folder, so the case without drivers needs a path that does
        // not exist: no list at all differs from a list without a camera port.
        device.root = c.kernelPorts.empty() ? "/nonexistent/ombrel-parport" : kernel.root();
        device.iopermError = c.iopermError;
        if (std::string(c.failingCall) == "open") {
            // The error is set on all three devices, so that no other camera port can make the
            // report reachable.
            for (const char* path : {"/dev/parport0", "/dev/parport1", "/dev/parport2"})
                device.openErrors[path] = c.error;
        } else if (*c.failingCall != '\0') {
            // The PCI card case has an empty name and sets no error: it is out of reach because
            // the one listed port is not at a camera address.
            device.ioctlErrors[c.failingCall] = c.error;
        }
        const portio::ProbeReport report = portio::probePorts(device, kReads, steppingClock());
        EXPECT_FALSE(report.cameraReachable());
        EXPECT_TRUE(device.openDevices.empty());
        const std::string text = portio::describeProbe(report, "bob");
        EXPECT_NE(text.find("No camera port can be reached by this user. What to do:"),
                  std::string::npos)
            << text;
        for (const char* step : c.said)
            EXPECT_NE(text.find(step), std::string::npos) << step << "\n" << text;
        // With ENOSYS the kernel offers no port permissions, so CAP_SYS_RAWIO could not help and
        // must not be named.
        for (const char* step : c.notSaid)
            EXPECT_EQ(text.find(step), std::string::npos) << step << "\n" << text;
    }
}

} // namespace
} // namespace ombrel::testing
