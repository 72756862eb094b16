#include "app/core/focus/FocusAid.hpp"

#include "app/core/camera/CameraConnection.hpp"
#include "app/core/focus/StarMeasure.hpp"

namespace ombrel::core {

void FocusAid::measureFocusFrame(const Frame& frame) {
    const CameraSetup cam = cameraSetup(state_);
    const std::span<const uint16_t> pixels(frame.pixels);
    const int width = frame.width, height = frame.height;
    if (width <= 0 || height <= 0 ||
        pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
        star_.add(std::nullopt);
        return;
    }
    star_.add(
        measureStar(pixels, width, height, fullScaleOf(cam.model, cam.interface(), cam.binned)));
}

void FocusAid::measureFullFrame() {
    const ProgramState& s = state_;
    const CameraSetup cam = cameraSetup(state_);
    const FrameBuffer& raw = s.frames.undoBuffer;
    const int columns = s.frames.fullBuffer.columns, rows = s.frames.fullBuffer.rows;
    if (columns <= 0 || rows <= 0 ||
        raw.pixels.size() != static_cast<size_t>(columns) * static_cast<size_t>(rows)) {
        star_.add(std::nullopt);
    } else {
        star_.add(measureStar(raw.pixels, columns, rows,
                              fullScaleOf(cam.model, cam.interface(), cam.binned)));
    }
    outlet_.changed();
}

void FocusAid::resetGraph() {
    star_.reset();
    outlet_.changed();
}

} // namespace ombrel::core
