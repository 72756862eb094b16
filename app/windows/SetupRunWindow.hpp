// The Setup Run window (form FocusMode): quantities, file suffixes and filter buttons per
// position, file options, the mouse-number increment and the save options.
#pragma once

#include "app/windows/Form.hpp"

#include <array>

namespace ombrel::app {

class SetupRunWindow : public Form {
  public:
    explicit SetupRunWindow(Program& program);
    // Dresses the buttons with captions or pictures ("3D Buttons").
    void load() override;
    void refresh() override;

    std::array<QLineEdit*, 6> Qty{};
    std::array<QLineEdit*, 6> prefix{};
    std::array<QPushButton*, 6> filter{}; // filter1 .. filter6
    QCheckBox* ZOF = nullptr;
    QCheckBox* Cycle = nullptr;
    QCheckBox* periodicDarks = nullptr;
    QPushButton* keepAsDarkButton = nullptr;   // "Keep As Dark"
    QPushButton* subtractDarkButton = nullptr; // "Subtract Dark"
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
    bool dressedWithPictures_ = false;
};

} // namespace ombrel::app
