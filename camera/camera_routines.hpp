// Which camera-library routine serves which step for each model, interface and binning, and
// the arguments the focus-window reads take. Plain data without Qt: the program and any driver
// outside it choose the same routines.
#pragma once

#include "camera/camera_model.hpp"

#include <array>
#include <span>
#include <string_view>

namespace ombrel::camera {

// The library file of a model's routines.
constexpr std::string_view libraryFile(CameraModel model) {
    switch (model) {
    case CameraModel::Hx516:
        return "libcamlib2.so";
    case CameraModel::Mx516:
        return "libcamlib3.so";
    default:
        return "libcamlib1.so";
    }
}

// One step of an exposure, as the routines that make it, in the order they are called.
struct RoutineSteps {
    std::array<std::string_view, 3> names{};
    size_t count = 0;
    std::span<const std::string_view> routines() const { return {names.data(), count}; }
};

// Start of an exposure: wipe the sensor, clear the vertical register (and, on the SXL8, start
// integrating). Each routine takes (port, short) or (port, short, long) or (port).
constexpr RoutineSteps startRoutines(CameraModel model, CameraInterface iface) {
    if (model == CameraModel::Sxl8) return {{"Wiper", "Clearvert", "Integrater"}, 3};
    if (iface == CameraInterface::Fast) return {{"fastWiper", "fastClearvert", {}}, 2};
    return {{"Wiper", "Clearvert", {}}, 2};
}

// End of an exposure: (on the SXL8, stop integrating and) transfer the image to the register.
constexpr RoutineSteps endRoutines(CameraModel model, CameraInterface iface) {
    if (model == CameraModel::Sxl8) return {{"Endintegrate", "Reader", {}}, 2};
    if (iface == CameraInterface::Fast) return {{"fastReader", {}, {}}, 1};
    return {{"Reader", {}, {}}, 1};
}

constexpr std::string_view fullReadRoutine(CameraModel model, CameraInterface iface,
                                           bool binned) {
    if (model != CameraModel::Sxl8 && iface == CameraInterface::Fast)
        return binned ? "FastFrameread2b2" : "FastFrameread";
    return binned ? "Frameread2b2" : "Frameread";
}

constexpr std::string_view focusReadRoutine(CameraModel model, CameraInterface iface,
                                            bool binned) {
    if (model != CameraModel::Sxl8 && iface == CameraInterface::Fast)
        return binned ? "FastLineread2b2" : "FastLineread";
    return binned ? "Lineread2b2" : "Lineread";
}

// The focus window as the read routine takes it: the frame's place on the shown image moved to
// the sensor's coordinates of that routine.
struct FocusWindow {
    int x = 0, y = 0;          // column and row
    int height = 0, width = 0; // rows and columns
    friend constexpr bool operator==(const FocusWindow&, const FocusWindow&) = default;
};

constexpr FocusWindow focusReadWindow(CameraModel model, CameraInterface iface, bool binned,
                                      FocusWindow shown) {
    FocusWindow w = shown;
    if (model == CameraModel::Sxl8) {
        if (!binned) w.x += 2;
        w.y -= 10;
    } else if (iface == CameraInterface::Fast) {
        w.y -= 8;
    }
    return w;
}

} // namespace ombrel::camera
