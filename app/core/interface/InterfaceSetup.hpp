// The Interface Setup window's options and night vision: how the windows are dressed.
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/ProgramState.hpp"
#include "app/core/settings/SettingsTable.hpp"

namespace ombrel::core {

class InterfaceSetup {
  public:
    // The Settings store keys of this component's part of the state.
    static std::vector<SettingKey> settingKeys();

    InterfaceSetup(ProgramState& state, ComponentOutlet& outlet)
        : state_(state), iface_(state.iface), outlet_(outlet) {}

    // "3D Buttons": every window's buttons show pictures instead of captions.
    void setPictureButtons(bool on);
    // The black picture behind the program's windows.
    void setBackgroundPicture(bool on) { iface_.backgroundPicture = on; }
    // Night vision on or off; true when it is now on.
    bool toggleNightVision() {
        iface_.nightVision = !iface_.nightVision;
        return iface_.nightVision;
    }

  private:
    const ProgramState& state_;
    InterfaceOptions& iface_;
    ComponentOutlet& outlet_;
};

} // namespace ombrel::core
