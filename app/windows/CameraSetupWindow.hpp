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
    QRadioButton* SXL8 = nullptr;
    QRadioButton* MX516 = nullptr;
    QRadioButton* HX516 = nullptr;
    QGroupBox* portFrame = nullptr;
    QRadioButton* Option1 = nullptr; // "378"
    QRadioButton* Option2 = nullptr; // "278"
    QRadioButton* Option3 = nullptr; // "3BC"
    QGroupBox* FPPI = nullptr;
    QCheckBox* HXFast = nullptr;
    QCheckBox* focdelay = nullptr;
    QCheckBox* Simulator = nullptr;
    QPushButton* Command1 = nullptr;

    // OK: the whole store saved, the window hidden.
    void okPressed();
};

} // namespace ombrel::app
