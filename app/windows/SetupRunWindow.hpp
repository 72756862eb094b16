// The Setup Run window (form FocusMode): quantities, file suffixes and filter buttons per
// position, file options, the mouse-number increment, the save options and the dark library's
// Take Darks.
#pragma once

#include "app/windows/Form.hpp"

#include <array>
#include <optional>
#include <utility>

namespace ombrel::app {

// Take Darks' caption, on Setup Run's button and in the Setup menu: "Stop Darks" while darks are
// taken.
QString takeDarksCaption(bool underway);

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
    QPushButton* takeDarksButton = nullptr; // "Take Darks...", "Stop Darks" while they are taken
    QSpinBox* darksCountBox = nullptr;
    QCheckBox* repairHotPixelsBox = nullptr;

  private:
    void dressTakeDarks();
    bool dressedWithPictures_ = false;
    std::optional<std::pair<bool, bool>> takeDarksDressed_; // (under way, pictures)
};

} // namespace ombrel::app
