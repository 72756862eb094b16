/*
 * Stands in for the machine's port and device calls: a call is first written to the shared log as
 * a line of text, then answered from values the test has set. open() hands out a descriptor and
 * remembers its path, which ioctl() and close() look up to name the device in their lines. A
 * refusal follows the system convention of errno plus -1.
 */
#include "tests/support/fake_device_calls.hpp"

#include <cstdio>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

namespace ombrel::testing {
namespace {

// The width is a minimum: 0x4 with 2 digits gives "04", while a larger value keeps its extra
// digits.
std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

struct Request {
    unsigned long code;
    const char* name;
    enum { None, WritesByte, ReadsByte, WritesLines, ReadsLines } argument;
};

const Request kRequests[] = {
    {PPEXCL, "PPEXCL", Request::None},
    {PPCLAIM, "PPCLAIM", Request::None},
    {PPRELEASE, "PPRELEASE", Request::None},
    {PPWDATA, "PPWDATA", Request::WritesByte},
    {PPWCONTROL, "PPWCONTROL", Request::WritesByte},
    {PPRDATA, "PPRDATA", Request::ReadsByte},
    {PPRSTATUS, "PPRSTATUS", Request::ReadsByte},
    {PPRCONTROL, "PPRCONTROL", Request::ReadsByte},
    {TIOCMSET, "TIOCMSET", Request::WritesLines},
    {TIOCMGET, "TIOCMGET", Request::ReadsLines},
};

} // namespace

// Named bits are cleared as they are written, so what remains is unknown and goes last in hex:
// 0x4026 gives "DTR|RTS|OUT2|0020".
std::string modemLineNames(int lines) {
    // The kernel's values; glibc leaves out the last three.
    const std::pair<int, const char*> names[] = {{TIOCM_DTR, "DTR"},
                                                 {TIOCM_RTS, "RTS"},
                                                 {0x2000, "OUT1"},
                                                 {0x4000, "OUT2"},
                                                 {0x8000, "LOOP"}};
    std::string text;
    for (const auto& [bit, name] : names) {
        if ((lines & bit) == 0) continue;
        // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) on "x" + std::string.
        if (!text.empty()) text += '|';
        text += name;
        lines &= ~bit;
    }
    if (lines != 0) {
        if (!text.empty()) text += '|';
        text += hex(static_cast<unsigned>(lines), 4);
    }
    return text.empty() ? "0" : text;
}

int FakeDeviceCalls::ioperm(uint16_t from, uint16_t count, bool allow) {
    calls.push_back("ioperm " + hex(from, 3) + " " + std::to_string(count) +
                    (allow ? " on" : " off"));
    if (iopermError == 0) return 0;
    errno = iopermError;
    return -1;
}

uint8_t FakeDeviceCalls::inb(uint16_t address) {
    calls.push_back("inb " + hex(address, 3));
    // Looked up with find, so reading an unlisted address adds no entry to inputs.
    const auto at = inputs.find(address);
    return at == inputs.end() ? 0 : at->second;
}

void FakeDeviceCalls::outb(uint8_t value, uint16_t address) {
    calls.push_back("outb " + hex(address, 3) + " " + hex(value, 2));
}

int FakeDeviceCalls::open(const std::string& path, int) {
    calls.push_back("open " + path);
    const auto refused = openErrors.find(path);
    if (refused != openErrors.end()) {
        errno = refused->second;
        return -1;
    }
    // Numbers only go up, so a descriptor used after its close is not mistaken for a newer device.
    const int fd = nextFd_++;
    openDevices.emplace(fd, path);
    return fd;
}

int FakeDeviceCalls::ioctl(int fd, unsigned long request, void* argument) {
    const auto device = openDevices.find(fd);
    std::string line = "ioctl ";
    if (device == openDevices.end()) {
        line += "fd";
        line += std::to_string(fd);
    } else {
        line += device->second;
    }
    const Request* known = nullptr;
    for (const Request& r : kRequests)
        if (r.code == request) known = &r;
    // An unlisted request goes by its eight-digit hex code, which also serves as its key in
    // ioctlErrors.
    const std::string name =
        known != nullptr ? known->name : hex(static_cast<unsigned>(request), 8);
    line += ' ';
    line += name;
    // The argument is read for the log before any refusal, so it must point to a valid byte even
    // when the call is going to fail.
    if (known != nullptr && known->argument == Request::WritesByte) {
        line += ' ';
        line += hex(*static_cast<unsigned char*>(argument), 2);
    }
    if (known != nullptr && known->argument == Request::WritesLines) {
        line += ' ';
        line += modemLineNames(*static_cast<int*>(argument));
    }
    calls.push_back(line);

    // The order decides which errno wins: a descriptor that is not open, then the test's refusal,
    // then an unknown request. A refused TIOCMSET therefore leaves modemLines as it was.
    if (device == openDevices.end()) {
        errno = EBADF;
        return -1;
    }
    const auto refused = ioctlErrors.find(name);
    if (refused != ioctlErrors.end()) {
        errno = refused->second;
        return -1;
    }
    if (known == nullptr) {
        errno = ENOTTY;
        return -1;
    }
    // Bytes written to ppdev are only logged and do not change registers; modem lines are kept, so
    // TIOCMGET gives back the last TIOCMSET.
    switch (known->argument) {
    case Request::ReadsByte:
        *static_cast<unsigned char*>(argument) = registers[name];
        break;
    case Request::WritesLines:
        modemLines = *static_cast<int*>(argument);
        break;
    case Request::ReadsLines:
        *static_cast<int*>(argument) = modemLines;
        break;
    default:
        break;
    }
    return 0;
}

int FakeDeviceCalls::close(int fd) {
    const auto device = openDevices.find(fd);
    if (device == openDevices.end()) {
        calls.push_back("close fd" + std::to_string(fd));
        errno = EBADF;
        return -1;
    }
    calls.push_back("close " + device->second);
    openDevices.erase(device);
    return 0;
}

} // namespace ombrel::testing
