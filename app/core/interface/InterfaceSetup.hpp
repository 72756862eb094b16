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

    InterfaceSetup(ProgramState& state, ComponentOutlet& outlet) : state_(state), outlet_(outlet) {}

    // "3D Buttons": every window's buttons show pictures instead of captions.
    void setPictureButtons(bool on);
    // The black picture behind the program's windows.
    void setBackgroundPicture(bool on) { state_.iface.backgroundPicture = on; }
    // Night vision on or off; true when it is now on.
    bool toggleNightVision() {
        state_.iface.nightVision = !state_.iface.nightVision;
        return state_.iface.nightVision;
    }

  private:
    ProgramState& state_;
    ComponentOutlet& outlet_;
};

} // namespace ombrel::core
