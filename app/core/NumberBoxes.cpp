// The number boxes: the key filters of the digit and file-name boxes, and the boxes that count
// with the mouse.
#include "app/core/Core.hpp"

namespace ombrel::core {

bool Core::digitKeyAccepted(int keyCode) {
    if ((keyCode >= 48 && keyCode <= 57) || keyCode == 8) return true;
    message(QStringLiteral("Only numbers are allowed for quantities"), 1);
    return false;
}

bool Core::fileNameKeyAccepted(int keyCode) {
    if ((keyCode >= 'a' && keyCode <= 'z') || (keyCode >= 'A' && keyCode <= 'Z') ||
        (keyCode >= '0' && keyCode <= '9') || keyCode == '_' || keyCode == '-' || keyCode == 8)
        return true;
    message(QStringLiteral("Not a valid filename character"), 1);
    return false;
}

void Core::mouseIncrementUp() {
    NumericText& increment = state.setupRun.countIncrement;
    increment.setNumber(increment.int32() + 1);
    changed();
}

void Core::mouseIncrementDown() {
    NumericText& increment = state.setupRun.countIncrement;
    if (increment.int32() > 0) increment.setNumber(increment.int32() - 1);
    changed();
}

// --- the numeric boxes that count with the mouse ---

void Core::mouseNumberPress(MouseBox box, int button) {
    ProgramState& s = state;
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
        text = &s.run.focusMoveStep;
    } else if (box == MouseBox::FocusSizeStep) {
        text = &s.run.focusSizeStep;
    } else if (box == MouseBox::StretchMin) {
        text = &s.run.stretchMin;
    } else if (box == MouseBox::StretchMax) {
        text = &s.run.stretchMax;
    } else if (box == MouseBox::WaitSeconds) {
        text = &s.run.waitSeconds;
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
    changed();
}

} // namespace ombrel::core
