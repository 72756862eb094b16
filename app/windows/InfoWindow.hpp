// The Info window (form Stats): run figures in twenty fields and the Message line at its foot;
// borderless, black, dragged by its Message line.
#pragma once

#include "app/windows/Form.hpp"

#include <array>

namespace ombrel::app {

class InfoWindow : public Form {
  public:
    explicit InfoWindow(Program& program);

    void applyLayout(const core::InfoLayout& layout);
    void setBlackBackground();
    // The Message line: green for information, red for errors.
    void showMessage(int16_t status, const QString& text);

    QWidget* picInProg = nullptr;
    std::array<QLineEdit*, 20> Text1{};
    QLineEdit* Messages = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace ombrel::app
