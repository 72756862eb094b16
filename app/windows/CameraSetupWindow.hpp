// The Camera Setup window (form Defaults): camera model, port, the fast interface's options, and
// whether the camera is the simulated one. It shows the core's choice and hands clicks in.
#pragma once

#include "app/windows/Form.hpp"

namespace ombrel::app {

class CameraSetupWindow : public Form {
  public:
    explicit CameraSetupWindow(Program& program);
    void refresh() override;

    QGroupBox* cameraFrame = nullptr;
    QRadioButton* sxl8Option = nullptr;
    QRadioButton* mx516Option = nullptr;
    QRadioButton* hx516Option = nullptr;
    QGroupBox* portFrame = nullptr;
    QRadioButton* port378Option = nullptr; // "378"
    QRadioButton* port278Option = nullptr; // "278"
    QRadioButton* port3bcOption = nullptr; // "3BC"
    QGroupBox* interfaceFrame = nullptr;
    QCheckBox* fastInterfaceBox = nullptr;
    QCheckBox* focusDelayBox = nullptr;
    QCheckBox* simulatorBox = nullptr;
    QPushButton* okButton = nullptr;

    // OK: the whole store saved, the window hidden.
    void okPressed();
};

} // namespace ombrel::app
