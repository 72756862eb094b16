/* librotor.so: the filter-wheel pulse driver. Every routine takes its 16-bit arguments in 32-bit
 * slots and uses only their low 16 bits. */
#ifndef OMBREL_ROTOR_H
#define OMBREL_ROTOR_H

#include <stdint.h>

#include "ombrel/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sends 100 pulses, one every 18,200 µs, whose width selects the wheel's position.
 * lptPort: 1..3 for LPT1..3 (data bit 0); comPort: 1..4 for COM1..4 (DTR, RTS and OUT2 of the
 * modem-control register), which wins over lptPort; neither: nothing is sent.
 * unit: busy-loop iterations per microsecond from the calibration.
 * position: 1..6, anything else sends nothing.
 * wheel: 1 = Homeyer (active-high pulses), anything else = CFW-8 (inverted line).
 * Returns after the whole train (about 1.8 s) with the line at its between-pulse level. */
OMBREL_API void Rotor(int32_t lptPort, int32_t comPort, int32_t unit, int32_t position,
                      int32_t wheel);

/* Busy-loop iterations per microsecond, measured over a count-down loop of 10,000,000
 * iterations; 0 when the millisecond clock did not tick, at most 3276. */
OMBREL_API void TimeTest(int16_t* result);

#ifdef __cplusplus
}
#endif

#endif
