// The camera as typed calls: start and end an exposure, read the full frame or a focus window,
// for any model, interface and binning, through the routines of camera_routines.hpp. No Qt: the
// program binds the routines through its Libraries, a driver outside it through dlopen.
#pragma once

#include "camera/camera_routines.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace ombrel::camera {

// Where the routines come from: a library file and an export name give a routine, or nullptr
// when it cannot be had (the source says why to whoever should hear it).
class RoutineSource {
  public:
    virtual ~RoutineSource() = default;
    virtual void* routine(std::string_view file, std::string_view name) = 0;
};

// Everything a call needs besides the buffer.
struct CameraSetup {
    CameraModel model = CameraModel::Sxl8;
    int port = 888;
    int shortDelay = 0;
    int longDelay = 0;
    bool fast = false;          // "Fast PPI" (HX516 and MX516 only)
    bool binned = false;        // 2 x 2
    bool interruptsOff = false; // "Ints Off": the read runs with interrupts masked
    bool focusDelay = false;    // "Focus Delay": a pause before each fast focus read
    int delayUnit = 0;          // busy-loop iterations per microsecond

    CameraInterface interface() const { return interfaceOf(model, fast); }
    FrameSize frame() const { return frameSize(model, binned); }
};

// A camera call with its routines already bound: it may run on another thread than the one
// that bound it (binding reports a missing routine where the operator sees it; running it
// touches only the port).
using CameraCall = std::function<void()>;

class CameraDriver {
  public:
    explicit CameraDriver(RoutineSource& source) : source_(&source) {}
    void setSource(RoutineSource& source) { source_ = &source; }

    // Each gives an empty call when a routine could not be had.
    CameraCall startExposure(const CameraSetup& setup);
    CameraCall endExposure(const CameraSetup& setup);
    // The buffer must hold the frame of the model and binning, and outlive the call.
    CameraCall readFull(const CameraSetup& setup, std::span<uint16_t> buffer);
    // `shown` is the focus frame's place and size on the shown image; the buffer must hold
    // width x height pixels, and outlive the call.
    CameraCall readFocus(const CameraSetup& setup, std::span<uint16_t> buffer, FocusWindow shown);

  private:
    template <typename Fn> Fn bind(const CameraSetup& setup, std::string_view name);
    CameraCall steps(const CameraSetup& setup, const RoutineSteps& routines);

    RoutineSource* source_;
};

} // namespace ombrel::camera
