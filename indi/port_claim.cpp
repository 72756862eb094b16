#include "indi/port_claim.hpp"

#include "portio/hardware_paths.hpp"
#include "portio/simulator_setup.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/io.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ombrel::indi {

PortClaim::~PortClaim() {
    release();
}

void PortClaim::release() {
    if (fd_ < 0) return;
    ioctl(fd_, PPRELEASE);
    close(fd_);
    fd_ = -1;
}

std::string PortClaim::claim(uint16_t base) {
    release();
    // Through ppdev the port layer's own claim is exclusive: ask it first.
    std::string problem = portio::hardwarePortProblem(base);
    if (!problem.empty()) return problem;
    if (ioperm(base, 3, 1) != 0) return {}; // ppdev it is, and the port layer claims it
    const std::string path = portio::parportPathFor(base);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // No ppdev to claim through (module not loaded): direct access works regardless, but
        // nothing can tell whether another program drives the port.
        return {};
    }
    if (ioctl(fd, PPEXCL) != 0 || ioctl(fd, PPCLAIM) != 0) {
        const int error = errno;
        close(fd);
        return path + ": the port is held by another program or driver (" +
               std::strerror(error) +
               "); close that program (or the other INDI driver), or unload the printer driver "
               "with 'sudo rmmod lp'";
    }
    fd_ = fd;
    return {};
}

} // namespace ombrel::indi
