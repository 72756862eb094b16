// The black background behind the program's windows: maximised, borderless, takes no input.
#pragma once

#include "app/Form.hpp"

namespace ombrel::app {

class BG : public Form {
  public:
    explicit BG(Program& program);
};

} // namespace ombrel::app
