#include "app/core/wheel/FilterWheel.hpp"

#include "app/core/camera/Libraries.hpp"

namespace ombrel::core {

namespace {

using RotorRoutine = void(int32_t lptPort, int32_t comPort, int32_t unit, int32_t position,
                          int32_t wheelType);

} // namespace

void FilterWheel::moveTo(int position) {
    ProgramState& s = state_;
    WheelState& c = s.wheel;
    // The filter's name goes on the Info window first, even when the wheel need not move.
    if (s.wheel.type == WheelType::Homeyer || s.wheel.type == WheelType::Cfw8)
        info_.showFilter(s.wheel.filterNames[filterNameIndex(s.wheel.type, position)]);
    // Nothing more to do when the wheel already stands at that position; a motorised wheel counts
    // as standing there only once it has been driven, since until then where it stands is not
    // known.
    const bool motorised = s.wheel.type == WheelType::Homeyer || s.wheel.type == WheelType::Cfw8;
    if (position == s.wheel.currentFilter && (s.wheel.driven || !motorised)) {
        c.wheelMoved = false;
        outlet_.changed();
        return;
    }
    // From here the program counts the wheel as at the new position, and the Message line says so.
    s.wheel.currentFilter = static_cast<int16_t>(position);
    outlet_.message(0, QStringLiteral("Switching to filter  ") + QString::number(position));
    // A motorised wheel gets its pulse train (about 1.8 s) on the camera thread, in turn with the
    // camera's calls; wheelMoved makes the wait before the next exposure give the wheel time to
    // settle.
    if (s.wheel.type == WheelType::Homeyer || s.wheel.type == WheelType::Cfw8) {
        if (auto* rotor =
                reinterpret_cast<RotorRoutine*>(camera_.routines().routine(kRotor, "Rotor"))) {
            const int32_t lpt = s.wheel.portLpt, com = s.wheel.portCom, unit = s.camera.delayUnit,
                          type = static_cast<int32_t>(s.wheel.type);
            camera_.runCamera("wheel move", [=] { rotor(lpt, com, unit, position, type); });
            s.wheel.driven = true;
        }
        c.wheelMoved = true;
    }
    // A manual wheel: the operator is asked to turn it, and the run goes on without waiting for OK
    // (its wait before the exposure gives the operator time).
    if (s.wheel.type == WheelType::Manual) {
        c.manualPrompt = QStringLiteral("Manually switch to the ") +
                         s.wheel.filterNames[filterNameIndex(s.wheel.type, position)] +
                         QStringLiteral(" filter and press OK");
        c.manualPromptShown = true;
    }
    outlet_.changed();
}

void FilterWheel::moveToDark() {
    const WheelType type = state_.wheel.type;
    if (type != WheelType::None) moveTo(darkPosition(type));
}

void FilterWheel::chooseFilter(int position) {
    moveTo(position);
    if (runPlan_.zeroOtherQuantities(static_cast<size_t>(position - 1))) outlet_.changed();
}

void FilterWheel::manualChangeDone() {
    state_.wheel.manualPromptShown = false;
    outlet_.changed();
}

void FilterWheel::forgetMove() {
    state_.wheel.wheelMoved = false;
}

} // namespace ombrel::core
