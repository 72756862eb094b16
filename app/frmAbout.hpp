// The About window.
#pragma once

#include "app/Form.hpp"

namespace ombrel::app {

class frmAbout : public Form {
  public:
    explicit frmAbout(Program& program);
    QPushButton* cmdOK = nullptr;
};

} // namespace ombrel::app
