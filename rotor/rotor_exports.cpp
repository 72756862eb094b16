// The exported routines of librotor.so: thin C wrappers with the export names.
#include "ombrel/rotor.h"

#include "portio/portio.hpp"
#include "rotor/pulse_train.hpp"

using namespace ombrel;

void Rotor(int32_t lptPort, int32_t comPort, int32_t unit, int32_t position, int32_t wheel) {
    portio::RoutineScope scope;
    const std::optional<rotor::Line> line =
        rotor::chooseLine(static_cast<int16_t>(lptPort), static_cast<int16_t>(comPort));
    // Leaving here, or below for a position without a width, happens before any port write.
    if (!line) return;
    const rotor::Wheel kind = rotor::wheelFrom(static_cast<int16_t>(wheel));
    const std::optional<int32_t> width = rotor::pulseWidthUs(kind, static_cast<int16_t>(position));
    if (!width) return;
    // Only the low 16 bits count, as for the other arguments: 65537 becomes 1.
    const auto unit16 = static_cast<int16_t>(unit);
    // Homeyer position 1 with unit 100 gives 550 x 100 = 55,000 pulse counts and 1,765,000 for the
    // rest.
    rotor::sendPulseTrain(*line, kind, rotor::periodCounts(*width, unit16),
                          rotor::countingRate(unit16, portio::delayRate()),
                          rotor::defaultProtection());
}

void TimeTest(int16_t* result) {
    portio::RoutineScope scope;
    // The calibration runs even when the caller passes no place for its result.
    const int16_t rate = portio::calibrate(portio::CalibrationLoop::CountDownDouble);
    if (result != nullptr) *result = rate;
}
