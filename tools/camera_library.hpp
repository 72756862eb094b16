// The camera libraries and the wheel driver bound by name, as the program binds them, for the
// tools and tests that drive cameras through the real routines.
#pragma once

#include <cstdint>
#include <dlfcn.h>
#include <filesystem>
#include <string>

namespace ombrel::testing {

// Where the libraries are: the build's bin folder for tests (OMBREL_BIN_DIR), else the folder of
// the running program.
inline std::string libraryFolder() {
#ifdef OMBREL_BIN_DIR
    return OMBREL_BIN_DIR;
#else
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
#endif
}

class SharedLibrary {
  public:
    explicit SharedLibrary(const std::string& file)
        : handle_(dlopen((libraryFolder() + "/" + file).c_str(), RTLD_NOW)) {}
    ~SharedLibrary() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    template <typename Fn> Fn bind(const char* name) const {
        return handle_ != nullptr ? reinterpret_cast<Fn>(dlsym(handle_, name)) : nullptr;
    }

  private:
    void* handle_;
};

using PortFn = void (*)(int32_t);
using PortAFn = void (*)(int32_t, int32_t);
using PortABFn = void (*)(int32_t, int32_t, int32_t);
using FrameFn = void (*)(int32_t, int32_t, int32_t, uint16_t*, int32_t);
using WindowFn = void (*)(int32_t, int32_t, int32_t, uint16_t*, int32_t, int32_t, int32_t, int32_t,
                          int32_t);
using RotorFn = void (*)(int32_t, int32_t, int32_t, int32_t, int32_t);

// One camera library with the routines of one interface (normal or fast).
struct CameraLibrary {
    CameraLibrary(const std::string& file, bool fast)
        : library(file), fast(fast), wiper(library.bind<PortAFn>(fast ? "fastWiper" : "Wiper")),
          clearvert(library.bind<PortABFn>(fast ? "fastClearvert" : "Clearvert")),
          reader(library.bind<PortABFn>(fast ? "fastReader" : "Reader")),
          integrater(library.bind<PortFn>("Integrater")),
          endintegrate(library.bind<PortFn>("Endintegrate")),
          frameread(library.bind<FrameFn>(fast ? "FastFrameread" : "Frameread")),
          frameread2b2(library.bind<FrameFn>(fast ? "FastFrameread2b2" : "Frameread2b2")),
          lineread(library.bind<WindowFn>(fast ? "FastLineread" : "Lineread")),
          lineread2b2(library.bind<WindowFn>(fast ? "FastLineread2b2" : "Lineread2b2")) {}

    bool complete() const {
        return wiper && clearvert && reader && frameread && frameread2b2 && lineread && lineread2b2;
    }

    // An exposure as the program takes one: the wipe and clear at its start, the end of the
    // integration (SXL8) and the reader sequence when its time is up.
    void expose(int32_t base, bool sxl8) const {
        wiper(base, 0);
        clearvert(base, 0, 0);
        if (sxl8) integrater(base);
        if (sxl8) endintegrate(base);
        reader(base, 0, 0);
    }

    SharedLibrary library;
    bool fast;
    PortAFn wiper;
    PortABFn clearvert;
    PortABFn reader;
    PortFn integrater;
    PortFn endintegrate;
    FrameFn frameread;
    FrameFn frameread2b2;
    WindowFn lineread;
    WindowFn lineread2b2;
};

} // namespace ombrel::testing
