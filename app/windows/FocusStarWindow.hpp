// The focus aid's window (form FocusStar): HFD and FWHM of the focus star in large digits, its
// peak with a warning when it saturates, and the HFD of the last hundred frames as a graph with
// the best marked. Green on black like the Info window, for eyes used to the dark.
#pragma once

#include "app/windows/Form.hpp"

namespace ombrel::core {
struct StarWatch;
}

namespace ombrel::app {

// The painted part: digits, peak and graph, drawn from the core's record.
class StarPanel : public QWidget {
  public:
    StarPanel(QWidget* parent, const core::StarWatch& watch);
    // What the panel shows, in words (its accessible description).
    QString summary() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const core::StarWatch& watch_;
};

class FocusStarWindow : public Form {
  public:
    explicit FocusStarWindow(Program& program);
    void refresh() override;

    StarPanel* starPanel = nullptr;
    QPushButton* resetGraph = nullptr;
    QPushButton* measureFull = nullptr;
};

} // namespace ombrel::app
