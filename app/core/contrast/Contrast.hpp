// Contrast: the histogram of the shown frame, the stretch between a black and a white point
// (automatic, the Run window's Min and Max, or the histogram window's levels), Auto and ZF, the
// negative and Undo. It owns the contrast and histogram parts of the state and the stretch
// values of the Run window; it asks the rest of the program for what it does not own through
// ComponentOutlet.
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/ProgramState.hpp"
#include "app/core/camera/Libraries.hpp"
#include "app/core/frames/FrameDisplay.hpp"
#include "app/core/settings/SettingsTable.hpp"

#include <QString>

namespace ombrel::core {

class Contrast {
  public:
    // The Settings store keys of this component's part of the state.
    static std::vector<SettingKey> settingKeys();

    Contrast(ProgramState& state, Libraries& libraries, FrameDisplay& display,
             ComponentOutlet& outlet)
        : state_(state), contrast_(state.contrast), histogram_(state.histogram),
          stretch_(state.stretch), libraries_(libraries), display_(display), outlet_(outlet) {}

    // The limits (automatic, the Min and Max boxes, or the histogram's levels), the stretch of
    // the shown buffer when one is due, the histogram hidden, the main window to the front and
    // the frame shown again. After a readout the windows stay as they are: an open histogram
    // stays open (and in front) and shows every new frame's counts.
    void stretchAndShow(bool afterReadout = false);
    // The histogram pass over the shown buffer (every fifth run), and its markers.
    void countHistogram();
    void drawMarkers();
    void restoreUndo();
    // The Auto and ZF boxes of the Run window (ZF runs with Auto; Auto off takes ZF off).
    void setAutoStretch(bool on);
    // "Apply" and the Min and Max boxes as typed.
    void setApplyStretch(bool on) { stretch_.applyStretch = on; }
    void setStretchMin(const QString& text) { stretch_.stretchMin = text; }
    void setStretchMax(const QString& text) { stretch_.stretchMax = text; }
    void setLimitsAs16Bit(bool on);
    // The Min and Max boxes: the text before a key is remembered, the value after it checked.
    void stretchMinKeyDown();
    void stretchMaxKeyDown();
    void stretchMinKeyUp();
    void stretchMaxKeyUp();
    void setExtremeLimits();
    void autoStretchNow();
    // Contrast > LinearStretch: true when the histogram window may open (its pass then ran).
    bool openLinearStretch();
    void histogramOk();
    void histogramAuto();
    void histogramCancel();
    // The scroll bars and the level boxes of the histogram window.
    void setBlackLevel(int level);
    void setWhiteLevel(int level);
    void blackLevelEdited(const QString& text);
    void whiteLevelEdited(const QString& text);
    void invertImage();
    void undoToFrameAsRead();

  private:
    void stretchLimitsShown(int low, int high);
    void message(const QString& text, int16_t status = 0) { outlet_.message(status, text); }
    void changed() { outlet_.changed(); }

    const ProgramState& state_;
    ContrastState& contrast_;
    HistogramValues& histogram_;
    StretchValues& stretch_;
    Libraries& libraries_;
    FrameDisplay& display_;
    ComponentOutlet& outlet_;
};

} // namespace ombrel::core
