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

void Core::mouseNumberPress(int box, int button) {
    ProgramState& s = state;
    NumericText* text = nullptr;
    bool mayEqual = false; // the value may come down to the increment itself
    if (box >= 1 && box <= 6) {
        text = &s.setupRun.quantities[static_cast<size_t>(box - 1)];
        mayEqual = box != 1;
    } else if (box == 7) {
        text = &s.setupRun.startNumber;
        mayEqual = true;
    } else if (box == 8) {
        text = &s.run.focusMoveStep;
    } else if (box == 9) {
        text = &s.run.focusSizeStep;
    } else if (box == 10) {
        text = &s.run.stretchMin;
    } else if (box == 11) {
        text = &s.run.stretchMax;
    } else if (box == 12) {
        text = &s.run.waitSeconds;
    }
    if (text == nullptr) return;
    // The first press on a box only selects it.
    if (s.iface.mouseBox != box) {
        s.iface.mouseBox = static_cast<int16_t>(box);
        return;
    }
    s.iface.mouseBox = 0;
    const int value = text->int16();
    const int increment = s.setupRun.countIncrement.int16();
    if (button == 1)
        text->setNumber(value + increment);
    else if (mayEqual ? value >= increment : value > increment)
        text->setNumber(value - increment);
    changed();
}

} // namespace ombrel::core
