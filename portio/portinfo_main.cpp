// Shows which port backend this machine uses and what the busy-wait calibration measures,
// binding camlib1's Timetest by name from the program's folder like the program itself does.
// With real ports it then says, for each port a camera may hang on, whether this process can
// reach it and what stands in the way when not. The first two lines keep their form: other
// tools may read them.
#include "portio/hardware_paths.hpp"
#include "portio/portio.hpp"
#include "portio/simulator_setup.hpp"

#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <string>

int main() {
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
    if (backend == "hardware") {
        for (const uint16_t base : ombrel::portio::kParallelPortBases) {
            const std::string problem = ombrel::portio::hardwarePortProblem(base);
            if (problem.empty()) {
                std::printf("Port %X: reachable\n", unsigned{base});
            } else {
                std::printf("Port %X: not reachable: %s\n", unsigned{base}, problem.c_str());
            }
        }
    }
    dlclose(handle);
    return 0;
}
