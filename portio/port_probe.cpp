/*
 * Finds out by trying which parallel ports this user can reach, and turns the result into advice.
 * For the camera bases probePorts runs probeDirect and then probePpdev; the kernel's other ports
 * are added by name only. Both ways fill a ProbedPath with either a timing or an error and its
 * sentence. describeProbe works from the finished ProbeReport and makes no device calls, so errors
 * and outcomes must be recorded while probing: the choice of advice depends on them.
 */
#include "portio/port_probe.hpp"

#include "portio/device_access.hpp"
#include "portio/hardware_paths.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

namespace ombrel::portio {
namespace {

std::string hexName(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

bool isCameraBase(uint16_t base) {
    return std::find(kParallelPortBases.begin(), kParallelPortBases.end(), base) !=
           kParallelPortBases.end();
}

// The kernel's parallel ports: "parportN" with its base address, in the order of N.
std::vector<std::pair<std::string, uint16_t>> kernelPorts(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, uint16_t>> ports;
    std::error_code error;
    // With the error code passed in, a missing root gives an empty iteration instead of an
    // exception, so the result is an empty list.
    for (const auto& entry : fs::directory_iterator(root, error)) {
        const std::string name = entry.path().filename().string();
        std::ifstream file(entry.path() / "base-addr");
        unsigned long address = 0;
        // Parsed as decimal, first number only: the text 888 becomes 0x378. Entries with another
        // name, an unreadable base or one beyond 16 bits are left out, so the cast below loses no
        // bits.
        if (name.rfind("parport", 0) == 0 && file >> address && address <= 0xffff)
            ports.emplace_back(name, static_cast<uint16_t>(address));
    }
    std::sort(ports.begin(), ports.end());
    return ports;
}

// Asks for the port's addresses, times plain inb reads and gives the addresses back. An empty
// answer from directAccessProblem means that access was granted.
ProbedPath probeDirect(DeviceCalls& calls, uint16_t base, int reads,
                       const std::function<int64_t()>& clockNs) {
    ProbedPath path;
    const std::string problem =
        directAccessProblem(calls, base, portDeviceSpan(DeviceKind::Parallel));
    if (!problem.empty()) {
        path.outcome = ProbedPath::Outcome::Refused;
        // Saved before strerror and the string building below, which may change errno.
        path.error = errno;
        const std::string reason = std::strerror(path.error);
        // ENOSYS gets its own wording because no privilege helps there; describeProbe looks for
        // the same value to drop the advice about root.
        path.problem = path.error == ENOSYS
                           ? "not offered by this kernel or processor (" + reason + ")"
                       : path.error == EPERM || path.error == EACCES
                           ? "refused (" + reason + "): it needs root or CAP_SYS_RAWIO"
                           : "refused (" + reason + ")";
        return path;
    }
    // The status register follows the data register, 0x379 for base 0x378; reading it leaves the
    // port's outputs alone.
    const uint16_t status = base + 1;
    const int64_t start = clockNs();
    for (int i = 0; i < reads; ++i)
        path.lastStatus = calls.inb(status);
    const int64_t end = clockNs();
    // Stands after the second clock reading so that the release is not timed, and hands the
    // addresses back before probePpdev tries the same port.
    calls.ioperm(base, portDeviceSpan(DeviceKind::Parallel), false);
    path.outcome = ProbedPath::Outcome::Works;
    // 4000 reads in 4,800,000 ns give 1200 ns; zero reads give 0 instead of a division by zero.
    path.nsPerAccess = reads > 0 ? static_cast<double>(end - start) / reads : 0.0;
    return path;
}

ProbedPath probePpdev(DeviceCalls& calls, uint16_t base, const std::string& device, int reads,
                      const std::function<int64_t()>& clockNs) {
    ProbedPath path;
    const DeviceOpening opening = openDevice(calls, DeviceKind::Parallel, base, device, "");
    if (opening.fd < 0) {
        path.error = opening.error;
        path.problem = opening.problem;
        // An errno is judged by the step that refused: EACCES or EPERM from the open gives
        // Refused, while ENXIO or EBUSY gives Held only in the default branch, not when the open
        // itself failed with it.
        switch (opening.refusal) {
        case DeviceOpening::Refusal::NoDevice:
            path.outcome = ProbedPath::Outcome::NoDevice;
            path.problem = device.empty() ? "the kernel names no /dev/parportN for this port"
                                          : device + " does not exist";
            break;
        case DeviceOpening::Refusal::Open:
            path.outcome = opening.error == EACCES || opening.error == EPERM
                               ? ProbedPath::Outcome::Refused
                               : ProbedPath::Outcome::Failed;
            break;
        default:
            path.outcome = opening.error == ENXIO || opening.error == EBUSY
                               ? ProbedPath::Outcome::Held
                               : ProbedPath::Outcome::Failed;
            break;
        }
        return path;
    }
    // Set before the loop, so zero reads still count as working and a failed read can take it
    // back.
    path.outcome = ProbedPath::Outcome::Works;
    const int64_t start = clockNs();
    for (int i = 0; i < reads; ++i) {
        unsigned char byte = 0xff;
        // One system call for each status byte, so the measured time includes the kernel's share
        // of an access, unlike the inb loop in probeDirect.
        if (calls.ioctl(opening.fd, PPRSTATUS, &byte) != 0) {
            path.outcome = ProbedPath::Outcome::Failed;
            path.error = errno;
            path.problem =
                device + ": reading the status register failed (" + std::strerror(path.error) + ")";
            // Leaves only the loop: the descriptor must still reach closeDevice below.
            break;
        }
        path.lastStatus = byte;
    }
    const int64_t end = clockNs();
    closeDevice(calls, DeviceKind::Parallel, opening.fd);
    // After a failed read fewer than `reads` were made, and dividing by it would give a false
    // cost; the field stays 0.
    if (path.outcome == ProbedPath::Outcome::Works && reads > 0)
        path.nsPerAccess = static_cast<double>(end - start) / reads;
    return path;
}

std::string describePath(const ProbedPath& path, int reads) {
    if (path.outcome != ProbedPath::Outcome::Works) return path.problem;
    char text[160];
    std::snprintf(text, sizeof text,
                  "works, %.2f µs per port access (%d status reads, status %02X)",
                  path.nsPerAccess / 1000.0, reads, unsigned{path.lastStatus});
    std::string line = text;
    // Changes the wording only: the outcome stays Works, so the port still counts as reachable.
    if (path.lastStatus == 0xff)
        line += "; every bit set: nothing may answer at this address (a port switched off in the "
                "BIOS set-up reads like this)";
    return line;
}

// Printed as one list item: the inner lines carry their own indent, and the caller adds the last
// newline. $USER is left for the reader's shell to fill in.
const char* const kDirectAccess =
    "Direct port access, the fastest way, needs root or the capability CAP_SYS_RAWIO. Run the "
    "program as root, or start it with the capability (and those for real-time readouts):\n"
    "      sudo capsh --caps=\"cap_sys_rawio,cap_sys_nice,cap_ipc_lock+eip "
    "cap_setpcap,cap_setuid,cap_setgid+ep\" --keep=1 --user=$USER "
    "--addamb=cap_sys_rawio,cap_sys_nice,cap_ipc_lock -- -c build/bin/ombrel\n"
    "    (not setcap on the file: a program with file capabilities does not load the libraries "
    "beside it).";

// Starts in lower case because describeProbe appends it after a comma or a colon.
const char* const kBios =
    "switch the parallel port on in the BIOS set-up, at address 378, and set its mode to SPP "
    "(also called Normal or Standard) or EPP, which keep the data, status and control registers "
    "at 378, 379 and 37A as a plain port has them. A port on a PCI card sits at another address, "
    "which the camera libraries cannot drive.";

} // namespace

ProbeReport probePorts(DeviceCalls& calls, int reads, const std::function<int64_t()>& clockNs) {
    namespace fs = std::filesystem;
    ProbeReport report;
    report.reads = reads;
    std::error_code error;
    const std::string root = calls.parportRoot();
    report.kernelList = fs::is_directory(root, error);
    const auto listed = kernelPorts(root);
    auto isListed = [&](uint16_t base) {
        return std::any_of(listed.begin(), listed.end(),
                           [&](const auto& port) { return port.second == base; });
    };

    for (uint16_t base : kParallelPortBases) {
        ProbedPort port;
        port.base = base;
        port.camera = true;
        port.listed = isListed(base);
        // May be a name even when the port is not listed, because parportPathFor falls back to
        // parport0..2; `listed` is therefore kept as a separate fact.
        port.device = parportPathFor(base, root);
        port.direct = probeDirect(calls, base, reads, clockNs);
        port.ppdev = probePpdev(calls, base, port.device, reads, clockNs);
        report.ports.push_back(port);
    }
    // The kernel's other ports are named but not touched: the camera libraries cannot use them.
    for (const auto& [name, base] : listed) {
        // These were probed above and would otherwise appear twice. With 0x378 and 0xd000 listed,
        // only 0xd000 is added here.
        if (isCameraBase(base)) continue;
        ProbedPort port;
        port.base = base;
        port.listed = true;
        port.device = "/dev/" + name;
        report.ports.push_back(port);
    }
    return report;
}

std::string describeProbe(const ProbeReport& report, const std::string& user) {
    using Outcome = ProbedPath::Outcome;
    std::string text = "Parallel ports for the camera, as user " + user + ":\n";
    if (!report.kernelList)
        text += "The kernel lists no parallel ports (/proc/sys/dev/parport is missing).\n";
    for (const ProbedPort& port : report.ports) {
        text += "Port " + hexName(port.base);
        // The name is shown here only for a listed port, since for others it may be the fallback
        // guess.
        if (!port.device.empty() && port.listed) text += " (" + port.device + ")";
        if (!port.camera) {
            text += ": not one of the camera's addresses (378, 278, 3BC); left alone\n";
            // Such a port was never probed, so its two paths still hold their defaults and must
            // not be described.
            continue;
        }
        text += port.listed ? ":\n" : ": not in the kernel's list of parallel ports\n";
        text += "  direct port access: " + describePath(port.direct, report.reads) + "\n";
        text += "  " +
                (port.device.empty() ? std::string("ppdev") : port.device + " through ppdev") +
                ": " + describePath(port.ppdev, report.reads) + "\n";
    }

    std::vector<std::string> todo;
    auto add = [&](const std::string& step) {
        // Keeps the order of first mention and drops repeats: two ports refused by ppdev give the
        // lp group step once, while steps that name a port stay separate.
        if (std::find(todo.begin(), todo.end(), step) == todo.end()) todo.push_back(step);
    };
    const bool anyCameraListed =
        std::any_of(report.ports.begin(), report.ports.end(),
                    [](const ProbedPort& p) { return p.camera && p.listed; });
    // Direct access cannot be had at all where the kernel or processor has no ioperm().
    const bool directPossible =
        std::none_of(report.ports.begin(), report.ports.end(), [](const ProbedPort& p) {
            // One port is enough to decide, because a missing system call is missing for all
            // addresses.
            return p.camera && p.direct.outcome == Outcome::Refused && p.direct.error == ENOSYS;
        });

    // A single working way on one camera port ends the report here, so the steps below are built
    // only when there is none.
    if (report.cameraReachable()) {
        const bool direct =
            std::any_of(report.ports.begin(), report.ports.end(), [](const ProbedPort& p) {
                return p.camera && p.direct.outcome == Outcome::Works;
            });
        text += "\nThe camera can be driven on the ports that work above.";
        if (!direct && directPossible)
            text += std::string(" To make it faster:\n  - ") + kDirectAccess;
        return text + "\n";
    }

    // The two cases exclude each other: without a kernel list the drivers come first and the BIOS
    // step is conditional, while a list without a camera base points straight to the BIOS.
    if (!report.kernelList) {
        add("Load the parallel-port drivers: sudo modprobe parport_pc ppdev (add both to "
            "/etc/modules to load them at every start).");
        add(std::string("If the kernel then lists no port at 378, 278 or 3BC, ") + kBios);
    } else if (!anyCameraListed) {
        add(std::string("The kernel found no parallel port at 378, 278 or 3BC: ") + kBios);
    }
    for (const ProbedPort& port : report.ports) {
        // Ports the kernel does not list are covered by the steps above; ppdev advice makes sense
        // only for a listed one.
        if (!port.camera || !port.listed) continue;
        const std::string name = hexName(port.base);
        switch (port.ppdev.outcome) {
        case Outcome::NoDevice:
            add("Load ppdev, which gives each parallel port its /dev/parportN: sudo modprobe ppdev "
                "(add it to /etc/modules to load it at every start).");
            break;
        case Outcome::Refused:
            add("Join the lp group, which may open /dev/parportN: sudo usermod -aG lp $USER, then "
                "log out and in again.");
            break;
        case Outcome::Held:
            add("Port " + name +
                " is held by another program or by the printer driver: close that program, or "
                "unload the printer driver with sudo rmmod lp.");
            break;
        case Outcome::Failed:
            add("Port " + name + ": " + port.ppdev.problem + ".");
            break;
        // Not reached in practice, since a camera port that works through ppdev has already led to
        // the early return.
        case Outcome::Works:
            break;
        }
    }
    // Added once after the loop, as it concerns the user's privileges and not a particular port.
    if (directPossible) add(kDirectAccess);
    text += "\nNo camera port can be reached by this user. What to do:\n";
    for (const std::string& step : todo)
        text += "  - " + step + "\n";
    return text;
}

} // namespace ombrel::portio
