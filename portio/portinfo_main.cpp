// Shows which port backend this machine uses and what the busy-wait calibration measures,
// binding camlib1's Timetest by name from the program's folder like the program itself does.
// With real ports it then probes each parallel port as --probe does. The first two lines keep
// their form: other tools may read them.
//
//   ombrel-portinfo            backend, calibration, and on real ports the probe
//   ombrel-portinfo --probe    only the probe: for each parallel port, which way this user can
//                              reach it, what a port access costs there, and what to do when no
//                              way works (exit status 1 when no camera port can be reached)
#include "portio/device_calls.hpp"
#include "portio/port_probe.hpp"
#include "portio/portio.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

// Enough status reads to average out the clock and the odd interruption, few enough to take
// milliseconds even through ppdev.
constexpr int kProbeReads = 4000;

std::string userName() {
    const uid_t uid = geteuid();
    const passwd* entry = getpwuid(uid);
    return (entry != nullptr ? std::string(entry->pw_name) : std::string("uid")) + " (uid " +
           std::to_string(uid) + ")";
}

// Prints the probe's report; true when a camera port can be reached.
bool probe() {
    using namespace ombrel::portio;
    const ProbeReport report = probePorts(systemDeviceCalls(), kProbeReads, [] {
        return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
    });
    std::fputs(describeProbe(report, userName()).c_str(), stdout);
    return report.cameraReachable();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--probe") == 0) return probe() ? 0 : 1;
    if (argc > 1) {
        std::fprintf(stderr, "usage: ombrel-portinfo [--probe]\n");
        return 2;
    }

    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = fs::read_symlink("/proc/self/exe", error).parent_path();
    const fs::path library = folder / "libcamlib1.so";

    void* handle = dlopen(library.c_str(), RTLD_NOW);
    if (handle == nullptr) {
        std::fprintf(stderr, "ombrel-portinfo: %s\n", dlerror());
        return 1;
    }
    using TimetestFn = void (*)(int16_t*);
    auto timetest = reinterpret_cast<TimetestFn>(dlsym(handle, "Timetest"));
    if (timetest == nullptr) {
        std::fprintf(stderr, "ombrel-portinfo: %s\n", dlerror());
        return 1;
    }

    int16_t delayUnit = 0;
    timetest(&delayUnit);
    const std::string backend = ombrel::portio::backendName();
    std::printf("Port backend: %s\n", backend.c_str());
    std::printf("Timetest: %d loop iterations per microsecond (shortDelay %d, longDelay %d)\n",
                delayUnit, 2 * delayUnit, 10 * delayUnit);
    std::fflush(stdout);
    if (backend == "hardware") probe();
    dlclose(handle);
    return 0;
}
