// The Interface Setup window: the two ready-made arrangements, "3D Buttons" and the black
// background.
#pragma once

#include "app/Form.hpp"

namespace ombrel::app {

class Iface : public Form {
  public:
    explicit Iface(Program& program);

    QPushButton* AutoArrange = nullptr;
    QPushButton* DefaultArrange = nullptr;
    QPushButton* Command1 = nullptr;
    QCheckBox* Buttons = nullptr;
    QCheckBox* Background = nullptr;

  private:
    void Buttons_Click();
    void Background_Click();
};

} // namespace ombrel::app
