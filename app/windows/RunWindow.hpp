// The Run window (form FullFrame): the wait before taking, the exposure scales and sliders of both modes, the
// start and focus-display buttons, the stretch limits, the focus frame's size and position and
// the reticle buttons.
#pragma once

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

    // The click steps of the scale lists and the moves of the sliders.
    void fullFrameScaleChosen();
    void focusScaleChosen();

    QLineEdit* waittext = nullptr;
    QCheckBox* waitonce = nullptr;
    QCheckBox* waitalways = nullptr;
    QGroupBox* focusExposuresFrame = nullptr;     // "Focus Exposures"
    QGroupBox* fullFrameExposuresFrame = nullptr; // "Full Frame Exposures"
    QLineEdit* exptext = nullptr;
    QComboBox* fullFrameScaleList = nullptr;
    QScrollBar* fullFrameSliderBar = nullptr;
    QLineEdit* exptext2 = nullptr;
    QComboBox* focusScaleList = nullptr;
    QScrollBar* focusSliderBar = nullptr;
    QPushButton* startStopButton = nullptr;
    QPushButton* focusDisplayButton = nullptr;
    QGroupBox* Stretch = nullptr;
    QLineEdit* minstretch = nullptr;
    QLineEdit* maxstretch = nullptr;
    QCheckBox* ApplyStretch = nullptr;
    QCheckBox* Auto = nullptr;
    QCheckBox* zfocus = nullptr;
    QPushButton* AutoStretchFull = nullptr;
    QPushButton* Dimbutton = nullptr;
    QGroupBox* focusPlaceFrame = nullptr; // "Focus Size and Pos"
    QLineEdit* FocusXPos = nullptr;
    QLineEdit* FocusYPos = nullptr;
    QLineEdit* FocusXOffset = nullptr;
    QLineEdit* FocusXSize = nullptr;
    QLineEdit* focusYSize = nullptr;
    QLineEdit* focusXSizeOffset = nullptr;
    std::array<QPushButton*, 4> movement{};
    QPushButton* centerFocus = nullptr;
    QPushButton* defaultFocus = nullptr;
    QPushButton* upSize = nullptr;
    QPushButton* downSize = nullptr;
    QLineEdit* update = nullptr;
    QGroupBox* FocusFile = nullptr; // "Reticle "
    QPushButton* XhairsOn = nullptr;
    QPushButton* BBigger = nullptr;
    QPushButton* Bsmaller = nullptr;
    QPushButton* focusStar = nullptr; // opens the focus aid's window

  private:
    void dressRunButtons();
    void dressReticleButton();
    bool dressedWithPictures_ = false;
    bool shownReticle_ = true;
    QString shownCommand6_, shownHideframe_;
    void showScale(QComboBox* list, QScrollBar* slider, QLineEdit* text, bool blank);
};

} // namespace ombrel::app
