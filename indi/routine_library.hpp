// The camera libraries and the wheel driver for the INDI driver: loaded with dlopen from the
// driver's own folder (where the build and the install put them beside it), each routine bound
// by its export name at its first use. Not thread-safe: bind on the driver's event loop, run the
// bound routines on the port thread.
#pragma once

#include "camera/camera_driver.hpp"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace ombrel::indi {

class RoutineLibrary final : public camera::RoutineSource {
  public:
    using Reporter = std::function<void(const std::string& text)>;

    // `folder` empty: the folder of the running program.
    explicit RoutineLibrary(Reporter report, std::string folder = {});
    ~RoutineLibrary() override;
    RoutineLibrary(const RoutineLibrary&) = delete;
    RoutineLibrary& operator=(const RoutineLibrary&) = delete;

    // The routine, or nullptr after reporting the file and the reason.
    void* routine(std::string_view file, std::string_view name) override;

    const std::string& folder() const { return folder_; }

  private:
    void* library(const std::string& file);

    Reporter report_;
    std::string folder_;
    std::map<std::string, void*> handles_;
};

// The folder of the running program.
std::string programFolder();

} // namespace ombrel::indi
