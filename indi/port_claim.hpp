// The camera's parallel port held for this driver alone while it is connected. Without root the
// port layer drives the port through ppdev and claims it exclusively itself; with direct port
// access (root, CAP_SYS_RAWIO) it claims nothing, so the driver claims the port's /dev/parportN
// exclusively on top: the program, another driver or the printer driver holding the port is then
// refused here with a clear message, and none of them can take it while a readout runs.
#pragma once

#include <cstdint>
#include <string>

namespace ombrel::indi {

class PortClaim {
  public:
    PortClaim() = default;
    ~PortClaim();
    PortClaim(const PortClaim&) = delete;
    PortClaim& operator=(const PortClaim&) = delete;

    // Claims the port at `base`; "" when it is ours, else why not, in one sentence for the user.
    std::string claim(uint16_t base);
    void release();

  private:
    int fd_ = -1;
};

} // namespace ombrel::indi
