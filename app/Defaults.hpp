// The Camera Setup window: camera model, port, the fast interface's options, and whether the
// camera is the simulated one.
#pragma once

#include "app/Form.hpp"

namespace ombrel::app {

class Defaults : public Form {
  public:
    explicit Defaults(Program& program);
    void load() override;

    // The model click steps, also the selection steps of dimArrays and "Bin 2x2".
    void SXL8_Click();
    void HX516_Click();
    void MX516_Click();
    void Command1_Click();
    // Load steps 1 and 2: the port option of CameraPort, then CameraPort from the selected
    // option (a port that is none of the three becomes 888).
    void correctPort();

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

  protected:
    // The close box hides: the window's boxes hold settings for the whole run.
    void closeEvent(QCloseEvent* event) override;

  private:
    void selectModel(QRadioButton* option, int cameraType);
    void selectPort(int base);
};

} // namespace ombrel::app
