// How the port layer gets at a real device, shared by the hardware backend, the question the
// program asks before it chooses one (hardwarePortProblem) and the port probe, so that all three
// try the same calls in the same order and say the same about a refusal. Inside libportio only.
#pragma once

#include "portio/device_calls.hpp"
#include "portio/hardware_paths.hpp"

#include <cstdint>
#include <string>

namespace ombrel::portio {

// Asks for direct I/O on `span` addresses from `base`: "" when granted, else why not.
std::string directAccessProblem(DeviceCalls& calls, uint16_t base, uint16_t span);

struct DeviceOpening {
    int fd = -1;
    // Which step refused, with its errno, and one sentence for the user ("" when fd >= 0).
    enum class Refusal { None, NoDevice, Open, Claim } refusal = Refusal::None;
    int error = 0;
    std::string problem;
};

// Opens the Linux device at `path` for the device of `kind` at `base` the way the backend drives
// it: a parallel port is claimed exclusively through ppdev, a serial line is used unclaimed.
// `directProblem` says why direct access was refused before; an empty path means that the
// kernel names no device.
DeviceOpening openDevice(DeviceCalls& calls, DeviceKind kind, uint16_t base,
                         const std::string& path, const std::string& directProblem);

// Lets go of a device that openDevice() opened.
void closeDevice(DeviceCalls& calls, DeviceKind kind, int fd);

} // namespace ombrel::portio
