// The steps of the Bin 2x2 and "3D Buttons" boxes: they change the camera's frame and the
// windows' buttons, so they belong to the core itself; the run plan's boxes are in RunPlan.cpp.
#include "app/core/Core.hpp"

namespace ombrel::core {

void Core::setBin2x2(bool on) {
    ProgramState& s = state;
    if (s.setupRun.bin2x2 == on) return;
    s.setupRun.bin2x2 = on;
    // The model's selection step takes the binned size; a frame of a new size puts the windows
    // back in their default places around it.
    const auto model = s.camera.model;
    if (model) selectCamera(*model);
    if (model == CameraModel::Sxl8) message(QStringLiteral("SXL8 in 2x2 Binned mode"));
    if (model == CameraModel::Hx516) message(QStringLiteral("HX516 in 2x2 Binned mode"));
    changed();
}

void Core::setButtons(bool on) {
    if (state.iface.pictureButtons == on) return;
    state.iface.pictureButtons = on;
    // Every window with picture buttons dresses them again when it is shown anew.
    changed();
}

} // namespace ombrel::core
