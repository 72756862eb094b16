// The exported routines of libcamlib1.so (SXL8): thin C wrappers with the export names over the
// readout engine and this model's tables.
#include "ombrel/camlib1.h"

#include "camlib/clocking.hpp"
#include "camlib/link.hpp"
#include "camlib/readout.hpp"
#include "camlib/sxl8.hpp"

using namespace ombrel;
namespace model = camlib::sxl8;

// Calibrates with the double-precision count-down loop.
void Timetest(int16_t* result) {
    camlib::storeTimetest(result, portio::CalibrationLoop::CountDownDouble);
}

#include "camlib/exports_integration.inc"

#include "camlib/exports_normal.inc"
