// The Run window (form FullFrame): the wait before taking, the exposure scales and sliders of both
// modes, the start and focus-display buttons, the stretch limits, the focus frame's size and
// position and the reticle buttons.
#pragma once

#include "app/core/ProgramState.hpp"
#include "app/windows/Form.hpp"

#include <QComboBox>
#include <QScrollBar>

#include <array>

namespace ombrel::app {

class RunWindow : public Form {
  public:
    explicit RunWindow(Program& program);
    // Starts the scale lists and dresses the buttons with captions or pictures.
    void load() override;
    void refresh() override;

    QLineEdit* waitBox = nullptr;
    QCheckBox* waitOnceBox = nullptr;
    QCheckBox* waitAlwaysBox = nullptr;
    QGroupBox* focusExposuresFrame = nullptr;     // "Focus Exposures"
    QGroupBox* fullFrameExposuresFrame = nullptr; // "Full Frame Exposures"
    QLineEdit* fullFrameExposureText = nullptr;
    QComboBox* fullFrameScaleList = nullptr;
    QScrollBar* fullFrameSliderBar = nullptr;
    QLineEdit* focusExposureText = nullptr;
    QComboBox* focusScaleList = nullptr;
    QScrollBar* focusSliderBar = nullptr;
    QPushButton* startStopButton = nullptr;
    QPushButton* focusDisplayButton = nullptr;
    // Resume Run: enabled while an interrupted run can be continued.
    QPushButton* resumeRunButton = nullptr;
    QGroupBox* stretchFrame = nullptr;
    QLineEdit* stretchMinBox = nullptr;
    QLineEdit* stretchMaxBox = nullptr;
    QCheckBox* applyStretchBox = nullptr;
    QCheckBox* autoStretchBox = nullptr;
    QCheckBox* limitsAs16BitBox = nullptr;
    QPushButton* autoStretchNowButton = nullptr;
    QPushButton* extremeStretchButton = nullptr;
    QGroupBox* focusPlaceFrame = nullptr; // "Focus Size and Pos"
    QLineEdit* focusXBox = nullptr;
    QLineEdit* focusYBox = nullptr;
    QLineEdit* focusMoveStepBox = nullptr;
    QLineEdit* focusWidthBox = nullptr;
    QLineEdit* focusHeightBox = nullptr;
    QLineEdit* focusSizeStepBox = nullptr;
    std::array<QPushButton*, 4> moveButtons{};
    QPushButton* centreFocusButton = nullptr;
    QPushButton* defaultFocusButton = nullptr;
    QPushButton* enlargeFocusButton = nullptr;
    QPushButton* shrinkFocusButton = nullptr;
    QLineEdit* heartbeatBox = nullptr;
    QGroupBox* reticleFrame = nullptr; // "Reticle "
    QPushButton* reticleButton = nullptr;
    QPushButton* enlargeReticleButton = nullptr;
    QPushButton* shrinkReticleButton = nullptr;
    QPushButton* focusAidButton = nullptr; // opens the focus aid's window

  private:
    void dressRunButtons();
    void dressReticleButton();
    bool dressedWithPictures_ = false;
    bool shownReticle_ = true;
    core::StartStopLabel shownStartStop_ = core::StartStopLabel::StartFocus;
    core::FocusDisplayLabel shownFocusDisplay_ = core::FocusDisplayLabel::FocusOff;
    void showScale(QComboBox* list, QScrollBar* slider, QLineEdit* text, bool blank);
    void showScaleChosen(QComboBox* list, QScrollBar* slider, QLineEdit* text);
};

} // namespace ombrel::app
