// Which device an I/O address belongs to and how Linux names it: the pure part of the hardware
// backend, kept apart so that it can be tested without ports.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#define OMBREL_PORTIO_API __attribute__((visibility("default")))

namespace ombrel::portio {

enum class DeviceKind { Parallel, Serial, Other };

// The parallel ports a camera may hang on: LPT1, LPT2, LPT3.
inline constexpr std::array<uint16_t, 3> kParallelPortBases{0x378, 0x278, 0x3bc};

// A serial port's modem-control register lies at base + 4.
inline constexpr uint16_t kModemControlOffset = 4;

struct PortDevice {
    DeviceKind kind;
    uint16_t base;
    uint16_t span; // addresses from base that belong to the device
};

// The parallel ports 0x378, 0x278, 0x3bc (data, status, control), the serial ports 0x3f8,
// 0x2f8, 0x3e8, 0x2e8 (eight registers), and any other address on its own.
OMBREL_PORTIO_API PortDevice portDeviceAt(uint16_t address);
OMBREL_PORTIO_API uint16_t portDeviceSpan(DeviceKind kind);

// The modem-control register's DTR, RTS, OUT1, OUT2 and LOOP bits as TIOCM_* lines and back.
OMBREL_PORTIO_API int modemLinesFromRegister(uint8_t value);
OMBREL_PORTIO_API uint8_t registerFromModemLines(int lines);

// The /dev/parportN whose base address (from <procRoot>/parportN/base-addr) is `base`; when the
// kernel does not say, LPT1..3 are taken as parport0..2.
OMBREL_PORTIO_API std::string parportPathFor(uint16_t base,
                                             const std::string& procRoot = "/proc/sys/dev/parport");
// /dev/ttyS0..3 for COM1..4, "" for any other base.
OMBREL_PORTIO_API std::string ttyPathFor(uint16_t base);

// Why the device of `kind` at `base` cannot be driven through its Linux device `path` (a
// parallel port's must also be claimed exclusively; "" for a path means the kernel has none),
// once direct port access was refused for `directProblem`: one sentence for the user, "" when it
// can (the device is let go again at once). Asks through the device calls in use
// (device_calls.hpp). The half of hardwarePortProblem() that needs no ports.
OMBREL_PORTIO_API std::string deviceProblem(DeviceKind kind, uint16_t base, const std::string& path,
                                            const std::string& directProblem);

} // namespace ombrel::portio
