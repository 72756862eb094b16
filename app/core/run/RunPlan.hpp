// The run plan's options: the check boxes of the Setup Run and Run windows that shape a run.
// Each step runs when the box's value changes, whether the operator or the program changed it,
// and says what the new choice means on the Message line.
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/ProgramState.hpp"
#include "app/core/settings/SettingsTable.hpp"

namespace ombrel::core {

class RunPlan {
  public:
    // The Settings store keys of this component's part of the state.
    static std::vector<SettingKey> settingKeys();

    RunPlan(ProgramState& state, ComponentOutlet& outlet)
        : state_(state), setupRun_(state.setupRun), runs_(state.runs), outlet_(outlet) {}

    // Interlaced filters ("IF") and framing darks ("FD") need a wheel.
    void setInterlaced(bool on);
    void setPeriodicDarks(bool on);
    // "ZOF": a filter button sets the other filters' quantities to 0.
    void setZeroOtherFilters(bool on);
    void setRepeatRun(bool on);
    void setInterruptsOff(bool on);
    void setSaveImages(bool on);
    void setSaveProcessed(bool on);
    // The wait before an exposure: once, or before every one.
    void setWaitOnce(bool on);
    void setWaitAlways(bool on);
    // The boxes as typed: the wait's seconds, a row's quantity and file suffix, the file prefix,
    // the starting number and the count increment.
    void setWaitSeconds(const QString& text) { setupRun_.waitSeconds = text; }
    void setQuantity(size_t row, const QString& text) { setupRun_.quantities[row] = text; }
    void setFileSuffix(size_t row, const QString& text) { setupRun_.fileSuffixes[row] = text; }
    void setFilePrefix(const QString& text) { setupRun_.filePrefix = text; }
    void setStartNumber(const QString& text) { setupRun_.startNumber = text; }
    void setCountIncrement(const QString& text) { setupRun_.countIncrement = text; }
    // "ZOF" on: the quantity of `row` (0 to 5) 1 and the other rows' 0; whether the option is on.
    bool zeroOtherQuantities(size_t row);
    // The first run's boxes before the stored values replace them: a quantity of 1 in the first
    // row and 0 in the others, the suffixes C, F, D, R, G, B.
    void setFirstRunBoxes();
    // A wheel chosen: an empty quantity becomes 1 in the first row and 0 in the others.
    void fillEmptyQuantities();
    // Without a wheel a run takes the first row only: its quantity 1 when empty, the others 0.
    void firstRowOnly();

  private:
    void waitMessage(bool onceClicked);
    void message(const QString& text, int16_t status = 0) { outlet_.message(status, text); }
    void changed() { outlet_.changed(); }

    const ProgramState& state_;
    SetupRunValues& setupRun_;
    RunProgress& runs_;
    ComponentOutlet& outlet_;
};

} // namespace ombrel::core
