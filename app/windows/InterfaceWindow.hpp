// The Interface Setup window (form Iface): the two ready-made arrangements, "3D Buttons"
// and the black background.
#pragma once

#include "app/windows/Form.hpp"

namespace ombrel::app {

class InterfaceWindow : public Form {
  public:
    explicit InterfaceWindow(Program& program);
    void refresh() override;

    QPushButton* autoArrangeButton = nullptr;
    QPushButton* defaultArrangeButton = nullptr;
    QPushButton* okButton = nullptr;
    QCheckBox* pictureButtonsBox = nullptr;
    QCheckBox* backgroundPictureBox = nullptr;

  private:
    void showBackgroundAsSet();
};

} // namespace ombrel::app
