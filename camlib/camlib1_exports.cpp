// The exported routines of libcamlib1.so (SXL8): thin C wrappers with the export names.
#include "ombrel/camlib1.h"

#include "camlib/link.hpp"
#include "camlib/sxl8.hpp"

using namespace ombrel;
namespace model = camlib::sxl8;

// Calibrates with the double-precision count-down loop.
void Timetest(int16_t* result) {
    camlib::storeTimetest(result, portio::CalibrationLoop::CountDownDouble);
}

void Integrater(int32_t port) {
    camlib::clockingRoutine(model::kIntegrater, port, 0, 0);
}

void Endintegrate(int32_t port) {
    camlib::clockingRoutine(model::kEndintegrate, port, 0, 0);
}

void Wiper(int32_t port, int32_t a) {
    camlib::clockingRoutine(model::kWiper, port, a, 0);
}

void Vert(int32_t port, int32_t a, int32_t b) {
    camlib::clockingRoutine(model::kVert, port, a, b);
}

void Clearvert(int32_t port, int32_t a, int32_t b) {
    camlib::clockingRoutine(model::kClearvert, port, a, b);
}

void Reader(int32_t port, int32_t a, int32_t b) {
    camlib::clockingRoutine(model::kReader, port, a, b);
}

void Frameread(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t ints) {
    camlib::frameRoutine(model::kFrame, port, a, b, buffer, false, ints);
}

void Frameread2b2(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t ints) {
    camlib::frameRoutine(model::kFrame, port, a, b, buffer, true, ints);
}

void Lineread(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t x, int32_t y,
              int32_t ysize, int32_t xsize, int32_t ints) {
    camlib::focusRoutine(model::kFocus, port, a, b, buffer, x, y, ysize, xsize, false, ints);
}

void Lineread2b2(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t x, int32_t y,
                 int32_t ysize, int32_t xsize, int32_t ints) {
    camlib::focusRoutine(model::kFocus, port, a, b, buffer, x, y, ysize, xsize, true, ints);
}
