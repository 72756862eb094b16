// One readout engine for the full-frame and focus-frame reads of all three models. A model
// describes a readout by its sequences (start, preparatory shifts, flush of the horizontal
// register, the parts of a column clock, end of row), its geometry and its pixel transfer; the
// engine plays them in the order every readout shares and stores the pixels.
#pragma once

#include "camlib/sequence.hpp"

#include <cstdint>

namespace ombrel::camlib {

enum class Transfer : uint8_t {
    ThreeNibble,      // SXL8
    SerialHx516,      // HX516 normal interface
    SerialMx516,      // MX516 normal interface (doubled status read)
    FastNibbles,      // fast interface, no waits inside the groups; one pixel behind
    FastNibblesWaitA, // fast interface with a wait a in every group; one pixel behind
};

constexpr bool onePixelBehind(Transfer t) {
    return t == Transfer::FastNibbles || t == Transfer::FastNibblesWaitA;
}

// Where a readout masks interrupts when the caller asks for it.
enum class MaskPoint : uint8_t {
    First,      // before anything is sent
    BeforeRows, // after the start, the shifts and the flush, just before the row loop
};

// One column clock is head, then one of lead / idle / read / trail by the clock's place, then
// tail. The read part is readPre followed by the pixel transfer (a fast transfer stores the
// value held from the previous read first, before readPre).
struct ColumnClock {
    Seq head;
    Seq lead;    // clocks before the readable ones
    Seq idle;    // readable clocks outside the window (focus reads)
    Seq readPre; // read clocks, before the transfer
    Seq trail;   // clocks after the readable ones
    Seq tail;    // every clock, last
};

struct Readout {
    MaskPoint maskAt = MaskPoint::First;
    Seq start;
    uint16_t shifts = 0; // preparatory shifts; the fast focus reads shift y rows instead
    Seq shift;
    uint16_t flushes = 0;
    Seq flush;
    uint16_t rows = 0;
    uint16_t clocks = 0;        // column clocks per row
    uint16_t firstReadable = 0; // a full frame stores exactly these clocks
    uint16_t lastReadable = 0;
    ColumnClock clock;
    Transfer transfer = Transfer::ThreeNibble;
    Seq endOfRow;
};

// Which rows of a focus read are clocked out.
enum class FocusRows : uint8_t {
    Window,         // rows rowOffset + y to rowOffset + y + ysize - 1 of the row loop
    SkipThenWindow, // y rows shifted before the flush, then rows 0 to ysize - 1 of the rest
};

struct FocusReadout {
    Readout readout;
    FocusRows rowRule = FocusRows::Window;
    int32_t rowOffset = 0;   // row of window row 0 when y = 0
    int32_t clockOffset = 0; // column clock of window column 0 when x = 0
};

// Full-frame read into buffer: W × H values, or (W/2) × (H/2) sums when binned.
void readFrame(const Readout& readout, int32_t port, int32_t a, int32_t b, uint16_t* buffer,
               bool binned, InterruptMask& mask);

// Focus-frame read of the window (x, y, ysize, xsize) into buffer, packed; at most xsize × ysize
// values (binned: sums over the doubled window).
void readFocus(const FocusReadout& focus, int32_t port, int32_t a, int32_t b, uint16_t* buffer,
               int32_t x, int32_t y, int32_t ysize, int32_t xsize, bool binned,
               InterruptMask& mask);

// The exported readouts: interrupts masked when the flag asks for it (low 8 bits of it for the
// full frame, low 16 for the focus frame) and enabled again as the readout's last step, before
// the end of the routine for the trace.
inline void frameRoutine(const Readout& readout, int32_t port, int32_t a, int32_t b,
                         uint16_t* buffer, bool binned, int32_t ints) {
    portio::RoutineScope scope;
    InterruptMask mask(fullFrameMasksInterrupts(ints));
    readFrame(readout, port, a, b, buffer, binned, mask);
}

inline void focusRoutine(const FocusReadout& focus, int32_t port, int32_t a, int32_t b,
                         uint16_t* buffer, int32_t x, int32_t y, int32_t ysize, int32_t xsize,
                         bool binned, int32_t ints) {
    portio::RoutineScope scope;
    InterruptMask mask(focusMasksInterrupts(ints));
    readFocus(focus, port, a, b, buffer, x, y, ysize, xsize, binned, mask);
}

} // namespace ombrel::camlib
