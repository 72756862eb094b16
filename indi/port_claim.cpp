#include "indi/port_claim.hpp"

#include "portio/device_calls.hpp"
#include "portio/hardware_paths.hpp"
#include "portio/simulator_setup.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

namespace ombrel::indi {

PortClaim::~PortClaim() {
    release();
}

void PortClaim::release() {
    if (fd_ < 0) return;
    portio::DeviceCalls& calls = portio::deviceCalls();
    calls.ioctl(fd_, PPRELEASE, nullptr);
    calls.close(fd_);
    fd_ = -1;
}

std::string PortClaim::claim(uint16_t base) {
    release();
    // Through ppdev the port layer's own claim is exclusive: ask it first.
    std::string problem = portio::hardwarePortProblem(base);
    if (!problem.empty()) return problem;
    portio::DeviceCalls& calls = portio::deviceCalls();
    const uint16_t span = portio::portDeviceSpan(portio::DeviceKind::Parallel);
    if (calls.ioperm(base, span, true) != 0) return {}; // ppdev: the port layer claims it
    const std::string path = portio::parportPathFor(base, calls.parportRoot());
    const int fd = calls.open(path, O_RDWR | O_CLOEXEC);
    // Without ppdev (its module not loaded) direct access works regardless, but nothing can tell
    // whether another program drives the port.
    if (fd < 0) return {};
    if (calls.ioctl(fd, PPEXCL, nullptr) != 0 || calls.ioctl(fd, PPCLAIM, nullptr) != 0) {
        const int error = errno;
        calls.close(fd);
        return path + ": the port is held by another program or driver (" +
               std::strerror(error) +
               "); close that program (or the other INDI driver), or unload the printer driver "
               "with 'sudo rmmod lp'";
    }
    fd_ = fd;
    return {};
}

} // namespace ombrel::indi
