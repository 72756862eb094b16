// The exported routines of libcamlib3.so (MX516): thin C wrappers with the export names.
#include "ombrel/camlib3.h"

#include "camlib/link.hpp"

using namespace ombrel;

// Calibrates with the single-precision count-up loop.
void Timetest(int16_t* result) { camlib::storeTimetest(result, portio::CalibrationLoop::CountUpSingle); }
