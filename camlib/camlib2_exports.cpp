// The exported routines of libcamlib2.so (HX516): thin C wrappers with the export names.
#include "ombrel/camlib2.h"

#include "camlib/hx516.hpp"
#include "camlib/link.hpp"

using namespace ombrel;
namespace model = camlib::hx516;

// Calibrates with the single-precision count-up loop.
void Timetest(int16_t* result) {
    camlib::storeTimetest(result, portio::CalibrationLoop::CountUpSingle);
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

void fastWiper(int32_t port, int32_t a) {
    camlib::clockingRoutine(model::kFastWiper, port, a, 0);
}

void Vert(int32_t port, int32_t a, int32_t b) {
    camlib::clockingRoutine(model::kVert, port, a, b);
}

void fastVert(int32_t port, int32_t a, int32_t b) {
    camlib::clockingRoutine(model::kFastVert, port, a, b);
}

void Clearvert(int32_t port, int32_t a, int32_t b) {
    camlib::clockingRoutine(model::kClearvert, port, a, b);
}

void fastClearvert(int32_t port, int32_t a, int32_t b) {
    camlib::clockingRoutine(model::kFastClearvert, port, a, b);
}

void Reader(int32_t port, int32_t a, int32_t b) {
    camlib::clockingRoutine(model::kReader, port, a, b);
}

void fastReader(int32_t port, int32_t a, int32_t b) {
    camlib::clockingRoutine(model::kFastReader, port, a, b);
}

void Frameread(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t ints) {
    camlib::frameRoutine(model::kFrame, port, a, b, buffer, false, ints);
}

void Frameread2b2(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t ints) {
    camlib::frameRoutine(model::kFrame, port, a, b, buffer, true, ints);
}

void FastFrameread(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t ints) {
    camlib::frameRoutine(model::kFastFrame, port, a, b, buffer, false, ints);
}

void FastFrameread2b2(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t ints) {
    camlib::frameRoutine(model::kFastFrameBinned, port, a, b, buffer, true, ints);
}

void Lineread(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t x, int32_t y,
              int32_t ysize, int32_t xsize, int32_t ints) {
    camlib::focusRoutine(model::kFocus, port, a, b, buffer, x, y, ysize, xsize, false, ints);
}

void Lineread2b2(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t x, int32_t y,
                 int32_t ysize, int32_t xsize, int32_t ints) {
    camlib::focusRoutine(model::kFocus, port, a, b, buffer, x, y, ysize, xsize, true, ints);
}

void FastLineread(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t x, int32_t y,
                  int32_t ysize, int32_t xsize, int32_t ints) {
    camlib::focusRoutine(model::kFastFocus, port, a, b, buffer, x, y, ysize, xsize, false, ints);
}

void FastLineread2b2(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t x, int32_t y,
                     int32_t ysize, int32_t xsize, int32_t ints) {
    camlib::focusRoutine(model::kFastFocusBinned, port, a, b, buffer, x, y, ysize, xsize, true,
                         ints);
}
