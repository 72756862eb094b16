#include "app/core/interface/InterfaceSetup.hpp"

namespace ombrel::core {

void InterfaceSetup::setPictureButtons(bool on) {
    if (iface_.pictureButtons == on) return;
    iface_.pictureButtons = on;
    // Every window with picture buttons dresses them again when it is shown anew.
    outlet_.changed();
}

std::vector<SettingKey> InterfaceSetup::settingKeys() {
    using S = ProgramState;
    using K = SettingKind;
    return {
        {"InterfaceSettings", "Buttons", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return settingFlag(s.iface.pictureButtons); },
         [](S& s, const QString& v) { s.iface.pictureButtons = settingIsSet(v); }},
    };
}

} // namespace ombrel::core
