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

    std::array<QLineEdit*, 6> quantityBoxes{};
    std::array<QLineEdit*, 6> suffixBoxes{};
    std::array<QPushButton*, 6> filterButtons{}; // filter1 .. filter6
    QCheckBox* zeroOtherFiltersBox = nullptr;
    QCheckBox* interlacedBox = nullptr;
    QCheckBox* periodicDarksBox = nullptr;
    QPushButton* keepAsDarkButton = nullptr;   // "Keep As Dark"
    QPushButton* subtractDarkButton = nullptr; // "Subtract Dark"
    QPushButton* directoriesButton = nullptr;
    QLineEdit* filePrefixBox = nullptr;
    QLineEdit* startNumberBox = nullptr;
    QLineEdit* totalCountBox = nullptr;
    QPushButton* resetRunButton = nullptr;
    QLineEdit* countIncrementBox = nullptr;
    QPushButton* countUpButton = nullptr;
    QPushButton* countDownButton = nullptr;
    QCheckBox* saveImagesBox = nullptr;
    QCheckBox* bin2x2Box = nullptr;
    QCheckBox* repeatRunBox = nullptr;
    QCheckBox* interruptsOffBox = nullptr;
    QCheckBox* subtractDarksBox = nullptr;
    QCheckBox* saveProcessedBox = nullptr;
    QPushButton* saveThisButton = nullptr;

  private:
    bool dressedWithPictures_ = false;
};

} // namespace ombrel::app
