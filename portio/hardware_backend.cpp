// Real ports. Each device (a parallel port's three registers, a serial port's modem-control
// register) is opened at its first use, by the best means the process is allowed:
//   1. ioperm() and outb/inb, for root or CAP_SYS_RAWIO;
//   2. otherwise ppdev (/dev/parportN whose base address matches) for a parallel port, claimed
//      exclusively for as long as the backend lives, and the TTY modem-control ioctls on
//      /dev/ttyS0..3 for the wheel's serial line;
//   3. otherwise the device is reported once on stderr, with the reason a user can act on, and
//      behaves like the "none" backend.
// Every one of these calls goes through DeviceCalls, so that tests can watch them.
//
// "Interrupts off" has no safe user-space form on Linux (the kernel no longer lets iopl() mask
// interrupts). The nearest real thing is used instead: for the masked stretch of a readout the
// thread runs at a SCHED_FIFO priority above every ordinary task (below the kernel's interrupt
// threads) with its memory locked, when permitted, so that no ordinary task and no page fault
// cuts into the clocking.
#include "portio/backends.hpp"
#include "portio/device_access.hpp"
#include "portio/hardware_paths.hpp"
#include "portio/scheduling.hpp"
#include "portio/simulator_setup.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <vector>

namespace ombrel::portio {
namespace {

// The port as the program writes it: 378, 3BC.
std::string portName(uint16_t base) {
    char port[8];
    std::snprintf(port, sizeof port, "%X", unsigned{base});
    return port;
}

// The parallel ports that a hardware backend of this process holds through ppdev. Asking whether
// such a port can be reached must not try to claim it a second time: the exclusive claim would
// refuse this very process.
std::mutex heldMutex;
std::vector<uint16_t> heldPorts;

void hold(uint16_t base) {
    const std::lock_guard<std::mutex> lock(heldMutex);
    heldPorts.push_back(base);
}

void letGo(uint16_t base) {
    const std::lock_guard<std::mutex> lock(heldMutex);
    const auto at = std::find(heldPorts.begin(), heldPorts.end(), base);
    if (at != heldPorts.end()) heldPorts.erase(at);
}

bool held(uint16_t base) {
    const std::lock_guard<std::mutex> lock(heldMutex);
    return std::find(heldPorts.begin(), heldPorts.end(), base) != heldPorts.end();
}

} // namespace

std::string directAccessProblem(DeviceCalls& calls, uint16_t base, uint16_t span) {
    if (calls.ioperm(base, span, true) == 0) return {};
    return std::string("no direct port access (") + std::strerror(errno) + ")";
}

DeviceOpening openDevice(DeviceCalls& calls, DeviceKind kind, uint16_t base,
                         const std::string& path, const std::string& directProblem) {
    DeviceOpening opening;
    const std::string port = portName(base);
    if (path.empty()) {
        opening.refusal = DeviceOpening::Refusal::NoDevice;
        opening.problem =
            kind == DeviceKind::Parallel
                ? "no parallel port at " + port + " in /proc/sys/dev/parport, and " + directProblem
                : directProblem;
        return opening;
    }
    const int fd = calls.open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        opening.refusal =
            error == ENOENT ? DeviceOpening::Refusal::NoDevice : DeviceOpening::Refusal::Open;
        opening.error = error;
        if (error == ENOENT) {
            opening.problem = "no " + path + " for port " + port + " and " + directProblem;
        } else if (error == EACCES || error == EPERM) {
            // The device files belong to these groups on the usual distributions.
            opening.problem = path + ": " + std::strerror(error) + " (add yourself to the " +
                              (kind == DeviceKind::Parallel ? "lp" : "dialout") +
                              " group, or run as root)";
        } else {
            opening.problem = path + ": " + std::strerror(error);
        }
        return opening;
    }
    // Exclusive, so that no other driver (the printer driver lp) touches the port between two
    // clock edges of a readout, and so that a port another program holds is refused at once
    // instead of blocking this one until the other lets go.
    if (kind == DeviceKind::Parallel &&
        (calls.ioctl(fd, PPEXCL, nullptr) != 0 || calls.ioctl(fd, PPCLAIM, nullptr) != 0)) {
        const int error = errno;
        opening.refusal = DeviceOpening::Refusal::Claim;
        opening.error = error;
        // ppdev refuses an exclusive claim with ENXIO while anyone else is registered on the
        // port: another program through ppdev, or the printer driver.
        if (error == ENXIO || error == EBUSY) {
            opening.problem =
                path + ": the port is held by another program or driver (" + std::strerror(error) +
                "); close that program, or unload the printer driver with 'sudo rmmod lp'";
        } else {
            opening.problem = path + ": the port cannot be claimed (" + std::strerror(error) + ")";
        }
        calls.close(fd);
        return opening;
    }
    opening.fd = fd;
    return opening;
}

void closeDevice(DeviceCalls& calls, DeviceKind kind, int fd) {
    if (kind == DeviceKind::Parallel) calls.ioctl(fd, PPRELEASE, nullptr);
    calls.close(fd);
}

namespace {

class HardwareBackend final : public Backend {
  public:
    explicit HardwareBackend(DeviceCalls& calls) : calls_(calls) {}

    ~HardwareBackend() override {
        for (Device& d : devices_) {
            if (d.fd < 0) continue;
            closeDevice(calls_, d.kind, d.fd);
            if (d.kind == DeviceKind::Parallel) letGo(d.base);
        }
    }

    const char* name() const override { return "hardware"; }

    void write(uint16_t address, uint8_t value) override {
        Device& d = deviceFor(address);
        switch (d.access) {
        case Access::Direct:
            calls_.outb(value, address);
            break;
        case Access::Ppdev: {
            // The status register (offset 1) cannot be written.
            const int offset = address - d.base;
            const unsigned long request = offset == 0 ? PPWDATA : PPWCONTROL;
            unsigned char byte = value;
            if (offset != 1 && calls_.ioctl(d.fd, request, &byte) != 0) failed(d, "write");
            break;
        }
        case Access::Tty:
            if (address == d.base + kModemControlOffset) {
                int lines = modemLinesFromRegister(value);
                if (calls_.ioctl(d.fd, TIOCMSET, &lines) != 0) failed(d, "write");
            }
            break;
        case Access::Unavailable:
            break;
        }
    }

    uint8_t read(uint16_t address) override {
        Device& d = deviceFor(address);
        unsigned char byte = 0xff;
        switch (d.access) {
        case Access::Direct:
            byte = calls_.inb(address);
            break;
        case Access::Ppdev: {
            const int offset = address - d.base;
            const unsigned long request = offset == 0   ? PPRDATA
                                          : offset == 1 ? PPRSTATUS
                                                        : PPRCONTROL;
            if (calls_.ioctl(d.fd, request, &byte) != 0) {
                failed(d, "read");
                byte = 0xff;
            }
            break;
        }
        case Access::Tty:
            if (address == d.base + kModemControlOffset) {
                int lines = 0;
                if (calls_.ioctl(d.fd, TIOCMGET, &lines) == 0) {
                    byte = registerFromModemLines(lines);
                } else {
                    failed(d, "read");
                }
            }
            break;
        case Access::Unavailable:
            break;
        }
        return byte;
    }

    void setInterruptsEnabled(bool enabled) override {
        if (enabled == interruptsEnabled_) return;
        interruptsEnabled_ = enabled;
        if (enabled) {
            protection_.reset();
            return;
        }
        protection_.emplace(true, true);
        if ((!protection_->realTime() || !protection_->locked()) && !warnedProtection_) {
            warnedProtection_ = true;
            std::fprintf(stderr,
                         "ombrel: readouts run without real-time priority or locked memory "
                         "(%s); other tasks may cut into the clocking\n",
                         std::strerror(errno));
        }
    }

  private:
    enum class Access { Direct, Ppdev, Tty, Unavailable };

    struct Device {
        DeviceKind kind;
        uint16_t base;
        Access access = Access::Unavailable;
        int fd = -1;
        bool failureReported = false;
    };

    Device& deviceFor(uint16_t address) {
        if (lookup_[address] >= 0) return devices_[static_cast<std::size_t>(lookup_[address])];
        const PortDevice where = portDeviceAt(address);
        Device device{where.kind, where.base};
        open(device);
        devices_.push_back(device);
        const int index = static_cast<int>(devices_.size() - 1);
        for (uint32_t a = where.base; a < uint32_t{where.base} + where.span && a < lookup_.size();
             ++a) {
            lookup_[a] = index;
        }
        return devices_.back();
    }

    void open(Device& d) {
        const std::string direct = directAccessProblem(calls_, d.base, portDeviceSpan(d.kind));
        if (direct.empty()) {
            d.access = Access::Direct;
            return;
        }
        const std::string path = d.kind == DeviceKind::Parallel
                                     ? parportPathFor(d.base, calls_.parportRoot())
                                 : d.kind == DeviceKind::Serial ? ttyPathFor(d.base)
                                                                : std::string();
        const DeviceOpening opening = openDevice(calls_, d.kind, d.base, path, direct);
        d.fd = opening.fd;
        if (d.fd >= 0) {
            d.access = d.kind == DeviceKind::Parallel ? Access::Ppdev : Access::Tty;
            if (d.kind == DeviceKind::Parallel) hold(d.base);
            return;
        }
        std::fprintf(stderr,
                     "ombrel: no access to the port at 0x%x: %s; its writes are dropped and "
                     "its reads give 0xff\n",
                     unsigned{d.base}, opening.problem.c_str());
    }

    // A transfer on an open device failed (the port went away, the driver refused): said once,
    // and a failed read gives 0xff like an open bus.
    void failed(Device& d, const char* what) {
        if (d.failureReported) return;
        d.failureReported = true;
        std::fprintf(stderr,
                     "ombrel: a %s on the port at 0x%x failed (%s); a failed read gives 0xff\n",
                     what, unsigned{d.base}, std::strerror(errno));
    }

    DeviceCalls& calls_;
    std::array<int, 0x10000> lookup_ = [] {
        std::array<int, 0x10000> table{};
        table.fill(-1);
        return table;
    }();
    std::vector<Device> devices_;
    bool interruptsEnabled_ = true;
    std::optional<SchedulingGuard> protection_; // while interrupts are "off"
    bool warnedProtection_ = false;
};

} // namespace

std::unique_ptr<Backend> makeHardwareBackend() {
    return std::make_unique<HardwareBackend>(deviceCalls());
}

std::string deviceProblem(DeviceKind kind, uint16_t base, const std::string& path,
                          const std::string& directProblem) {
    DeviceCalls& calls = deviceCalls();
    const DeviceOpening opening = openDevice(calls, kind, base, path, directProblem);
    if (opening.fd >= 0) closeDevice(calls, kind, opening.fd);
    return opening.problem;
}

std::string hardwarePortProblem(uint16_t base) {
    // The port this process already drives through ppdev can be reached.
    if (held(base)) return {};
    // A direct access granted here stays granted: the hardware backend may already be driving
    // this port on the same grant, and taking it back would fault its next port instruction.
    DeviceCalls& calls = deviceCalls();
    const std::string direct =
        directAccessProblem(calls, base, portDeviceSpan(DeviceKind::Parallel));
    if (direct.empty()) return {};
    return deviceProblem(DeviceKind::Parallel, base, parportPathFor(base, calls.parportRoot()),
                         direct);
}

bool hardwarePortReachable(uint16_t base) {
    return hardwarePortProblem(base).empty();
}

} // namespace ombrel::portio
