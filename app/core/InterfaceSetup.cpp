// The step of the "3D Buttons" box: every window's buttons show pictures instead of captions.
#include "app/core/Core.hpp"

namespace ombrel::core {

void Core::setButtons(bool on) {
    if (state.iface.pictureButtons == on) return;
    state.iface.pictureButtons = on;
    // Every window with picture buttons dresses them again when it is shown anew.
    changed();
}

} // namespace ombrel::core
