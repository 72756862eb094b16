/*
 * Filters the keys typed into number and file-name boxes, and counts numbers up or down by a
 * shared increment. The state is read-only here apart from the mouse selection: each new value is
 * worked out on a copy and handed as text to the run plan, the focus frame or the contrast, which
 * own the boxes. The outlet is then told of the change. Counting with the mouse takes two presses
 * on the same box, with the selected box remembered between them.
 */
#include "app/core/interface/NumberBoxes.hpp"

#include <functional>

namespace ombrel::core {

bool NumberBoxes::digitKeyAccepted(int keyCode) {
    // 48 to 57 are the character codes of 0 to 9, and 8 is backspace, without which a typed digit
    // could not be taken back.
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
    NumericText increment = state_.setupRun.countIncrement;
    // Counted in 64 bits: an increment typed at the top of the 32-bit range goes one beyond it
    // rather than wrapping round.
    increment.setNumber(int64_t{increment.int32()} + 1);
    runPlan_.setCountIncrement(increment.text());
    outlet_.changed();
}

void NumberBoxes::incrementDown() {
    NumericText increment = state_.setupRun.countIncrement;
    // At 0 the increment stays put, so it cannot be counted below zero; the windows are told
    // either way.
    if (increment.int32() > 0) {
        increment.setNumber(increment.int32() - 1);
        runPlan_.setCountIncrement(increment.text());
    }
    outlet_.changed();
}

// --- the numeric boxes that count with the mouse ---

void NumberBoxes::mousePress(MouseBox box, int button) {
    const ProgramState& s = state_;
    // The box's text as it stands, and its owner's step that takes a new one.
    const NumericText* text = nullptr;
    std::function<void(const QString&)> write;
    bool mayEqual = false; // the value may come down to the increment itself
    if (box >= MouseBox::Quantity1 && box <= MouseBox::Quantity6) {
        // The row is the box's distance from Quantity1, so the six quantity boxes must stay
        // consecutive in MouseBox and in the order of the quantities.
        const auto row = static_cast<size_t>(box) - static_cast<size_t>(MouseBox::Quantity1);
        text = &s.setupRun.quantities[row];
        write = [this, row](const QString& v) { runPlan_.setQuantity(row, v); };
        // With a value of 5 and an increment of 5, a box that may equal the increment goes down to
        // 0, while the others stay at 5. The first quantity therefore cannot be counted down to 0.
        mayEqual = box != MouseBox::Quantity1;
    } else if (box == MouseBox::StartNumber) {
        text = &s.setupRun.startNumber;
        write = [this](const QString& v) { runPlan_.setStartNumber(v); };
        mayEqual = true;
    } else if (box == MouseBox::FocusMoveStep) {
        text = &s.focusFrame.focusMoveStep;
        write = [this](const QString& v) { focusFrame_.setMoveStep(v); };
    } else if (box == MouseBox::FocusSizeStep) {
        text = &s.focusFrame.focusSizeStep;
        write = [this](const QString& v) { focusFrame_.setSizeStep(v); };
    } else if (box == MouseBox::StretchMin) {
        text = &s.stretch.stretchMin;
        write = [this](const QString& v) { contrast_.setStretchMin(v); };
    } else if (box == MouseBox::StretchMax) {
        text = &s.stretch.stretchMax;
        write = [this](const QString& v) { contrast_.setStretchMax(v); };
    } else if (box == MouseBox::WaitSeconds) {
        text = &s.setupRun.waitSeconds;
        write = [this](const QString& v) { runPlan_.setWaitSeconds(v); };
    }
    // A box with no branch above is ignored, and the selection stays as it was.
    if (text == nullptr) return;
    // The first press on a box only selects it.
    if (iface_.mouseBox != box) {
        iface_.mouseBox = box;
        return;
    }
    // Counting gives up the selection, so the next count needs a selecting press again, even when
    // the value was already at its stop.
    iface_.mouseBox = MouseBox::None;
    NumericText counted = *text;
    // Both numbers are held as int, so 32767 + 1 gives 32768 instead of wrapping in 16 bits.
    const int value = counted.int16();
    const int increment = s.setupRun.countIncrement.int16();
    if (button == 1) {
        counted.setNumber(value + increment);
        write(counted.text());
    } else if (mayEqual ? value >= increment : value > increment) {
        counted.setNumber(value - increment);
        write(counted.text());
    }
    outlet_.changed();
}

} // namespace ombrel::core
