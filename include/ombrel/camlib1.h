/* libcamlib1.so: the SXL8 camera. Every routine takes its 16-bit arguments in 32-bit slots
 * and uses only their low 16 bits. */
#ifndef OMBREL_CAMLIB1_H
#define OMBREL_CAMLIB1_H

#include <stdint.h>

#include "ombrel/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Busy-loop iterations per microsecond, measured over a loop of 10,000,000 iterations; 0 when
 * the millisecond clock did not tick, at most 3276. Later waits count at this rate. */
OMBREL_API void Timetest(int16_t *result);

/* In all routines below, port is the port base (0x378, 0x278 or 0x3bc) and a and b are busy-loop
 * counts (the caller passes 2 and 10 times the Timetest result). */

/* Starts (Integrater) and ends (Endintegrate) the integration of an exposure. */
OMBREL_API void Integrater(int32_t port);
OMBREL_API void Endintegrate(int32_t port);
/* Wipes the sensor before an exposure. */
OMBREL_API void Wiper(int32_t port, int32_t a);
/* One vertical shift. */
OMBREL_API void Vert(int32_t port, int32_t a, int32_t b);
/* Clears the sensor at the start of an exposure. */
OMBREL_API void Clearvert(int32_t port, int32_t a, int32_t b);
/* Readies the sensor for the readout once the exposure has ended. */
OMBREL_API void Reader(int32_t port, int32_t a, int32_t b);

/* Full-frame readouts into buffer, row after row: 512 x 512 values, or 256 x 256 2 x 2
 * sums for the 2b2 routines (16-bit, wrapping). ints = 1 (low 8 bits) runs the readout with
 * interrupts masked; b is not used. */
OMBREL_API void Frameread(int32_t port, int32_t a, int32_t b, uint16_t *buffer, int32_t ints);
OMBREL_API void Frameread2b2(int32_t port, int32_t a, int32_t b, uint16_t *buffer, int32_t ints);

/* Focus-frame readouts of the window at column x, row y of xsize x ysize pixels (the 2b2
 * routines double all four first and store 2 x 2 sums): the window's pixels that lie on the
 * sensor, packed, at most xsize x ysize values. ints = 1 (low 16 bits) masks interrupts; b is
 * not used. */
OMBREL_API void Lineread(int32_t port, int32_t a, int32_t b, uint16_t *buffer, int32_t x,
                         int32_t y, int32_t ysize, int32_t xsize, int32_t ints);
OMBREL_API void Lineread2b2(int32_t port, int32_t a, int32_t b, uint16_t *buffer, int32_t x,
                            int32_t y, int32_t ysize, int32_t xsize, int32_t ints);

#ifdef __cplusplus
}
#endif

#endif
