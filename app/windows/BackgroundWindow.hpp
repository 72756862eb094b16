// The black background behind the program's windows: maximised, borderless, takes no input.
#pragma once

#include "app/windows/Form.hpp"

namespace ombrel::app {

class BackgroundWindow : public Form {
  public:
    explicit BackgroundWindow(Program& program);
};

} // namespace ombrel::app
