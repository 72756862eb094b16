// The About window.
#pragma once

#include "app/windows/Form.hpp"

namespace ombrel::app {

class AboutWindow : public Form {
  public:
    explicit AboutWindow(Program& program);
    QPushButton* cmdOK = nullptr;
};

} // namespace ombrel::app
