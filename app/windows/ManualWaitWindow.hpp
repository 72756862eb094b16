// The prompt for a manual filter change.
#pragma once

#include "app/windows/Form.hpp"

namespace ombrel::app {

class ManualWaitWindow : public Form {
  public:
    explicit ManualWaitWindow(Program& program);
    void refresh() override;
    QLineEdit* promptBox = nullptr;
    QPushButton* OKButton = nullptr;
};

} // namespace ombrel::app
