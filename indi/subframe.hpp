// An INDI sub-frame as a focus-window read. INDI asks for an area of the full frame; the focus
// routines read a window of the sensor whose place is not that of the full frame (each model and
// interface starts its window some rows higher or columns further right, see the core's
// focusReadWindow and the simulated exposure tests). Here the area is moved so that the window
// read is the same area of the full frame (pixel for pixel where windowShift below says so).
#pragma once

#include "camera/camera_routines.hpp"

namespace ombrel::indi {

// An area of the (binned) frame as delivered: left column, top row, width and height.
struct Area {
    int x = 0, y = 0, width = 0, height = 0;
    friend constexpr bool operator==(const Area&, const Area&) = default;
};

// The program's focus frame is placed in main-window terms, where the full frame's image starts
// this many rows down.
inline constexpr int kShownImageTop = 8;

// How far (rows down, columns right) a pixel of the full frame lands in a focus-window read,
// relative to where the window is shown over the full frame, in (binned) frame pixels: where the
// simulated cameras put a star or a hot pixel. The SXL8's and the normal interface's unbinned
// windows then read the full frame's very pixels. The binned HX516 and MX516 windows start on the
// other row of the full frame's 2 x 2 pairs (three and a half binned rows lower): the nearest
// whole shift places them within half a binned row, but their sums are not the full frame's.
struct WindowShift {
    int rows = 0;
    int columns = 0;
};

constexpr WindowShift windowShift(camera::CameraModel model, camera::CameraInterface iface,
                                  bool binned) {
    using camera::CameraModel;
    const bool fast = iface == camera::CameraInterface::Fast;
    if (model == CameraModel::Sxl8) return binned ? WindowShift{2, 0} : WindowShift{2, -2};
    if (fast) {
        if (binned) return {5, 0};
        return model == CameraModel::Hx516 ? WindowShift{10, 0} : WindowShift{9, 0};
    }
    return binned ? WindowShift{-4, 0} : WindowShift{1, 0};
}

// A window read through the fast interface begins with a row that no full frame shows (bias only,
// its first value 0). Read from one row higher with one row more and drop that row; a window at
// the top has the full frame's own first row, which is just such a row.
constexpr int droppedRows(camera::CameraInterface iface, Area area) {
    return iface == camera::CameraInterface::Fast && area.y > 0 ? 1 : 0;
}

// The focus frame to show (the core's terms, for CameraDriver::readFocus) so that the window
// read is `area` of the full frame.
constexpr camera::FocusWindow shownWindow(camera::CameraModel model, camera::CameraInterface iface,
                                          bool binned, Area area) {
    const WindowShift shift = windowShift(model, iface, binned);
    const int dropped = droppedRows(iface, area);
    return {area.x + shift.columns, area.y - dropped + kShownImageTop + shift.rows,
            area.height + dropped, area.width};
}

} // namespace ombrel::indi
