/* libcamlib3.so: the MX516 camera. Every routine takes its 16-bit arguments in 32-bit slots
 * and uses only their low 16 bits. */
#ifndef OMBREL_CAMLIB3_H
#define OMBREL_CAMLIB3_H

#include <stdint.h>

#include "ombrel/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Busy-loop iterations per microsecond, measured over a loop of 10,000,000 iterations; 0 when
 * the millisecond clock did not tick, at most 3276. Later waits count at this rate. */
OMBREL_API void Timetest(int16_t *result);

#ifdef __cplusplus
}
#endif

#endif
