// The camera routines' sequences written out by hand, one function per routine family, each
// following its table line by line: what the wire should carry and which values should be
// stored, in read order.
#pragma once

#include "tests/camlib/wire.hpp"

#include <cstdint>
#include <vector>

namespace ombrel::camtest {

// The delay counts of a call, derived in 16-bit unsigned arithmetic.
struct Counts {
    uint32_t a, b, h, h5, q, a5;
    static Counts of(int32_t a, int32_t b);
};

struct Expected {
    Digest digest;
    std::vector<uint16_t> stored; // the values in the order they are stored
};

// Full-frame reads.
Expected sxl8Frameread(int32_t a, int32_t b, bool ints, const StatusFn& status);
Expected hx516Frameread(int32_t a, int32_t b, bool ints, const StatusFn& status);
Expected hx516FastFrameread(int32_t a, int32_t b, bool ints, const StatusFn& status);
Expected hx516FastFrameread2b2(int32_t a, int32_t b, bool ints, const StatusFn& status);
Expected mx516Frameread(int32_t a, int32_t b, bool ints, const StatusFn& status);
Expected mx516FastFrameread(int32_t a, int32_t b, bool ints, const StatusFn& status);

// The window arguments exactly as the caller passes them.
struct WindowArgs {
    int32_t x, y, ysize, xsize;
};

// Focus reads; binned doubles the window first.
Expected sxl8Lineread(int32_t a, WindowArgs w, bool binned, bool ints, const StatusFn& status);
Expected hx516Lineread(int32_t a, WindowArgs w, bool binned, bool ints, const StatusFn& status);
Expected hx516FastLineread(int32_t a, WindowArgs w, bool binned, bool ints, const StatusFn& status);
Expected mx516Lineread(int32_t a, WindowArgs w, bool binned, bool ints, const StatusFn& status);
Expected mx516FastLineread(int32_t a, WindowArgs w, bool binned, bool ints, const StatusFn& status);

// 2 × 2 binning of a stream of rows of `width` values (width even), into `out` as it was before
// the call: first row of a pair written then added, second row added, 16-bit sums.
std::vector<uint16_t> binned(const std::vector<uint16_t>& stream, std::size_t width,
                             std::vector<uint16_t> out);

} // namespace ombrel::camtest
