// The MX516 (camlib3): its clocking commands and readouts as data. The resting data byte is
// 0x45; there is no start or end of integration command.
#pragma once

#include "camlib/clocking.hpp"
#include "camlib/readout.hpp"

// The tables name only the parts a routine has; everything left out is empty on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace ombrel::camlib::mx516 {

using enum Count;

inline constexpr Command kWiper{
    .before = {C(0x04), D(0x45), D(0xc5), Wait(A), D(0x45), C(0x06), Wait(A)}};
inline constexpr Command kFastWiper{.before = {D(0x45), D(0xc5), Wait(A), D(0x45), D(0x44), D(0x02),
                                               D(0x22), D(0x02), D(0x45), Wait(A)}};
inline constexpr Command kVert{.before = {D(0x45), D(0x41), Wait(A), D(0x45), Wait(B)}};
inline constexpr Command kFastVert{.before = {D(0x45), D(0x41), Wait(A), D(0x45), Wait(HalfB)}};

// 11 blocks of 31 row shifts and 601 column clocks; fast: 10 blocks of 30 and 601.
inline constexpr Clear kClear{
    .blocks = 11,
    .shifts = 31,
    .shift = {D(0x45), D(0x41), Wait(A), D(0x45), Wait(B)},
    .clocks = 601,
    .clock = {D(0x05), D(0x45), Wait(A), D(0x25), D(0x45), Wait(A)},
};
inline constexpr Clear kFastClear{
    .blocks = 10,
    .shifts = 30,
    .shift = {D(0x45), D(0x41), Wait(A), D(0x45), Wait(HalfB)},
    .clocks = 601,
    .clock = {D(0x45), D(0x05), D(0x45)},
};
inline constexpr Command kClearvert{.clear = kClear};
inline constexpr Command kFastClearvert{.clear = kFastClear};
inline constexpr Command kReader{
    .before = {D(0x45), C(0x04)},
    .clear = kClear,
    .after = {C(0x00), D(0x55), D(0x45), D(0x49), D(0x45), Wait(A), C(0x04), Wait(B)},
};
inline constexpr Command kFastReader{
    .before = {D(0x45), D(0x44), D(0x04), D(0x24), D(0x04)},
    .clear = kFastClear,
    .after = {D(0x04), D(0x24), D(0x04), D(0x54), D(0x55), D(0x45), D(0x49), D(0x45), D(0x44),
              D(0x06), D(0x24), D(0x44), D(0x45), Wait(A)},
};

// --- normal interface: serial read with clock bytes 0x44 / 0x45, status read twice ---------

inline constexpr Seq kFlush{D(0x05), Wait(A), D(0x25), D(0x45), Wait(A)};

// 290 rows of 554 column clocks; clocks 18 to 527 are stored.
inline constexpr Readout kFrame{
    .maskAt = MaskPoint::First,
    .shifts = 10,
    .shift = {D(0x45), D(0x41), Wait(A), D(0x45), Wait(H5)},
    .flushes = 601,
    .flush = kFlush,
    .rows = 290,
    .clocks = 554,
    .firstReadable = 18,
    .lastReadable = 527,
    .clock = {.head = {D(0x05), Wait(A), D(0x07), Wait(A), D(0x25), D(0x45), Wait(H5)}},
    .transfer = Transfer::SerialMx516,
    .endOfRow = {D(0x45), D(0x41), Wait(H), D(0x45), Wait(H5)},
};

// Any of the 554 clocks can be read; the window's column 0 is clock 18 + x, its row 0 is row
// y - 9. The focus read waits q where the full frame waits 5h, and its end of row has no
// leading D 0x45.
inline constexpr FocusReadout kFocus{
    .readout =
        {
            .maskAt = MaskPoint::BeforeRows,
            .shifts = 10,
            .shift = {D(0x45), D(0x41), Wait(A), D(0x45), Wait(Q)},
            .flushes = 601,
            .flush = kFlush,
            .rows = 290,
            .clocks = 554,
            .firstReadable = 0,
            .lastReadable = 553,
            .clock = {.head = {D(0x05), Wait(A), D(0x07), Wait(A), D(0x25), D(0x45), Wait(Q)}},
            .transfer = Transfer::SerialMx516,
            .endOfRow = {D(0x41), Wait(H), D(0x45), Wait(Q)},
        },
    .rowRule = FocusRows::Window,
    .rowOffset = -9,
    .clockOffset = 18,
};

// --- fast interface: four-nibble read without waits, one pixel behind ----------------------

inline constexpr Seq kFastStart{D(0x45), D(0x06), D(0x26), D(0x06), D(0x54), D(0x55), D(0x54)};
inline constexpr Seq kFastRowShift{D(0x45), D(0x41), Wait(A), D(0x45), Wait(Q)};
inline constexpr ColumnClock kFastClock{
    .head = {D(0x07), Wait(A)},
    .readPre = {Wait(A5)},
    .tail = {D(0x44), D(0x45)},
};

// The binned fast read sends the same bytes.
inline constexpr Readout kFastFrame{
    .maskAt = MaskPoint::BeforeRows,
    .start = kFastStart,
    .shifts = 9,
    .shift = kFastRowShift,
    .rows = 290,
    .clocks = 554,
    .firstReadable = 18,
    .lastReadable = 527,
    .clock = kFastClock,
    .transfer = Transfer::FastNibbles,
    .endOfRow = kFastRowShift,
};

// y rows are shifted first; the rows after them are the window's from row 0 on.
inline constexpr FocusReadout kFastFocus{
    .readout =
        {
            .maskAt = MaskPoint::BeforeRows,
            .start = kFastStart,
            .shift = kFastRowShift,
            .rows = 290,
            .clocks = 554,
            .firstReadable = 0,
            .lastReadable = 553,
            .clock = kFastClock,
            .transfer = Transfer::FastNibbles,
            .endOfRow = kFastRowShift,
        },
    .rowRule = FocusRows::SkipThenWindow,
    .clockOffset = 18,
};

// Unlike the HX516, the binned fast reads send the very bytes of the unbinned ones.
inline constexpr const Readout& kFastFrameBinned = kFastFrame;
inline constexpr const FocusReadout& kFastFocusBinned = kFastFocus;

} // namespace ombrel::camlib::mx516

#pragma GCC diagnostic pop
