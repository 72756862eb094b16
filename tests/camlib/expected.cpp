/*
 * Replays on a Wire what the frame and line readouts of the three cameras should do, and collects
 * the pixel values they should store. Counts::of turns the delay arguments into wait counts, the
 * conversion helpers write, read the status and assemble one pixel, and the readout functions
 * clock rows and columns around them. Pixel values come from the status reads, so the order and
 * number of reads matter as much as the writes. Each readout closes its Wire with end() after the
 * last event and returns the digest with the stored stream. binned() works apart from the wire and
 * folds such a stream into 2 by 2 sums.
 */
#include "tests/camlib/expected.hpp"

namespace ombrel::camtest {

// Each product is cut back to 16 bits before it is used further, so large arguments wrap: a =
// 20000 gives 5 * a = 34464 and half of that is 17232. The order of halving and multiplying
// matters for odd a: with a = 11, 5 * (a / 2) is 25 but (5 * a) / 2 is 27. Do not merge the two.
Counts Counts::of(int32_t a32, int32_t b32) {
    const auto a = static_cast<uint16_t>(a32);
    const auto h = static_cast<uint16_t>(a / 2);
    const auto a5 = static_cast<uint16_t>(5 * a);
    return {a,
            static_cast<uint16_t>(b32),
            h,
            static_cast<uint16_t>(5 * h),
            static_cast<uint16_t>(a5 / 2),
            a5};
}

namespace {

// The SXL8 clock's counter carried on from its wait a.
void continueTo(Wire& w, uint32_t n, uint32_t a) {
    // wait(a) has already used a + 1 iterations, so n - a more make the n + 1 of a full wait(n).
    // For a = 11 and n = 25 that is 14. The test also keeps the unsigned difference from wrapping
    // when n is not above a.
    if (n > a) w.iterations(n - a);
}
void continueBelow(Wire& w, uint32_t n, uint32_t a) {
    // One iteration fewer than continueTo: the total is n, not n + 1, so a = 11 and n = 25 leave
    // 13. Nothing is added when n is at most a + 1.
    if (n > a + 1) w.iterations(n - a - 1);
}
void countBelow(Wire& w, uint32_t n) {
    // Exactly n iterations, where wait(n) would take n + 1.
    w.iterations(n);
}

// Each read carries four bits in 0x78, and the reads come lowest nibble first. The factors 2, 32
// and 512 move them to 0x00f0, 0x0f00 and 0xf000, so the low four bits of the result are zero and
// its largest value is 0xfff0. The control writes choose the nibble and must come before their
// reads.
uint16_t threeNibble(Wire& w) {
    w.C(0x02);
    const unsigned first = w.S();
    w.C(0x00);
    const unsigned second = w.S();
    w.C(0x04);
    const unsigned third = w.S();
    return static_cast<uint16_t>((first & 0x78) * 2 + (second & 0x78) * 32 + (third & 0x78) * 512);
}

// Shifts in sixteen bits from status bit 0x20, first bit read highest. The bit is added before the
// doubling, so the last one ends with weight 2 and the first is carried out of the 16 bits:
// sixteen set bits give 0xfffe.
uint16_t serial(Wire& w, uint8_t low, uint8_t high, bool twice) {
    uint16_t value = 0;
    w.D(low);
    for (int i = 0; i < 16; ++i) {
        uint8_t s = w.S();
        // Both reads go on the wire, but only the second supplies the bit.
        if (twice) s = w.S();
        value = static_cast<uint16_t>((value + ((s & 0x20) != 0 ? 1 : 0)) * 2);
        w.D(high).D(low);
    }
    return value;
}

// Reads four nibbles in the order n1 to n4 and places them as n2, n1, n4, n3 from the top: reads
// of 1, 2, 3, 4 give 0x2143. waitA adds a wait on a before the third write of each group.
uint16_t fourNibbles(Wire& w, bool waitA, uint32_t a) {
    auto group = [&](uint8_t first, uint8_t second, uint8_t third) {
        w.D(first).D(second);
        if (waitA) w.wait(a);
        w.D(third);
        return (w.S() & 0x78u) / 8;
    };
    w.D(0x06);
    // Separate statements fix the order of the groups. Inside one expression the compiler could
    // evaluate the calls, and so their writes and reads, in another order.
    const unsigned n1 = group(0x46, 0x66, 0x46);
    const unsigned n2 = group(0x56, 0x76, 0x56);
    const unsigned n3 = group(0x86, 0xa6, 0x86);
    const unsigned n4 = group(0x96, 0xb6, 0x96);
    return static_cast<uint16_t>(4096 * n2 + 256 * n1 + 16 * n4 + n3);
}

struct Window {
    int32_t x, y, ysize, xsize;
};

// Low 16 bits unsigned, doubled in 16 bits by the binned routines, then signed 32-bit.
Window windowOf(WindowArgs args, bool binned) {
    // 40000 doubled becomes 14464, and -1 becomes 65535, or 65534 when doubled. The signed 32-bit
    // result lets callers form bounds such as y - 9 below zero without wrapping.
    auto v = [binned](int32_t arg) {
        auto u = static_cast<uint16_t>(arg);
        if (binned) u = static_cast<uint16_t>(2 * u);
        return static_cast<int32_t>(u);
    };
    return {v(args.x), v(args.y), v(args.ysize), v(args.xsize)};
}

// Both ends are included. A window of size 0 has last = first - 1 and matches nothing.
bool inside(int32_t i, int32_t first, int32_t last) {
    return i >= first && i <= last;
}

} // namespace

// Stores 512 * 512 values. b is passed to Counts::of but no wait here uses it; the other frame
// readouts are alike in this.
Expected sxl8Frameread(int32_t a, int32_t b, bool ints, const StatusFn& status) {
    const Counts k = Counts::of(a, b);
    Wire w(status);
    Expected e;
    if (ints) w.interrupts(false);
    for (int i = 0; i < 15; ++i)
        w.D(0x16).D(0x12).wait(k.a).D(0x16).wait(k.h5);
    for (int row = 0; row < 512; ++row) {
        for (int c = 0; c < 536; ++c) {
            w.D(0x16).D(0x17).wait(k.a).D(0x16);
            // Columns 0 to 15 are clocked without a conversion, 16 to 527 are converted, and 528
            // to 535 get only the three writes and the wait on a.
            if (c <= 15) {
                continueTo(w, k.h5, k.a);
            } else if (c <= 527) {
                continueBelow(w, k.h5, k.a);
                e.stored.push_back(threeNibble(w));
            }
        }
        w.D(0x16).D(0x12).wait(k.a).D(0x16).wait(k.h5);
    }
    if (ints) w.interrupts(true);
    e.digest = w.end();
    return e;
}

// Columns 19 to 678 of 500 rows are stored, 660 * 500 = 330000 values. With ints set, interrupts
// go off before the first write and so cover the clearing as well.
Expected hx516Frameread(int32_t a, int32_t b, bool ints, const StatusFn& status) {
    const Counts k = Counts::of(a, b);
    Wire w(status);
    Expected e;
    if (ints) w.interrupts(false);
    w.D(0x55);
    for (int i = 0; i < 10; ++i)
        w.D(0x05).D(0x01).wait(k.a).D(0x05).wait(k.h5).D(0x55);
    for (int i = 0; i < 1415; ++i)
        w.D(0x05).wait(k.a).D(0x27).D(0x45).D(0x55).wait(k.a);
    for (int row = 0; row < 500; ++row) {
        for (int c = 0; c < 708; ++c) {
            w.D(0x55).D(0x05).wait(k.a).D(0x07).D(0x27).D(0x45).wait(k.a).D(0x55);
            if (inside(c, 19, 678)) e.stored.push_back(serial(w, 0x54, 0x55, false));
        }
        w.D(0x05).D(0x01).wait(k.a).D(0x05).D(0x55).wait(k.h5);
    }
    if (ints) w.interrupts(true);
    e.digest = w.end();
    return e;
}

namespace {

// Common body of the two fast HX516 readouts. The variant changes the bytes and waits of the ten
// opening passes, the wait at the end of a row and the waits inside fourNibbles. stored is the
// full stream of 330000 values in both; no summing happens here.
Expected hx516Fast(int32_t a, int32_t b, bool ints, const StatusFn& status, bool binnedVariant) {
    const Counts k = Counts::of(a, b);
    Wire w(status);
    Expected e;
    uint16_t held = 0;
    w.D(0x54).D(0x06).D(0x26).D(0x06).D(0x54).D(0x55).D(0x54);
    for (int i = 0; i < 10; ++i) {
        if (binnedVariant) {
            w.D(0x00).D(0x01).wait(k.a).D(0x00).D(0x54).D(0x55).D(0x54).wait(k.a);
        } else {
            w.D(0x45).D(0x41).wait(k.a).D(0x45).wait(k.q);
        }
    }
    for (int i = 0; i < 1415; ++i)
        w.D(0x06).D(0x07).wait(k.a).D(0x54).D(0x55).D(0x54);
    if (ints) w.interrupts(false);
    for (int row = 0; row < 500; ++row) {
        for (int c = 0; c < 708; ++c) {
            w.D(0x06).D(0x07).wait(k.a);
            if (inside(c, 19, 678)) {
                // Stores the previous conversion before making the next. The first value stored is
                // therefore 0, the first of a later row is the last conversion of the row before,
                // and the final conversion is never stored.
                e.stored.push_back(held);
                w.wait(k.a5);
                held = fourNibbles(w, binnedVariant, k.a);
            }
            w.D(0x54).D(0x55).D(0x54);
        }
        w.D(0x00).D(0x01).wait(k.a).D(0x00).D(0x54).D(0x55).D(0x54).wait(binnedVariant ? k.a : k.q);
    }
    if (ints) w.interrupts(true);
    e.digest = w.end();
    return e;
}

} // namespace

Expected hx516FastFrameread(int32_t a, int32_t b, bool ints, const StatusFn& status) {
    return hx516Fast(a, b, ints, status, false);
}

Expected hx516FastFrameread2b2(int32_t a, int32_t b, bool ints, const StatusFn& status) {
    return hx516Fast(a, b, ints, status, true);
}

// Stores columns 18 to 527 of 290 rows, 510 * 290 = 147900 values. Each takes 32 status reads,
// because serial() reads twice per bit.
Expected mx516Frameread(int32_t a, int32_t b, bool ints, const StatusFn& status) {
    const Counts k = Counts::of(a, b);
    Wire w(status);
    Expected e;
    if (ints) w.interrupts(false);
    for (int i = 0; i < 10; ++i)
        w.D(0x45).D(0x41).wait(k.a).D(0x45).wait(k.h5);
    for (int i = 0; i < 601; ++i)
        w.D(0x05).wait(k.a).D(0x25).D(0x45).wait(k.a);
    for (int row = 0; row < 290; ++row) {
        for (int c = 0; c < 554; ++c) {
            w.D(0x05).wait(k.a).D(0x07).wait(k.a).D(0x25).D(0x45).wait(k.h5);
            if (inside(c, 18, 527)) e.stored.push_back(serial(w, 0x44, 0x45, true));
        }
        // The first wait at the end of a row is on h, half of a, not on a as in the opening
        // passes.
        w.D(0x45).D(0x41).wait(k.h).D(0x45).wait(k.h5);
    }
    if (ints) w.interrupts(true);
    e.digest = w.end();
    return e;
}

Expected mx516FastFrameread(int32_t a, int32_t b, bool ints, const StatusFn& status) {
    const Counts k = Counts::of(a, b);
    Wire w(status);
    Expected e;
    // Carries over between pixels and rows as in hx516Fast, so stored begins with 0 and lags one
    // conversion behind.
    uint16_t held = 0;
    w.D(0x45).D(0x06).D(0x26).D(0x06).D(0x54).D(0x55).D(0x54);
    for (int i = 0; i < 9; ++i)
        w.D(0x45).D(0x41).wait(k.a).D(0x45).wait(k.q);
    // Interrupts go off only now: the opening writes and the nine vertical passes run with them
    // untouched.
    if (ints) w.interrupts(false);
    for (int row = 0; row < 290; ++row) {
        for (int c = 0; c < 554; ++c) {
            w.D(0x07).wait(k.a);
            if (inside(c, 18, 527)) {
                e.stored.push_back(held);
                w.wait(k.a5);
                held = fourNibbles(w, false, k.a);
            }
            w.D(0x44).D(0x45);
        }
        w.D(0x45).D(0x41).wait(k.a).D(0x45).wait(k.q);
    }
    if (ints) w.interrupts(true);
    e.digest = w.end();
    return e;
}

// Rows outside the window get only the closing vertical sequence. Rows inside it clock all 536
// columns, whatever xsize is. There is no b argument, so Counts::of gets 0 for it.
Expected sxl8Lineread(int32_t a, WindowArgs args, bool binned, bool ints, const StatusFn& status) {
    const Counts k = Counts::of(a, 0);
    const Window win = windowOf(args, binned);
    Wire w(status);
    Expected e;
    if (ints) w.interrupts(false);
    for (int i = 0; i < 15; ++i)
        w.D(0x16).D(0x12).wait(k.a).D(0x16).wait(k.h5);
    for (int row = 0; row < 512; ++row) {
        if (inside(row, win.y, win.y + win.ysize - 1)) {
            for (int c = 0; c < 536; ++c) {
                w.D(0x16).D(0x17).wait(k.a);
                if (c <= 15) {
                    continueTo(w, k.h5, k.a);
                } else if (c <= 527) {
                    // The window is shifted by the 16 leading columns: x = 10 and xsize = 4
                    // convert columns 26 to 29. A window reaching past column 527 is cut there, so
                    // fewer values are stored.
                    if (inside(c, 16 + win.x, 16 + win.x + win.xsize - 1)) {
                        // A converted column counts h5 iterations afresh, and a skipped one takes
                        // the full wait of h5 + 1.
                        countBelow(w, k.h5);
                        e.stored.push_back(threeNibble(w));
                    } else {
                        w.wait(k.h5);
                    }
                }
            }
        }
        w.D(0x16).D(0x12).wait(k.a).D(0x16).wait(k.h5);
    }
    if (ints) w.interrupts(true);
    e.digest = w.end();
    return e;
}

Expected hx516Lineread(int32_t a, WindowArgs args, bool binned, bool ints, const StatusFn& status) {
    const Counts k = Counts::of(a, 0);
    const Window win = windowOf(args, binned);
    Wire w(status);
    Expected e;
    for (int i = 0; i < 10; ++i)
        w.D(0x05).D(0x01).wait(k.a).D(0x05).wait(k.q).D(0x55);
    for (int i = 0; i < 1415; ++i)
        w.D(0x05).wait(k.a).D(0x27).D(0x45).D(0x55).wait(k.a);
    if (ints) w.interrupts(false);
    for (int row = 0; row < 500; ++row) {
        // Row y of the window is the clocked row y - 9: y = 9 and ysize = 2 read rows 0 and 1. A
        // smaller y loses the rows that fall below zero, so y = 0 and ysize = 20 read only rows 0
        // to 10.
        if (inside(row, win.y - 9, win.y + win.ysize - 10)) {
            for (int c = 0; c < 708; ++c) {
                w.D(0x55).D(0x05).wait(k.a).D(0x07).D(0x27).D(0x45).wait(k.a).D(0x55);
                // xsize columns starting at x + 19; x = 0 and xsize = 660 give 19 to 678, the
                // range of the full frame.
                if (inside(c, win.x + 19, win.x + win.xsize + 18)) {
                    e.stored.push_back(serial(w, 0x54, 0x55, false));
                }
            }
        }
        w.D(0x05).D(0x01).wait(k.a).D(0x05).D(0x55).wait(k.q);
    }
    if (ints) w.interrupts(true);
    e.digest = w.end();
    return e;
}

Expected hx516FastLineread(int32_t a, WindowArgs args, bool binned, bool ints,
                           const StatusFn& status) {
    const Counts k = Counts::of(a, 0);
    const Window win = windowOf(args, binned);
    Wire w(status);
    Expected e;
    uint16_t held = 0;
    w.D(0x54).D(0x06).D(0x26).D(0x06).D(0x54).D(0x55).D(0x54);
    // Skips y rows before the pixel clear, so the readout loop below counts from the window's
    // first row and needs no offset of 9.
    for (int i = 0; i < win.y; ++i) {
        w.D(0x00).D(0x01).wait(k.a).D(0x00).D(0x54).D(0x55).D(0x54).wait(k.q);
    }
    for (int i = 0; i < 1415; ++i)
        w.D(0x06).D(0x07).wait(k.a).D(0x54).D(0x55).D(0x54);
    if (ints) w.interrupts(false);
    // With the y rows already skipped this makes 500 vertical passes in all, for y up to 500. For
    // a larger y the loop does not run and nothing is stored.
    for (int r = 0; r <= 499 - win.y; ++r) {
        if (r < win.ysize) {
            for (int c = 0; c < 708; ++c) {
                w.D(0x06).D(0x07).wait(k.a);
                if (inside(c, win.x + 19, win.x + win.xsize + 18)) {
                    e.stored.push_back(held);
                    w.wait(k.a5);
                    // The waits inside the conversion are used here whether or not binned is set,
                    // unlike in hx516Fast.
                    held = fourNibbles(w, true, k.a);
                }
                w.D(0x54).D(0x55).D(0x54);
            }
        }
        // binned changes this wait as well as the window; the rows skipped above use q either way.
        w.D(0x00).D(0x01).wait(k.a).D(0x00).D(0x54).D(0x55).D(0x54).wait(binned ? k.a : k.q);
    }
    if (ints) w.interrupts(true);
    e.digest = w.end();
    return e;
}

Expected mx516Lineread(int32_t a, WindowArgs args, bool binned, bool ints, const StatusFn& status) {
    const Counts k = Counts::of(a, 0);
    const Window win = windowOf(args, binned);
    Wire w(status);
    Expected e;
    for (int i = 0; i < 10; ++i)
        w.D(0x45).D(0x41).wait(k.a).D(0x45).wait(k.q);
    for (int i = 0; i < 601; ++i)
        w.D(0x05).wait(k.a).D(0x25).D(0x45).wait(k.a);
    if (ints) w.interrupts(false);
    for (int row = 0; row < 290; ++row) {
        if (inside(row, win.y - 9, win.y + win.ysize - 10)) {
            for (int c = 0; c < 554; ++c) {
                // The wait here is on q, where the full frame uses h5: 27 against 25 for a = 11.
                w.D(0x05).wait(k.a).D(0x07).wait(k.a).D(0x25).D(0x45).wait(k.q);
                if (inside(c, win.x + 18, win.x + win.xsize + 17)) {
                    e.stored.push_back(serial(w, 0x44, 0x45, true));
                }
            }
        }
        // Starts directly with 0x41, without the 0x45 that comes first in the opening passes and
        // in mx516Frameread.
        w.D(0x41).wait(k.h).D(0x45).wait(k.q);
    }
    if (ints) w.interrupts(true);
    e.digest = w.end();
    return e;
}

// binned acts only through windowOf; the waits are the same either way. No pixel clear stands
// between the skipped rows and the readout.
Expected mx516FastLineread(int32_t a, WindowArgs args, bool binned, bool ints,
                           const StatusFn& status) {
    const Counts k = Counts::of(a, 0);
    const Window win = windowOf(args, binned);
    Wire w(status);
    Expected e;
    uint16_t held = 0;
    w.D(0x45).D(0x06).D(0x26).D(0x06).D(0x54).D(0x55).D(0x54);
    for (int i = 0; i < win.y; ++i)
        w.D(0x45).D(0x41).wait(k.a).D(0x45).wait(k.q);
    if (ints) w.interrupts(false);
    // Rows after the window still get their vertical sequence, so the passes add up to 290 for y
    // up to 290.
    for (int r = 0; r <= 289 - win.y; ++r) {
        if (r < win.ysize) {
            for (int c = 0; c < 554; ++c) {
                w.D(0x07).wait(k.a);
                if (inside(c, win.x + 18, win.x + win.xsize + 17)) {
                    e.stored.push_back(held);
                    w.wait(k.a5);
                    held = fourNibbles(w, false, k.a);
                }
                w.D(0x44).D(0x45);
            }
        }
        w.D(0x45).D(0x41).wait(k.a).D(0x45).wait(k.q);
    }
    if (ints) w.interrupts(true);
    e.digest = w.end();
    return e;
}

// Sums 2 by 2 blocks modulo 65536. With width 4, the rows 1 2 3 4 and 5 6 7 8 give 14 and 22.
// width must be even and not zero, and out needs one element per block, as at() throws beyond its
// end. Elements of out that no block reaches keep the values passed in.
std::vector<uint16_t> binned(const std::vector<uint16_t>& stream, std::size_t width,
                             std::vector<uint16_t> out) {
    std::size_t pos = 0;
    int rowPhase = 1;
    int columnPhase = 1;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const uint16_t v = stream[i];
        if (columnPhase == 1) {
            // The first pixel of a block overwrites what out held; the other three are added to
            // it.
            out.at(pos) = rowPhase == 1 ? v : static_cast<uint16_t>(out.at(pos) + v);
            columnPhase = 2;
        } else {
            out.at(pos) = static_cast<uint16_t>(out.at(pos) + v);
            columnPhase = 1;
            ++pos;
        }
        if ((i + 1) % width == 0) {
            if (rowPhase == 1) {
                // Goes back to the start of the same output row, so that the second input row adds
                // to the sums of the first.
                pos -= width / 2;
                rowPhase = 2;
            } else {
                rowPhase = 1;
            }
            columnPhase = 1;
        }
    }
    return out;
}

} // namespace ombrel::camtest
