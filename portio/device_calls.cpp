/*
 * Passes port I/O and device calls straight to the operating system, and holds the switch that
 * lets a test replace them. deviceCalls() hands out the replacement if one is set, else the single
 * system object. On processors other than x86 the port instructions are compiled out and ioperm()
 * reports failure instead.
 */
#include "portio/device_calls.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define OMBREL_HAVE_DIRECT_IO 1
#else
#define OMBREL_HAVE_DIRECT_IO 0
#endif

namespace ombrel::portio {

DeviceCalls::~DeviceCalls() = default;

namespace {

class SystemDeviceCalls final : public DeviceCalls {
  public:
    // The kernel grants the ports to the calling thread, so inb() and outb() belong on a thread
    // that holds the grant; without it the instruction faults.
    int ioperm(uint16_t from, uint16_t count, bool allow) override {
#if OMBREL_HAVE_DIRECT_IO
        return ::ioperm(from, count, allow ? 1 : 0);
#else
        (void)from;
        (void)count;
        (void)allow;
        errno = ENOSYS; // no port instructions on this processor
        return -1;
#endif
    }

    uint8_t inb(uint16_t address) override {
#if OMBREL_HAVE_DIRECT_IO
        return ::inb(address);
#else
        (void)address;
        return 0xff; // never reached: ioperm() refused
#endif
    }

    void outb(uint8_t value, uint16_t address) override {
#if OMBREL_HAVE_DIRECT_IO
        ::outb(value, address);
#else
        (void)value;
        (void)address;
#endif
    }

    int open(const std::string& path, int flags) override {
        return ::open(path.c_str(), flags);
    }
    int ioctl(int fd, unsigned long request, void* argument) override {
        return ::ioctl(fd, request, argument);
    }
    int close(int fd) override {
        return ::close(fd);
    }
};

// Borrowed, never deleted here, and read without a lock: set it before other threads call
// deviceCalls().
DeviceCalls* testCalls = nullptr;

} // namespace

DeviceCalls& systemDeviceCalls() {
    // Never destroyed: a backend may still drive a port from another library's exit code.
    static auto* calls = new SystemDeviceCalls;
    return *calls;
}

DeviceCalls& deviceCalls() {
    return testCalls != nullptr ? *testCalls : systemDeviceCalls();
}

void useDeviceCalls(DeviceCalls* calls) {
    testCalls = calls;
}

} // namespace ombrel::portio
