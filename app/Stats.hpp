// The Info window: run figures in twenty fields and the Message line at its foot; borderless,
// black, dragged by its Message line.
#pragma once

#include "app/Form.hpp"

#include <QRectF>

#include <array>

namespace ombrel::app {

// Where layoutInfoWindow puts everything, in twips.
struct InfoLayout {
    double width = 0;
    double height = 0;
    QRectF picInProg;
    std::array<QRectF, 20> fields{};
    QRectF Messages;
};

// Groups of fields side by side, a new row when a group would reach the window's width; every
// group on a row of its own when binned (the narrow window).
InfoLayout computeInfoLayout(double widthTwips, bool binned);

class Stats : public Form {
  public:
    explicit Stats(Program& program);

    void applyLayout(const InfoLayout& layout);
    void setBlackBackground();

    QWidget* picInProg = nullptr;
    std::array<QLineEdit*, 20> Text1{};
    QLineEdit* Messages = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace ombrel::app
