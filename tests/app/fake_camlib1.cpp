// A stand-in for libcamlib1.so with a known calibration result, or without Timetest at all.
#include "ombrel/export.h"

#include <cstdint>

#ifndef FAKE_NO_TIMETEST
extern "C" OMBREL_API void Timetest(int16_t* result) {
    *result = FAKE_TIMETEST;
}
#else
extern "C" OMBREL_API void Frameread() {}
#endif
