// The Fits Header Information window (form FITS_Header): the eleven header rows saved with
// every image, keyword, value and comment.
#pragma once

#include "app/windows/Form.hpp"

#include <array>

namespace ombrel::app {

class FitsHeaderWindow : public Form {
  public:
    explicit FitsHeaderWindow(Program& program);
    // The date, the time, the exposure and the camera brought up to date.
    void load() override;
    void refresh() override;

    std::array<QLineEdit*, 11> keywordBoxes{}; // keywords (locked)
    std::array<QLineEdit*, 11> valueBoxes{}; // values
    std::array<QLineEdit*, 11> commentBoxes{}; // comments
    QPushButton* okButton = nullptr;    // "OK"
};

} // namespace ombrel::app
