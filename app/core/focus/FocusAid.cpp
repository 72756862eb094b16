/*
 * Turns focus and full frames into entries of the shared StarWatch. Both paths check the sample
 * count against the dimensions, replace known hot pixels through one helper, then measure with the
 * current camera setup's full scale. A frame that cannot be measured still enters, as an empty
 * result.
 */
#include "app/core/focus/FocusAid.hpp"

#include "app/core/camera/CameraConnection.hpp"
#include "app/core/darklibrary/MasterDark.hpp"
#include "app/core/focus/StarMeasure.hpp"

namespace ombrel::core {

// The span views either the caller's pixels or repaired_, which the next repair overwrites;
// callers first check that width x height samples exist.
std::span<const uint16_t> FocusAid::withoutHotPixels(const Frame& frame,
                                                     std::span<const uint16_t> pixels) {
    const std::vector<uint32_t>* hot = library_.hotPixelsFor(masterKeyOf(state_, frame));
    if (hot == nullptr || hot->empty()) return pixels;
    const size_t count = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
    repaired_.assign(pixels.begin(), pixels.begin() + static_cast<long>(count));
    repairHotPixels(repaired_, frame.width, frame.height, *hot);
    return repaired_;
}

void FocusAid::measureFocusFrame(const Frame& frame) {
    const CameraSetup cam = cameraSetup(state_);
    const int width = frame.width, height = frame.height;
    if (width <= 0 || height <= 0 ||
        frame.pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
        // Still advances the frame count: if frame 5 fails, the graph steps from 4 to 6.
        star_.add(std::nullopt);
        return;
    }
    const std::span<const uint16_t> pixels = withoutHotPixels(frame, frame.pixels);
    star_.add(
        measureStar(pixels, width, height, fullScaleOf(cam.model, cam.interface(), cam.binned)));
}

void FocusAid::measureFullFrame() {
    const ProgramState& s = state_;
    const CameraSetup cam = cameraSetup(state_);
    const FrameBuffer& raw = s.frames.undoBuffer;
    const int columns = s.frames.fullBuffer.columns, rows = s.frames.fullBuffer.rows;
    // The undo samples are read with the full buffer's dimensions, so their count must match
    // exactly.
    if (columns <= 0 || rows <= 0 ||
        raw.pixels.size() != static_cast<size_t>(columns) * static_cast<size_t>(rows)) {
        star_.add(std::nullopt);
    } else {
        const Frame frame{FrameKind::Full, {}, columns, rows, cam.binned ? 2 : 1, -1};
        star_.add(measureStar(withoutHotPixels(frame, raw.pixels), columns, rows,
                              fullScaleOf(cam.model, cam.interface(), cam.binned)));
    }
    outlet_.changed();
}

void FocusAid::resetGraph() {
    star_.reset();
    outlet_.changed();
}

} // namespace ombrel::core
