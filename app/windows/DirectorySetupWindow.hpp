// The Directory Setup window: the open and save directories.
#pragma once

#include "app/windows/Form.hpp"

namespace ombrel::app {

class DirectorySetupWindow : public Form {
  public:
    explicit DirectorySetupWindow(Program& program);
};

} // namespace ombrel::app
