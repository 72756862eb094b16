// The system calls through which the hardware backend reaches real ports: direct port I/O
// (ioperm, inb, outb) and the Linux devices (open, ioctl, close of /dev/parportN and /dev/ttySN).
// They sit behind one interface so that a test can put a fake in that records each call and
// answers as a machine with (or without) a camera port would; the program always uses the
// system's. Nothing but the hardware backend and the port probe goes through here: the "none"
// and simulator backends never reach these calls.
#pragma once

#include "portio/portio.hpp"

#include <cstdint>
#include <string>

namespace ombrel::portio {

class OMBREL_PORTIO_API DeviceCalls {
  public:
    virtual ~DeviceCalls();

    // ioperm(2) for the addresses from `from` on: 0, or -1 with errno set (ENOSYS where the
    // processor has no port instructions).
    virtual int ioperm(uint16_t from, uint16_t count, bool allow) = 0;
    virtual uint8_t inb(uint16_t address) = 0;
    virtual void outb(uint8_t value, uint16_t address) = 0;

    // open(2), ioctl(2) with a pointer argument, close(2): -1 with errno set when they fail.
    virtual int open(const std::string& path, int flags) = 0;
    virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
    virtual int close(int fd) = 0;

    // Where the kernel lists its parallel ports (parportN/base-addr), which names the
    // /dev/parportN of each base address.
    virtual std::string parportRoot() const { return "/proc/sys/dev/parport"; }
};

// The real calls.
OMBREL_PORTIO_API DeviceCalls& systemDeviceCalls();

// The calls in use: the system's unless a test put its own in with useDeviceCalls(). A hardware
// backend keeps the calls that were in use when it was made.
OMBREL_PORTIO_API DeviceCalls& deviceCalls();
// nullptr goes back to the system's calls. The fake must outlive every backend made with it.
OMBREL_PORTIO_API void useDeviceCalls(DeviceCalls* calls);

} // namespace ombrel::portio
