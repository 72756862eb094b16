/*
 * Loads shared libraries from one folder on demand and finds their exported functions by name.
 * routine() takes its handle from library(), which caches each successful load under the file
 * name. A failed load or lookup goes to the reporter and gives nullptr.
 */
#include "indi/routine_library.hpp"

#include <dlfcn.h>
#include <filesystem>

namespace ombrel::indi {

std::string programFolder() {
    std::error_code error;
    // The error_code overload does not throw: an unreadable link gives an empty path and so an
    // empty string.
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
}

RoutineLibrary::RoutineLibrary(Reporter report, std::string folder)
    : report_(std::move(report)), folder_(folder.empty() ? programFolder() : std::move(folder)) {}

// Pointers obtained from routine() must not be called after this, since their libraries may be
// unloaded.
RoutineLibrary::~RoutineLibrary() {
    for (auto& [file, handle] : handles_)
        if (handle != nullptr) dlclose(handle);
}

void* RoutineLibrary::library(const std::string& file) {
    if (auto found = handles_.find(file); found != handles_.end()) return found->second;
    const std::string path = folder_ + "/" + file;
    // RTLD_NOW resolves undefined functions here, so a missing one fails the load and not a later
    // call.
    void* handle = dlopen(path.c_str(), RTLD_NOW);
    if (handle == nullptr) {
        const char* why = dlerror();
        report_("Cannot load " + path + ": " + (why != nullptr ? why : "unknown reason"));
        return nullptr; // not remembered: the next call tries again, as the program does
    }
    handles_.emplace(file, handle);
    return handle;
}

void* RoutineLibrary::routine(std::string_view file, std::string_view name) {
    void* handle = library(std::string(file));
    if (handle == nullptr) return nullptr;
    dlerror();
    void* fn = dlsym(handle, std::string(name).c_str());
    if (fn == nullptr) report_("No routine " + std::string(name) + " in " + std::string(file));
    return fn;
}

} // namespace ombrel::indi
