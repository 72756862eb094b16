// The Image Histogram window (form Histogram): the histogram of the shown frame, and the black
// and white points the operator sets for a stretch.
#pragma once

#include "app/windows/Form.hpp"

#include <QScrollBar>

namespace ombrel::app {

// The drawing area: the histogram's own coordinates (x 0 to 320, y 0 to 1100) over the widget.
class HistogramPicture : public QWidget {
  public:
    HistogramPicture(Program& program, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Program& p;
};

class HistogramWindow : public Form {
  public:
    explicit HistogramWindow(Program& program);
    void refresh() override;

    HistogramPicture* Histopic = nullptr;
    QScrollBar* blackLevelBar = nullptr;
    QScrollBar* whiteLevelBar = nullptr;
    QLineEdit* blackLevelBox = nullptr;
    QLineEdit* whiteLevelBox = nullptr;
    QPushButton* okButton = nullptr; // "Ok"
    QPushButton* autoButton = nullptr;
    QPushButton* cancelButton = nullptr; // "Cancel"

  protected:
    void hideEvent(QHideEvent* event) override;
};

} // namespace ombrel::app
