// The Directory Setup window: the open and save directories.
#pragma once

#include "app/Form.hpp"

namespace ombrel::app {

class dirSetup : public Form {
  public:
    explicit dirSetup(Program& program);
};

} // namespace ombrel::app
