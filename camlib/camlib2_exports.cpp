// The exported routines of libcamlib2.so (HX516): thin C wrappers with the export names over the
// readout engine and this model's tables.
#include "ombrel/camlib2.h"

#include "camlib/clocking.hpp"
#include "camlib/hx516.hpp"
#include "camlib/link.hpp"
#include "camlib/readout.hpp"

using namespace ombrel;
namespace model = camlib::hx516;

// Calibrates with the single-precision count-up loop.
void Timetest(int16_t* result) {
    camlib::storeTimetest(result, portio::CalibrationLoop::CountUpSingle);
}

#include "camlib/exports_integration.inc"

#include "camlib/exports_normal.inc"

#include "camlib/exports_fast.inc"
