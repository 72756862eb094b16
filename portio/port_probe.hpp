// The port probe behind `ombrel-portinfo --probe`: for each parallel port of the machine, which
// way this user can reach it (direct port access, /dev/parportN through ppdev), what one port
// access costs on each way that works (measured on status reads only: nothing is written), and,
// when no camera port can be reached, what to do about it.
#pragma once

#include "portio/device_calls.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ombrel::portio {

struct ProbedPath {
    enum class Outcome {
        Works,
        NoDevice, // ppdev: the kernel names no /dev/parportN for the port, or it is missing
        Refused,  // direct: ioperm() refused; ppdev: the device may not be opened
        Held,     // ppdev: another program or driver holds the port
        Failed,   // anything else, said in `problem`
    };
    Outcome outcome = Outcome::Failed;
    int error = 0;       // the refusing call's errno
    std::string problem; // one sentence, when it does not work
    double nsPerAccess = 0;
    uint8_t lastStatus = 0xff;
};

struct ProbedPort {
    uint16_t base = 0;
    std::string device;  // the /dev/parportN of the port, "" when the kernel names none
    bool listed = false; // in the kernel's list of parallel ports
    bool camera = false; // at 378, 278 or 3BC, where the camera libraries drive a camera
    ProbedPath direct;
    ProbedPath ppdev;
    bool reachable() const {
        return direct.outcome == ProbedPath::Outcome::Works ||
               ppdev.outcome == ProbedPath::Outcome::Works;
    }
};

struct ProbeReport {
    bool kernelList = false;       // the kernel lists its parallel ports (parport is loaded)
    int reads = 0;                 // status reads measured on each way that works
    std::vector<ProbedPort> ports; // the camera's three addresses first, then the kernel's others
    bool cameraReachable() const {
        for (const ProbedPort& port : ports)
            if (port.camera && port.reachable()) return true;
        return false;
    }
};

// Tries both ways on each port, `reads` status reads on each that works, timed by `clockNs`
// (monotonic nanoseconds). Every port is let go of again.
OMBREL_PORTIO_API ProbeReport probePorts(DeviceCalls& calls, int reads,
                                         const std::function<int64_t()>& clockNs);

// The report for a person: each port and each way, then what to do when no camera port can be
// reached, or how to make a slow way fast. `user` names who was probed.
OMBREL_PORTIO_API std::string describeProbe(const ProbeReport& report, const std::string& user);

} // namespace ombrel::portio
