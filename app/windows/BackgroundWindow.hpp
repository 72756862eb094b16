// The black background behind the program's windows: maximised, borderless, takes no input.
#pragma once

#include "app/windows/Form.hpp"

namespace ombrel::app {

class BackgroundWindow : public Form {
  public:
    explicit BackgroundWindow(Program& program);

    // Natively on Wayland it stays hidden: the desktop keeps no window below the others on a
    // program's word, and the black window would cover the program's own.
    void setVisible(bool visible) override;
};

} // namespace ombrel::app
