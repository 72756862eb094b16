/*
 * Maps I/O port addresses to devices and Linux device paths, and translates the serial
 * modem-control register to and from the kernel's modem-line flags. portDeviceAt() turns an
 * address into a kind, base and span; the path functions then take that base and give an empty
 * string when they find no device for it.
 */
#include "portio/hardware_paths.hpp"

#include <array>
#include <filesystem>
#include <fstream>
#include <sys/ioctl.h>

// glibc's headers leave out the modem lines that only the serial driver knows; these are the
// kernel's values (asm-generic/termios.h).
#ifndef TIOCM_OUT1
#define TIOCM_OUT1 0x2000
#endif
#ifndef TIOCM_OUT2
#define TIOCM_OUT2 0x4000
#endif
#ifndef TIOCM_LOOP
#define TIOCM_LOOP 0x8000
#endif

namespace ombrel::portio {
namespace {

// The order matters: the index is the ttyS number, so 0x2f8 at index 1 becomes /dev/ttyS1.
constexpr std::array<uint16_t, 4> kSerialBases{0x3f8, 0x2f8, 0x3e8, 0x2e8};

struct ModemBit {
    uint8_t registerBit;
    int line;
};
// Both translations use this table, so they stay inverse for these five bits; other bits are
// dropped. For example, 0x0b becomes DTR, RTS and OUT2, and those lines give 0x0b again.
constexpr std::array<ModemBit, 5> kModemBits{{{0x01, TIOCM_DTR},
                                              {0x02, TIOCM_RTS},
                                              {0x04, TIOCM_OUT1},
                                              {0x08, TIOCM_OUT2},
                                              {0x10, TIOCM_LOOP}}};

} // namespace

uint16_t portDeviceSpan(DeviceKind kind) {
    return kind == DeviceKind::Parallel ? 3 : kind == DeviceKind::Serial ? 8 : 1;
}

PortDevice portDeviceAt(uint16_t address) {
    for (uint16_t base : kParallelPortBases) {
        if (address >= base && address < base + portDeviceSpan(DeviceKind::Parallel)) {
            return {DeviceKind::Parallel, base, portDeviceSpan(DeviceKind::Parallel)};
        }
    }
    for (uint16_t base : kSerialBases) {
        if (address >= base && address < base + portDeviceSpan(DeviceKind::Serial)) {
            return {DeviceKind::Serial, base, portDeviceSpan(DeviceKind::Serial)};
        }
    }
    // An unknown address becomes a device of its own, one address wide, so it claims none of its
    // neighbours.
    return {DeviceKind::Other, address, 1};
}

int modemLinesFromRegister(uint8_t value) {
    int lines = 0;
    for (const ModemBit& bit : kModemBits) {
        if ((value & bit.registerBit) != 0) lines |= bit.line;
    }
    return lines;
}

uint8_t registerFromModemLines(int lines) {
    uint8_t value = 0;
    for (const ModemBit& bit : kModemBits) {
        if ((lines & bit.line) != 0) value |= bit.registerBit;
    }
    return value;
}

std::string parportPathFor(uint16_t base, const std::string& procRoot) {
    namespace fs = std::filesystem;
    std::error_code error;
    // With the error_code a missing directory gives an empty loop instead of an exception, and the
    // fallback below is reached.
    for (const auto& entry : fs::directory_iterator(procRoot, error)) {
        std::ifstream file(entry.path() / "base-addr");
        unsigned long address = 0;
        const std::string name = entry.path().filename().string();
        // The number is read as decimal, so base 0x378 matches a file that starts with 888.
        if (file >> address && address == base && name.rfind("parport", 0) == 0) {
            return "/dev/" + name;
        }
    }
    for (std::size_t i = 0; i < kParallelPortBases.size(); ++i) {
        // Numbering by table position is a guess kept for when the listing is absent. If the
        // listing exists but lacks this base, the result stays empty.
        if (kParallelPortBases[i] == base && !fs::exists(procRoot, error)) {
            return "/dev/parport" + std::to_string(i);
        }
    }
    return {};
}

std::string ttyPathFor(uint16_t base) {
    for (std::size_t i = 0; i < kSerialBases.size(); ++i) {
        if (kSerialBases[i] == base) return "/dev/ttyS" + std::to_string(i);
    }
    return {};
}

} // namespace ombrel::portio
