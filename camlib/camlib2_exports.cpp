// The exported routines of libcamlib2.so (HX516): thin C wrappers with the export names.
#include "ombrel/camlib2.h"

#include "camlib/link.hpp"

using namespace ombrel;

// Calibrates with the single-precision count-up loop.
void Timetest(int16_t* result) { camlib::storeTimetest(result, portio::CalibrationLoop::CountUpSingle); }
