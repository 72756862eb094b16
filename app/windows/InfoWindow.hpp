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
    void refresh() override;
    // A read that takes longer than a second: a bar across the top strip, its length the time
    // so far against the last download time (the whole strip when that is unknown or passed).
    void showReadProgress(double seconds, double expectedSeconds);

    QWidget* readoutStrip = nullptr;
    QWidget* progress = nullptr; // the bar inside readoutStrip
    std::array<QLineEdit*, 20> fields{};
    QLineEdit* messageLine = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace ombrel::app
