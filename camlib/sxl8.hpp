// The SXL8 (camlib1): its clocking commands and readouts as data. The resting data byte is
// 0x16; every command raises or clears one bit of it and returns to 0x16.
#pragma once

#include "camlib/clocking.hpp"
#include "camlib/readout.hpp"

// The tables name only the parts a routine has; everything left out is empty on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace ombrel::camlib::sxl8 {

using enum Count;

inline constexpr Command kIntegrater{.before = {D(0x06)}};
inline constexpr Command kEndintegrate{.before = {D(0x16)}};
inline constexpr Command kWiper{.before = {D(0x16), D(0x1e), Wait(A), D(0x16), Wait(A)}};
inline constexpr Command kVert{.before = {D(0x16), D(0x12), Wait(A), D(0x16), Wait(B)}};
// 1101 vertical shifts (a loop over 0 to 1100), waiting half of b after each.
inline constexpr Command kClearvert{
    .clear = {
        .blocks = 1, .shifts = 1101, .shift = {D(0x16), D(0x12), Wait(A), D(0x16), Wait(HalfB)}}};
// The last wait, 1000 × b, is about 10 ms with the caller's b.
inline constexpr Command kReader{.before = {D(0x16), D(0x14), Wait(A), D(0x16), Wait(ThousandB)}};

// The vertical shift that brings the next row in.
inline constexpr Seq kRowShift{D(0x16), D(0x12), Wait(A), D(0x16), Wait(H5)};

// 512 rows of 536 column clocks; clocks 16 to 527 are stored. The clock's wait a counter is
// carried on into the wait after D 0x16.
inline constexpr Readout kFrame{
    .maskAt = MaskPoint::First,
    .shifts = 15,
    .shift = kRowShift,
    .rows = 512,
    .clocks = 536,
    .firstReadable = 16,
    .lastReadable = 527,
    .clock = {.head = {D(0x16), D(0x17), Wait(A), D(0x16)},
              .lead = {ContinueTo(H5)},
              .readPre = {ContinueBelow(H5)}},
    .transfer = Transfer::ThreeNibble,
    .endOfRow = kRowShift,
};

// The focus read clocks out only the window's rows; its column clock has no D 0x16 after the
// wait a, and the clocks it does not read in the stored range wait 5h afresh.
inline constexpr FocusReadout kFocus{
    .readout =
        {
            .maskAt = MaskPoint::First,
            .shifts = 15,
            .shift = kRowShift,
            .rows = 512,
            .clocks = 536,
            .firstReadable = 16,
            .lastReadable = 527,
            .clock = {.head = {D(0x16), D(0x17), Wait(A)},
                      .lead = {ContinueTo(H5)},
                      .idle = {Wait(H5)},
                      .readPre = {CountBelow(H5)}},
            .transfer = Transfer::ThreeNibble,
            .endOfRow = kRowShift,
        },
    .rowRule = FocusRows::Window,
    .rowOffset = 0,
    .clockOffset = 16,
};

} // namespace ombrel::camlib::sxl8

#pragma GCC diagnostic pop
