// The filter transport's setup: which wheel, on which port, and what the Setup Run window's
// filter rows become for it. The Filter Transport window's boxes run these steps; Core's
// filterTransportOk applies the choice, saves the settings and tells the port layer.
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/ProgramState.hpp"
#include "app/core/run/RunPlan.hpp"
#include "app/core/settings/SettingsTable.hpp"

namespace ombrel::core {

class FilterTransport {
  public:
    // The Settings store keys of this component's part of the state.
    static std::vector<SettingKey> settingKeys();

    // A wheel-less choice takes the run plan's interlacing and framing darks off.
    FilterTransport(ProgramState& state, ComponentOutlet& outlet, RunPlan& runPlan)
        : state_(state), wheel_(state.wheel), outlet_(outlet), runPlan_(runPlan) {}

    // The window's load step: its boxes from the wheel type, each change running its step.
    void load();
    // The first run's wheel: none, on LPT 0 and COM 1.
    void setFirstRunValues();
    // Run once at start-up: the load step, and the window goes again.
    void loadStored();
    // The window's OK: the wheel type from the boxes (a wheel of another type is not yet
    // driven); the window is closed by closeWindow once the choice is saved.
    void applyChosenWheel();
    void closeWindow();
    // Closed without OK: what the boxes said is forgotten, the wheel type stands.
    void closeWithoutOk() { wheel_.open = false; }
    void setUseHomeyer(bool on);
    void setUseCfw8(bool on);
    void setUseManual(bool on);
    void setUseNone(bool on);
    void setWheelPortCom(int port); // 1..4
    void setWheelPortLpt(int port); // 1..3

  private:
    void dressWheelRows(WheelType type);
    void message(const QString& text, int16_t status = 0) { outlet_.message(status, text); }
    void changed() { outlet_.changed(); }

    const ProgramState& state_;
    WheelState& wheel_;
    ComponentOutlet& outlet_;
    RunPlan& runPlan_;
    // The load step is setting the boxes from the wheel in use.
    bool showingStoredWheel_ = false;
};

} // namespace ombrel::core
