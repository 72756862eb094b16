// The prompt for a manual filter change.
#pragma once

#include "app/Form.hpp"

namespace ombrel::app {

class manualWait : public Form {
  public:
    explicit manualWait(Program& program);
    QLineEdit* Text1 = nullptr;
    QPushButton* OKButton = nullptr;
};

} // namespace ombrel::app
