#include "app/core/interface/InterfaceSetup.hpp"

namespace ombrel::core {

void InterfaceSetup::setPictureButtons(bool on) {
    if (state_.iface.pictureButtons == on) return;
    state_.iface.pictureButtons = on;
    // Every window with picture buttons dresses them again when it is shown anew.
    outlet_.changed();
}

} // namespace ombrel::core
