// Shows which port backend this machine uses and what the busy-wait calibration measures,
// binding camlib1's Timetest by name from the program's folder like the program itself does.
#include "portio/portio.hpp"

#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>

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
    std::printf("Port backend: %s\n", ombrel::portio::backendName().c_str());
    std::printf("Timetest: %d loop iterations per microsecond (shortDelay %d, longDelay %d)\n",
                delayUnit, 2 * delayUnit, 10 * delayUnit);
    dlclose(handle);
    return 0;
}
