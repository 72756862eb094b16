// The exported routines of libcamlib1.so (SXL8): thin C wrappers with the export names.
#include "ombrel/camlib1.h"

#include "camlib/link.hpp"

using namespace ombrel;

// Calibrates with the double-precision count-down loop.
void Timetest(int16_t* result) { camlib::storeTimetest(result, portio::CalibrationLoop::CountDownDouble); }
