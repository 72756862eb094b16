// Dark frames: the full frame's and the focus frame's, kept in memory and subtracted pixel by
// pixel (image minus dark, a negative difference giving 0), by button or after every readout.
// A frame read without a kept dark that fits it has the dark library's master subtracted, and
// with "Repair Hot Pixels" the library's hot pixels replaced.
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/ProgramState.hpp"
#include "app/core/darklibrary/DarkLibrary.hpp"
#include "app/core/frames/Frame.hpp"
#include "app/core/info/InfoFigures.hpp"
#include "app/core/settings/SettingsTable.hpp"

#include <vector>

namespace ombrel::core {

class Darks {
  public:
    // The Settings store keys of this component's part of the state.
    static std::vector<SettingKey> settingKeys();

    Darks(ProgramState& state, InfoFigures& info, DarkLibrary& library, ComponentOutlet& outlet)
        : state_(state), frames_(state.frames), info_(info), library_(library), outlet_(outlet) {}

    // Keep As Dark: the focus frame's or the full frame's, as the display shows.
    void keepAsDark();
    // Subtract Dark: from the frame shown, when a dark of its size is kept.
    void subtractKeptDark();
    void keepFullDark();
    void keepFocusDark();
    // The step after a readout: the kept dark of the frame's kind subtracted from it, or when
    // none fits it the dark library's (the Message line names it once); a full frame without
    // either says so. The full frame is drawn again.
    void subtractDarkFrom(const Frame& frame);
    // The step after a readout with "Repair Hot Pixels": the library's hot pixels of this frame
    // replaced by what their neighbours show.
    void repairHotPixelsIn(const Frame& frame);
    void subtractFullDark();
    void subtractFocusDark();
    // The "Dark Subtract" box: every readout has the dark subtracted.
    void setSubtractDarks(bool on);
    // The "Repair Hot Pixels" box: the hot pixels the dark library knows are replaced in every
    // frame read, before it is saved or shown.
    void setRepairHotPixels(bool on);
    // How many darks Take Darks combines (held in 3 to 64).
    void setDarksToTake(int count);

  private:
    void showDarks(bool focusKept);
    bool keptDarkFits(const Frame& frame) const;
    void message(const QString& text, int16_t status = 0) { outlet_.message(status, text); }
    void changed() { outlet_.changed(); }

    const ProgramState& state_;
    FrameState& frames_;
    InfoFigures& info_;
    DarkLibrary& library_;
    ComponentOutlet& outlet_;
    QString masterNamed_; // the library's master the Message line named last
};

} // namespace ombrel::core
