// A machine's ports as the hardware backend reaches them, for tests: every call through
// DeviceCalls is recorded as one line, and the answers are set by the test.
//   "ioperm 378 3 on"   "outb 37a 04"   "inb 379"
//   "open /dev/parport0"   "ioctl /dev/parport0 PPWDATA 16"   "ioctl /dev/parport0 PPRSTATUS"
//   "ioctl /dev/ttyS1 TIOCMSET DTR|RTS|OUT2"   "close /dev/parport0"
#pragma once

#include "portio/device_calls.hpp"

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ombrel::testing {

class FakeDeviceCalls final : public portio::DeviceCalls {
  public:
    // --- what the machine answers ---
    int iopermError = ENOSYS;              // errno of every ioperm(); 0 grants direct access
    std::map<std::string, int> openErrors; // errno of open() by path; other paths open
    // errno of every ioctl() of a request, by its name ("PPCLAIM").
    std::map<std::string, int> ioctlErrors;
    std::map<uint16_t, uint8_t> inputs; // what inb() reads at an address (0 when not listed)
    // What the ppdev reads give; distinct, so that a read of the wrong register shows.
    std::map<std::string, uint8_t> registers{
        {"PPRDATA", 0xd0}, {"PPRSTATUS", 0x5f}, {"PPRCONTROL", 0xc4}};
    int modemLines = 0; // what TIOCMGET gives; TIOCMSET sets it
    // No kernel list of parallel ports: LPT1..3 are /dev/parport0..2.
    std::string root = "/nonexistent/ombrel-parport";

    // --- what was called ---
    std::vector<std::string> calls;
    // Descriptors opened and not closed.
    std::map<int, std::string> openDevices;

    int ioperm(uint16_t from, uint16_t count, bool allow) override;
    uint8_t inb(uint16_t address) override;
    void outb(uint8_t value, uint16_t address) override;
    int open(const std::string& path, int flags) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    int close(int fd) override;
    std::string parportRoot() const override { return root; }

  private:
    int nextFd_ = 40;
};

// The modem lines as the fake writes them: "DTR|RTS|OUT2", "0" for none.
std::string modemLineNames(int lines);

} // namespace ombrel::testing
