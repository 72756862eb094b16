// A frame as read from the camera: its pixels (in the buffer the camera read it into), its size,
// binning, exposure and kind. The capture hands it along the steps after the readout.
#pragma once

#include <cstdint>
#include <span>

namespace ombrel::core {

// Which buffer a frame lives in: the full frame's or the focus frame's.
enum class FrameKind { Full, Focus };

struct Frame {
    FrameKind kind = FrameKind::Full;
    std::span<uint16_t> pixels; // width x height of them, row after row
    int width = 0;
    int height = 0;
    int binning = 1;
    double exposureSeconds = -1; // negative when not known
    bool isFocus() const { return kind == FrameKind::Focus; }
};

} // namespace ombrel::core
