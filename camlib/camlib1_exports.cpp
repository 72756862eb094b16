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
    portio::RoutineScope scope;
    camlib::runCommand(model::kIntegrater, port, 0, 0);
}

void Endintegrate(int32_t port) {
    portio::RoutineScope scope;
    camlib::runCommand(model::kEndintegrate, port, 0, 0);
}

void Wiper(int32_t port, int32_t a) {
    portio::RoutineScope scope;
    camlib::runCommand(model::kWiper, port, a, 0);
}

void Vert(int32_t port, int32_t a, int32_t b) {
    portio::RoutineScope scope;
    camlib::runCommand(model::kVert, port, a, b);
}

void Clearvert(int32_t port, int32_t a, int32_t b) {
    portio::RoutineScope scope;
    camlib::runCommand(model::kClearvert, port, a, b);
}

void Reader(int32_t port, int32_t a, int32_t b) {
    portio::RoutineScope scope;
    camlib::runCommand(model::kReader, port, a, b);
}

void Frameread(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t ints) {
    portio::RoutineScope scope;
    camlib::InterruptMask mask(camlib::fullFrameMasksInterrupts(ints));
    camlib::readFrame(model::kFrame, port, a, b, buffer, false, mask);
}

void Frameread2b2(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t ints) {
    portio::RoutineScope scope;
    camlib::InterruptMask mask(camlib::fullFrameMasksInterrupts(ints));
    camlib::readFrame(model::kFrame, port, a, b, buffer, true, mask);
}

void Lineread(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t x, int32_t y,
              int32_t ysize, int32_t xsize, int32_t ints) {
    portio::RoutineScope scope;
    camlib::InterruptMask mask(camlib::focusMasksInterrupts(ints));
    camlib::readFocus(model::kFocus, port, a, b, buffer, x, y, ysize, xsize, false, mask);
}

void Lineread2b2(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t x, int32_t y,
                 int32_t ysize, int32_t xsize, int32_t ints) {
    portio::RoutineScope scope;
    camlib::InterruptMask mask(camlib::focusMasksInterrupts(ints));
    camlib::readFocus(model::kFocus, port, a, b, buffer, x, y, ysize, xsize, true, mask);
}
