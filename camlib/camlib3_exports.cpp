// The exported routines of libcamlib3.so (MX516): thin C wrappers with the export names.
#include "ombrel/camlib3.h"

#include "camlib/link.hpp"
#include "camlib/mx516.hpp"

using namespace ombrel;
namespace model = camlib::mx516;

// Calibrates with the single-precision count-up loop.
void Timetest(int16_t* result) {
    // No scope is opened here because storeTimetest opens its own; it also skips the store when
    // result is null.
    camlib::storeTimetest(result, portio::CalibrationLoop::CountUpSingle);
}

void Wiper(int32_t port, int32_t a) {
    portio::RoutineScope scope;
    // The table waits only on a, so b goes in as 0.
    camlib::runCommand(model::kWiper, port, a, 0);
}

void fastWiper(int32_t port, int32_t a) {
    portio::RoutineScope scope;
    camlib::runCommand(model::kFastWiper, port, a, 0);
}

void Vert(int32_t port, int32_t a, int32_t b) {
    portio::RoutineScope scope;
    camlib::runCommand(model::kVert, port, a, b);
}

void fastVert(int32_t port, int32_t a, int32_t b) {
    portio::RoutineScope scope;
    camlib::runCommand(model::kFastVert, port, a, b);
}

void Clearvert(int32_t port, int32_t a, int32_t b) {
    portio::RoutineScope scope;
    camlib::runCommand(model::kClearvert, port, a, b);
}

// The column clocks carry no waits, so a and b pace only the 10 × 30 = 300 row shifts.
void fastClearvert(int32_t port, int32_t a, int32_t b) {
    portio::RoutineScope scope;
    camlib::runCommand(model::kFastClearvert, port, a, b);
}

void Reader(int32_t port, int32_t a, int32_t b) {
    portio::RoutineScope scope;
    camlib::runCommand(model::kReader, port, a, b);
}

void fastReader(int32_t port, int32_t a, int32_t b) {
    portio::RoutineScope scope;
    camlib::runCommand(model::kFastReader, port, a, b);
}

// A non-null buffer must hold (527 - 18 + 1) × 290 = 147900 values.
void Frameread(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t ints) {
    portio::RoutineScope scope;
    // Declared after the scope, so interrupts are unmasked before the scope closes. Only the low 8
    // bits of ints count: 0x101 masks here but not in the focus reads.
    camlib::InterruptMask mask(camlib::fullFrameMasksInterrupts(ints));
    camlib::readFrame(model::kFrame, port, a, b, buffer, false, mask);
}

// Port traffic matches Frameread; only the storing differs, with 2 × 2 sums wrapping at 16 bits in
// 255 × 145 elements.
void Frameread2b2(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t ints) {
    portio::RoutineScope scope;
    camlib::InterruptMask mask(camlib::fullFrameMasksInterrupts(ints));
    camlib::readFrame(model::kFrame, port, a, b, buffer, true, mask);
}

void FastFrameread(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t ints) {
    portio::RoutineScope scope;
    camlib::InterruptMask mask(camlib::fullFrameMasksInterrupts(ints));
    // Values are stored one read late, so the first element is 0.
    camlib::readFrame(model::kFastFrame, port, a, b, buffer, false, mask);
}

void FastFrameread2b2(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t ints) {
    portio::RoutineScope scope;
    camlib::InterruptMask mask(camlib::fullFrameMasksInterrupts(ints));
    camlib::readFrame(model::kFastFrame, port, a, b, buffer, true, mask);
}

// With y = 9 the window starts at frame row 0; a smaller y clips its top, and the rows left fill
// the buffer from its start without a gap.
void Lineread(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t x, int32_t y,
              int32_t ysize, int32_t xsize, int32_t ints) {
    portio::RoutineScope scope;
    camlib::InterruptMask mask(camlib::focusMasksInterrupts(ints));
    camlib::readFocus(model::kFocus, port, a, b, buffer, x, y, ysize, xsize, false, mask);
}

// Position and size double before the offsets: x = 10, xsize = 5 reads clocks 38 to 47 into 5
// elements per row pair.
void Lineread2b2(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t x, int32_t y,
                 int32_t ysize, int32_t xsize, int32_t ints) {
    portio::RoutineScope scope;
    camlib::InterruptMask mask(camlib::focusMasksInterrupts(ints));
    camlib::readFocus(model::kFocus, port, a, b, buffer, x, y, ysize, xsize, true, mask);
}

// Skipped rows shorten the row loop: y = 100 leaves 190 rows, y = 290 none.
void FastLineread(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t x, int32_t y,
                  int32_t ysize, int32_t xsize, int32_t ints) {
    portio::RoutineScope scope;
    camlib::InterruptMask mask(camlib::focusMasksInterrupts(ints));
    camlib::readFocus(model::kFastFocus, port, a, b, buffer, x, y, ysize, xsize, false, mask);
}

// Here y doubles too, so y = 100 skips 200 rows and leaves 90, at most 45 binned ones.
void FastLineread2b2(int32_t port, int32_t a, int32_t b, uint16_t* buffer, int32_t x, int32_t y,
                     int32_t ysize, int32_t xsize, int32_t ints) {
    portio::RoutineScope scope;
    camlib::InterruptMask mask(camlib::focusMasksInterrupts(ints));
    camlib::readFocus(model::kFastFocus, port, a, b, buffer, x, y, ysize, xsize, true, mask);
}
