// Real ports. Each device (a parallel port's three registers, a serial port's modem-control
// register) is opened at its first use, by the best means the process is allowed:
//   1. ioperm() and outb/inb, for root or CAP_SYS_RAWIO;
//   2. otherwise ppdev (/dev/parportN whose base address matches) for a parallel port, and the
//      TTY modem-control ioctls on /dev/ttyS0..3 for the wheel's serial line;
//   3. otherwise the device is reported once on stderr, with the reason a user can act on, and
//      behaves like the "none" backend.
//
// "Interrupts off" has no safe user-space form on Linux (the kernel no longer lets iopl() mask
// interrupts). The nearest real thing is used instead: for the masked stretch of a readout the
// thread runs at a SCHED_FIFO priority above every ordinary task (below the kernel's interrupt
// threads) with its memory locked, when permitted, so that no ordinary task and no page fault
// cuts into the clocking.
#include "portio/backends.hpp"
#include "portio/hardware_paths.hpp"
#include "portio/scheduling.hpp"
#include "portio/simulator_setup.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define OMBREL_HAVE_DIRECT_IO 1
#else
#define OMBREL_HAVE_DIRECT_IO 0
#endif

namespace ombrel::portio {
namespace {

// Asks for direct I/O on the device's addresses: "" when granted, else why not.
std::string directAccessProblem(uint16_t base, uint16_t span) {
#if OMBREL_HAVE_DIRECT_IO
    if (ioperm(base, span, 1) == 0) return {};
    return std::string("no direct port access (") + std::strerror(errno) + ")";
#else
    (void)base;
    (void)span;
    return "no direct port I/O on this processor";
#endif
}

// Opens the Linux device at `path` for the device of `kind` at `base` the way the backend drives
// it (a parallel port claimed through ppdev). Returns the descriptor, or -1 with `problem` set
// to one sentence for the user; `directProblem` says why direct access was refused before.
int openDevice(DeviceKind kind, uint16_t base, const std::string& path,
               const std::string& directProblem, std::string& problem) {
    char port[8];
    std::snprintf(port, sizeof port, "%X", unsigned{base}); // as the program writes it: 3BC
    if (path.empty()) {
        problem = kind == DeviceKind::Parallel
                      ? std::string("no parallel port at ") + port +
                            " in /proc/sys/dev/parport, and " + directProblem
                      : directProblem;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            problem = "no " + path + " for port " + port + " and " + directProblem;
        } else if (error == EACCES || error == EPERM) {
            // The device files belong to these groups on the usual distributions.
            problem = path + ": " + std::strerror(error) + " (add yourself to the " +
                      (kind == DeviceKind::Parallel ? "lp" : "dialout") + " group, or run as root)";
        } else {
            problem = path + ": " + std::strerror(error);
        }
        return -1;
    }
    if (kind == DeviceKind::Parallel && ioctl(fd, PPCLAIM) != 0) {
        problem = path + ": the port cannot be claimed (" + std::strerror(errno) + ")";
        close(fd);
        return -1;
    }
    problem.clear();
    return fd;
}

class HardwareBackend final : public Backend {
  public:
    ~HardwareBackend() override {
        for (Device& d : devices_) {
            if (d.fd >= 0) {
                if (d.kind == DeviceKind::Parallel) ioctl(d.fd, PPRELEASE);
                close(d.fd);
            }
        }
    }

    const char* name() const override { return "hardware"; }

    void write(uint16_t address, uint8_t value) override {
        Device& d = deviceFor(address);
        switch (d.access) {
        case Access::Direct:
#if OMBREL_HAVE_DIRECT_IO
            outb(value, address);
#endif
            break;
        case Access::Ppdev: {
            unsigned char byte = value;
            const int offset = address - d.base;
            if (offset == 0) ioctl(d.fd, PPWDATA, &byte);
            if (offset == 2) ioctl(d.fd, PPWCONTROL, &byte);
            break;
        }
        case Access::Tty:
            if (address == d.base + kModemControlOffset) {
                int lines = modemLinesFromRegister(value);
                ioctl(d.fd, TIOCMSET, &lines);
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
#if OMBREL_HAVE_DIRECT_IO
            byte = inb(address);
#endif
            break;
        case Access::Ppdev: {
            const int offset = address - d.base;
            const unsigned long request = offset == 0   ? PPRDATA
                                          : offset == 1 ? PPRSTATUS
                                                        : PPRCONTROL;
            if (ioctl(d.fd, request, &byte) != 0) byte = 0xff;
            break;
        }
        case Access::Tty:
            if (address == d.base + kModemControlOffset) {
                int lines = 0;
                if (ioctl(d.fd, TIOCMGET, &lines) == 0) byte = registerFromModemLines(lines);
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
    };

    Device& deviceFor(uint16_t address) {
        if (address < lookup_.size() && lookup_[address] >= 0) return devices_[lookup_[address]];
        const PortDevice where = portDeviceAt(address);
        Device device{where.kind, where.base};
        open(device);
        devices_.push_back(device);
        const int index = static_cast<int>(devices_.size() - 1);
        for (uint16_t a = where.base; a < where.base + where.span; ++a) {
            if (a < lookup_.size()) lookup_[a] = index;
        }
        return devices_.back();
    }

    void open(Device& d) {
        const std::string direct = directAccessProblem(d.base, portDeviceSpan(d.kind));
        if (direct.empty()) {
            d.access = Access::Direct;
            return;
        }
        const std::string path = d.kind == DeviceKind::Parallel ? parportPathFor(d.base)
                                 : d.kind == DeviceKind::Serial ? ttyPathFor(d.base)
                                                                : std::string();
        std::string problem;
        d.fd = openDevice(d.kind, d.base, path, direct, problem);
        if (d.fd >= 0) {
            d.access = d.kind == DeviceKind::Parallel ? Access::Ppdev : Access::Tty;
            return;
        }
        std::fprintf(stderr,
                     "ombrel: no access to the port at 0x%x: %s; its writes are dropped and "
                     "its reads give 0xff\n",
                     unsigned{d.base}, problem.c_str());
    }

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
    return std::make_unique<HardwareBackend>();
}

} // namespace ombrel::portio

namespace ombrel::portio {

std::string deviceProblem(DeviceKind kind, uint16_t base, const std::string& path,
                          const std::string& directProblem) {
    std::string problem;
    const int fd = openDevice(kind, base, path, directProblem, problem);
    if (fd >= 0) {
        if (kind == DeviceKind::Parallel) ioctl(fd, PPRELEASE);
        close(fd);
    }
    return problem;
}

std::string hardwarePortProblem(uint16_t base) {
    // A direct access granted here stays granted: the hardware backend may already be driving
    // this port on the same grant, and taking it back would fault its next port instruction.
    const std::string direct = directAccessProblem(base, portDeviceSpan(DeviceKind::Parallel));
    if (direct.empty()) return {};
    return deviceProblem(DeviceKind::Parallel, base, parportPathFor(base), direct);
}

bool hardwarePortReachable(uint16_t base) {
    return hardwarePortProblem(base).empty();
}

} // namespace ombrel::portio
