// Dark frames: the full frame's and the focus frame's, kept in memory and subtracted pixel by
// pixel (image minus dark, a negative difference giving 0), by button or after every readout.
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/ProgramState.hpp"
#include "app/core/frames/Frame.hpp"
#include "app/core/info/InfoFigures.hpp"

namespace ombrel::core {

class Darks {
  public:
    Darks(ProgramState& state, InfoFigures& info, ComponentOutlet& outlet)
        : state_(state), frames_(state.frames), info_(info), outlet_(outlet) {}

    // Keep As Dark: the focus frame's or the full frame's, as the display shows.
    void keepAsDark();
    // Subtract Dark: from the frame shown, when a dark of its size is kept.
    void subtractKeptDark();
    void keepFullDark();
    void keepFocusDark();
    // The step after a readout: the kept dark of the frame's kind subtracted from it (a full frame
    // without a dark says so; the full one is drawn again).
    void subtractDarkFrom(const Frame& frame);
    void subtractFullDark();
    void subtractFocusDark();
    // The "Dark Subtract" box: every readout has the dark subtracted.
    void setSubtractDarks(bool on);

  private:
    void showDarks(bool focusKept);
    void message(const QString& text, int16_t status = 0) { outlet_.message(status, text); }
    void changed() { outlet_.changed(); }

    const ProgramState& state_;
    FrameState& frames_;
    InfoFigures& info_;
    ComponentOutlet& outlet_;
};

} // namespace ombrel::core
