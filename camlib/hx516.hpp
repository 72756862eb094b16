// The HX516 (camlib2): its clocking commands and readouts as data. The resting data byte is
// 0x55 on the normal interface and 0x54 on the fast one.
#pragma once

#include "camlib/clocking.hpp"
#include "camlib/readout.hpp"

// The tables name only the parts a routine has; everything left out is empty on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace ombrel::camlib::hx516 {

using enum Count;

inline constexpr Command kIntegrater{.before = {D(0x06)}};
inline constexpr Command kEndintegrate{.before = {D(0x16)}};
inline constexpr Command kWiper{.before = {D(0x55), D(0xd5), Wait(A), D(0x55), C(0x06), Wait(A)}};
inline constexpr Command kFastWiper{.before = {D(0x54), D(0xd4), D(0xd5), Wait(A), D(0xd4), D(0x02),
                                               D(0x22), D(0x02), D(0x54), D(0x55), D(0x54),
                                               Wait(A)}};
inline constexpr Command kVert{.before = {D(0x05), D(0x01), Wait(A), D(0x05), D(0x55), Wait(B)}};
inline constexpr Command kFastVert{
    .before = {D(0x00), D(0x01), Wait(A), D(0x00), D(0x54), D(0x55), D(0x54), Wait(B)}};

// 10 blocks of 51 row shifts and 701 (fast: 708) column clocks.
inline constexpr Clear kClear{
    .blocks = 10,
    .shifts = 51,
    .shift = {D(0x05), D(0x01), Wait(A), D(0x05), D(0x55), Wait(B)},
    .clocks = 701,
    .clock = {D(0x55), D(0x05), Wait(A), D(0x07), D(0x27), D(0x45), Wait(A)},
};
inline constexpr Clear kFastClear{
    .blocks = 10,
    .shifts = 51,
    .shift = {D(0x00), D(0x01), Wait(A), D(0x00), D(0x54), D(0x55), D(0x54), Wait(B)},
    .clocks = 708,
    .clock = {D(0x06), D(0x07), Wait(A), D(0x06), D(0x54), D(0x55), D(0x54)},
};
inline constexpr Command kClearvert{.clear = kClear};
inline constexpr Command kFastClearvert{.clear = kFastClear};
inline constexpr Command kReader{
    .clear = kClear,
    .after = {D(0x15), C(0x00), D(0x15), D(0x1d), D(0x14), Wait(B), D(0x15), D(0x55), C(0x04)},
};
inline constexpr Command kFastReader{.before = {D(0x06), D(0x04), D(0x24), D(0x04), D(0x0e),
                                                D(0x0f), Wait(A), D(0x0e), D(0x06), D(0x07),
                                                D(0x06), D(0x26), D(0x06), Wait(B)}};

// --- normal interface: serial read with clock bytes 0x54 / 0x55 ---------------------------

inline constexpr Seq kFlush{D(0x05), Wait(A), D(0x27), D(0x45), D(0x55), Wait(A)};
inline constexpr Seq kColumnClock{D(0x55), D(0x05), Wait(A), D(0x07),
                                  D(0x27), D(0x45), Wait(A), D(0x55)};

// 500 rows of 708 column clocks; clocks 19 to 678 are stored.
inline constexpr Readout kFrame{
    .maskAt = MaskPoint::First,
    .start = {D(0x55)},
    .shifts = 10,
    .shift = {D(0x05), D(0x01), Wait(A), D(0x05), Wait(H5), D(0x55)},
    .flushes = 1415,
    .flush = kFlush,
    .rows = 500,
    .clocks = 708,
    .firstReadable = 19,
    .lastReadable = 678,
    .clock = {.head = kColumnClock},
    .transfer = Transfer::SerialHx516,
    .endOfRow = {D(0x05), D(0x01), Wait(A), D(0x05), D(0x55), Wait(H5)},
};

// Any of the 708 clocks can be read; the window's column 0 is clock 19 + x, its row 0 is row
// y - 9.
inline constexpr FocusReadout kFocus{
    .readout =
        {
            .maskAt = MaskPoint::BeforeRows,
            .shifts = 10,
            .shift = {D(0x05), D(0x01), Wait(A), D(0x05), Wait(Q), D(0x55)},
            .flushes = 1415,
            .flush = kFlush,
            .rows = 500,
            .clocks = 708,
            .firstReadable = 0,
            .lastReadable = 707,
            .clock = {.head = kColumnClock},
            .transfer = Transfer::SerialHx516,
            .endOfRow = {D(0x05), D(0x01), Wait(A), D(0x05), D(0x55), Wait(Q)},
        },
    .rowRule = FocusRows::Window,
    .rowOffset = -9,
    .clockOffset = 19,
};

// --- fast interface: four-nibble read, one pixel behind ------------------------------------

inline constexpr Seq kFastStart{D(0x54), D(0x06), D(0x26), D(0x06), D(0x54), D(0x55), D(0x54)};
inline constexpr Seq kFastFlush{D(0x06), D(0x07), Wait(A), D(0x54), D(0x55), D(0x54)};
inline constexpr ColumnClock kFastClock{
    .head = {D(0x06), D(0x07), Wait(A)},
    .readPre = {Wait(A5)},
    .tail = {D(0x54), D(0x55), D(0x54)},
};
inline constexpr Seq kFastRowShiftQ{D(0x00), D(0x01), Wait(A), D(0x00),
                                    D(0x54), D(0x55), D(0x54), Wait(Q)};
inline constexpr Seq kFastRowShiftA{D(0x00), D(0x01), Wait(A), D(0x00),
                                    D(0x54), D(0x55), D(0x54), Wait(A)};

inline constexpr Readout kFastFrame{
    .maskAt = MaskPoint::BeforeRows,
    .start = kFastStart,
    .shifts = 10,
    .shift = {D(0x45), D(0x41), Wait(A), D(0x45), Wait(Q)},
    .flushes = 1415,
    .flush = kFastFlush,
    .rows = 500,
    .clocks = 708,
    .firstReadable = 19,
    .lastReadable = 678,
    .clock = kFastClock,
    .transfer = Transfer::FastNibbles,
    .endOfRow = kFastRowShiftQ,
};

// The binned fast read shifts and ends its rows with wait a and waits a inside every nibble
// group; all else is the unbinned read's.
inline constexpr Readout kFastFrameBinned = [] {
    Readout binned = kFastFrame;
    binned.shift = kFastRowShiftA;
    binned.transfer = Transfer::FastNibblesWaitA;
    binned.endOfRow = kFastRowShiftA;
    return binned;
}();

// y rows are shifted before the flush; the rows after them are the window's from row 0 on.
inline constexpr FocusReadout kFastFocus{
    .readout =
        {
            .maskAt = MaskPoint::BeforeRows,
            .start = kFastStart,
            .shift = kFastRowShiftQ,
            .flushes = 1415,
            .flush = kFastFlush,
            .rows = 500,
            .clocks = 708,
            .firstReadable = 0,
            .lastReadable = 707,
            .clock = kFastClock,
            .transfer = Transfer::FastNibblesWaitA,
            .endOfRow = kFastRowShiftQ,
        },
    .rowRule = FocusRows::SkipThenWindow,
    .clockOffset = 19,
};

// The binned fast focus read ends its rows with wait a instead of wait q.
inline constexpr FocusReadout kFastFocusBinned = [] {
    FocusReadout binned = kFastFocus;
    binned.readout.endOfRow = kFastRowShiftA;
    return binned;
}();

} // namespace ombrel::camlib::hx516

#pragma GCC diagnostic pop
