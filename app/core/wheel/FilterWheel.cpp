#include "app/core/wheel/FilterWheel.hpp"

#include "app/core/camera/Libraries.hpp"

namespace ombrel::core {

namespace {

using RotorRoutine = void(int32_t lptPort, int32_t comPort, int32_t unit, int32_t position,
                          int32_t wheelType);

} // namespace

void FilterWheel::moveTo(int position) {
    const ProgramState& s = state_;
    WheelState& c = wheel_;
    // The filter's name goes on the Info window first, even when the wheel need not move.
    if (wheel_.type == WheelType::Homeyer || wheel_.type == WheelType::Cfw8)
        info_.showFilter(wheel_.filterNames[filterNameIndex(wheel_.type, position)]);
    // Nothing more to do when the wheel already stands at that position; a motorised wheel counts
    // as standing there only once it has been driven, since until then where it stands is not
    // known.
    const bool motorised = wheel_.type == WheelType::Homeyer || wheel_.type == WheelType::Cfw8;
    if (position == wheel_.currentFilter && (wheel_.driven || !motorised)) {
        c.wheelMoved = false;
        outlet_.changed();
        return;
    }
    // From here the program counts the wheel as at the new position, and the Message line says so.
    wheel_.currentFilter = static_cast<int16_t>(position);
    outlet_.message(0, QStringLiteral("Switching to filter  ") + QString::number(position));
    // A motorised wheel gets its pulse train (about 1.8 s) on the camera thread, in turn with the
    // camera's calls; wheelMoved makes the wait before the next exposure give the wheel time to
    // settle.
    if (wheel_.type == WheelType::Homeyer || wheel_.type == WheelType::Cfw8) {
        if (auto* rotor =
                reinterpret_cast<RotorRoutine*>(camera_.routines().routine(kRotor, "Rotor"))) {
            const int32_t lpt = wheel_.portLpt, com = wheel_.portCom, unit = s.camera.delayUnit,
                          type = static_cast<int32_t>(wheel_.type);
            camera_.runCamera("wheel move", [=] { rotor(lpt, com, unit, position, type); });
            wheel_.driven = true;
        }
        c.wheelMoved = true;
    }
    // A manual wheel: the operator is asked to turn it, and the run goes on without waiting for OK
    // (its wait before the exposure gives the operator time).
    if (wheel_.type == WheelType::Manual) {
        c.manualPrompt = QStringLiteral("Manually switch to the ") +
                         wheel_.filterNames[filterNameIndex(wheel_.type, position)] +
                         QStringLiteral(" filter and press OK");
        c.manualPromptShown = true;
    }
    outlet_.changed();
}

void FilterWheel::moveToDark() {
    const WheelType type = wheel_.type;
    if (type != WheelType::None) moveTo(darkPosition(type));
}

void FilterWheel::chooseFilter(int position) {
    moveTo(position);
    if (runPlan_.zeroOtherQuantities(static_cast<size_t>(position - 1))) outlet_.changed();
}

void FilterWheel::manualChangeDone() {
    wheel_.manualPromptShown = false;
    outlet_.changed();
}

void FilterWheel::forgetMove() {
    wheel_.wheelMoved = false;
}

} // namespace ombrel::core
