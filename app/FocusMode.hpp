// The Setup Run window: quantities, file suffixes and filter buttons per position, file options,
// the mouse-number increment and the save options.
#pragma once

#include "app/Form.hpp"

#include <array>

namespace ombrel::app {

class FocusMode : public Form {
  public:
    explicit FocusMode(Program& program);
    void load() override;

    // Click steps the rest of the program runs.
    void Bin2x2_Click();

    std::array<QLineEdit*, 6> Qty{};
    std::array<QLineEdit*, 6> prefix{};
    std::array<QPushButton*, 6> filter{}; // filter1 .. filter6
    QCheckBox* ZOF = nullptr;
    QCheckBox* Cycle = nullptr;
    QCheckBox* periodicDarks = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* SetupDirs = nullptr;
    QLineEdit* fileprefix = nullptr;
    QLineEdit* fromfile = nullptr;
    QLineEdit* totalcount = nullptr;
    QPushButton* ResetRun = nullptr;
    QLineEdit* countIncrement = nullptr;
    QPushButton* countup = nullptr;
    QPushButton* countback = nullptr;
    QCheckBox* savethem = nullptr;
    QCheckBox* Bin2x2 = nullptr;
    QCheckBox* Continuous = nullptr;
    QCheckBox* Interrupts = nullptr;
    QCheckBox* focusdark = nullptr;
    QCheckBox* saveProcessed = nullptr;
    QPushButton* QuickSave = nullptr;

  private:
    void message(const QString& text, int16_t status = 0);
};

// Green text on black, the look of the program's text boxes.
void greenOnBlack(QWidget* box);

} // namespace ombrel::app
