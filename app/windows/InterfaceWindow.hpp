// The Interface Setup window (form Iface): the two ready-made arrangements, "3D Buttons" and the black
// background.
#pragma once

#include "app/windows/Form.hpp"

namespace ombrel::app {

class InterfaceWindow : public Form {
  public:
    explicit InterfaceWindow(Program& program);
    void refresh() override;

    QPushButton* AutoArrange = nullptr;
    QPushButton* DefaultArrange = nullptr;
    QPushButton* okButton = nullptr;
    QCheckBox* Buttons = nullptr;
    QCheckBox* Background = nullptr;

  private:
    void showBackgroundAsSet();
};

} // namespace ombrel::app
