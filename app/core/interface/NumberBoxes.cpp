#include "app/core/interface/NumberBoxes.hpp"

namespace ombrel::core {

bool NumberBoxes::digitKeyAccepted(int keyCode) {
    if ((keyCode >= 48 && keyCode <= 57) || keyCode == 8) return true;
    outlet_.message(1, QStringLiteral("Only numbers are allowed for quantities"));
    return false;
}

bool NumberBoxes::fileNameKeyAccepted(int keyCode) {
    if ((keyCode >= 'a' && keyCode <= 'z') || (keyCode >= 'A' && keyCode <= 'Z') ||
        (keyCode >= '0' && keyCode <= '9') || keyCode == '_' || keyCode == '-' || keyCode == 8)
        return true;
    outlet_.message(1, QStringLiteral("Not a valid filename character"));
    return false;
}

void NumberBoxes::incrementUp() {
    NumericText& increment = state_.setupRun.countIncrement;
    // Counted in 64 bits: an increment typed at the top of the 32-bit range goes one beyond it
    // rather than wrapping round.
    increment.setNumber(int64_t{increment.int32()} + 1);
    outlet_.changed();
}

void NumberBoxes::incrementDown() {
    NumericText& increment = state_.setupRun.countIncrement;
    if (increment.int32() > 0) increment.setNumber(increment.int32() - 1);
    outlet_.changed();
}

// --- the numeric boxes that count with the mouse ---

void NumberBoxes::mousePress(MouseBox box, int button) {
    ProgramState& s = state_;
    NumericText* text = nullptr;
    bool mayEqual = false; // the value may come down to the increment itself
    if (box >= MouseBox::Quantity1 && box <= MouseBox::Quantity6) {
        const auto row = static_cast<size_t>(box) - static_cast<size_t>(MouseBox::Quantity1);
        text = &s.setupRun.quantities[row];
        mayEqual = box != MouseBox::Quantity1;
    } else if (box == MouseBox::StartNumber) {
        text = &s.setupRun.startNumber;
        mayEqual = true;
    } else if (box == MouseBox::FocusMoveStep) {
        text = &s.focusFrame.focusMoveStep;
    } else if (box == MouseBox::FocusSizeStep) {
        text = &s.focusFrame.focusSizeStep;
    } else if (box == MouseBox::StretchMin) {
        text = &s.stretch.stretchMin;
    } else if (box == MouseBox::StretchMax) {
        text = &s.stretch.stretchMax;
    } else if (box == MouseBox::WaitSeconds) {
        text = &s.setupRun.waitSeconds;
    }
    if (text == nullptr) return;
    // The first press on a box only selects it.
    if (s.iface.mouseBox != box) {
        s.iface.mouseBox = box;
        return;
    }
    s.iface.mouseBox = MouseBox::None;
    const int value = text->int16();
    const int increment = s.setupRun.countIncrement.int16();
    if (button == 1)
        text->setNumber(value + increment);
    else if (mayEqual ? value >= increment : value > increment)
        text->setNumber(value - increment);
    outlet_.changed();
}

} // namespace ombrel::core
