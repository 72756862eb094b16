#include "camlib/readout.hpp"

#include <algorithm>

namespace ombrel::camlib {

namespace {

// Which rows and column clocks one call reads.
struct Plan {
    uint32_t shifts = 0; // preparatory shifts, or the rows a fast focus read skips
    uint32_t rows = 0;   // rows of the row loop
    int32_t firstWindowRow = 0;
    int32_t lastWindowRow = -1;
    uint32_t firstRead = 0; // read clocks, inclusive, inside the readable ones; when no clock
    uint32_t lastRead = 0;  // is read, firstRead = lastReadable + 1 and lastRead = lastReadable
};

void setReadClocks(Plan& plan, const Readout& r, int32_t first, int32_t last) {
    first = std::max<int32_t>(first, r.firstReadable);
    last = std::min<int32_t>(last, r.lastReadable);
    if (first > last) {
        plan.firstRead = r.lastReadable + 1u;
        plan.lastRead = r.lastReadable;
    } else {
        plan.firstRead = static_cast<uint32_t>(first);
        plan.lastRead = static_cast<uint32_t>(last);
    }
}

// Each stored value to the next element.
class UnbinnedStore {
  public:
    explicit UnbinnedStore(uint16_t* buffer) : next_(buffer) {}
    void put(uint16_t value) { *next_++ = value; }
    void endRow() {}

  private:
    uint16_t* next_;
};

// 2 × 2 binning over the stream of stored values. In the first row of a pair the first value of
// each element replaces what was there and the second is added; in the second row both are
// added; all sums wrap at 16 bits. After the first row the position goes back to the start of
// the output row just filled. A row that ends on half a pair (a clipped focus window) keeps that
// element as part of the row, and a pair whose rows end at different places continues after the
// further one, so nothing outside the elements of the stored values is ever touched.
class BinnedStore {
  public:
    explicit BinnedStore(uint16_t* buffer) : pos_(buffer), rowStart_(buffer), rowEnd_(buffer) {}

    void put(uint16_t value) {
        if (!secondColumn_) {
            *pos_ = secondRow_ ? static_cast<uint16_t>(*pos_ + value) : value;
            secondColumn_ = true;
        } else {
            *pos_ = static_cast<uint16_t>(*pos_ + value);
            ++pos_;
            secondColumn_ = false;
        }
    }

    void endRow() {
        if (secondColumn_) {
            ++pos_;
            secondColumn_ = false;
        }
        rowEnd_ = std::max(rowEnd_, pos_);
        if (!secondRow_) {
            pos_ = rowStart_;
            secondRow_ = true;
        } else {
            pos_ = rowStart_ = rowEnd_;
            secondRow_ = false;
        }
    }

  private:
    uint16_t* pos_;
    uint16_t* rowStart_;
    uint16_t* rowEnd_;
    bool secondRow_ = false;
    bool secondColumn_ = false;
};

// No buffer: the traffic is the same, nothing is stored.
class DiscardStore {
  public:
    void put(uint16_t) {}
    void endRow() {}
};

uint16_t transferPixel(Transfer transfer, const Port& port, const Delays& delays) {
    switch (transfer) {
    case Transfer::ThreeNibble:
        return threeNibbleRead(port);
    case Transfer::SerialHx516:
        return serialRead(port, kHx516Serial);
    case Transfer::SerialMx516:
        return serialRead(port, kMx516Serial);
    case Transfer::FastNibbles:
        return fastFourNibbleRead(port, GroupWait::None, delays);
    case Transfer::FastNibblesWaitA:
        return fastFourNibbleRead(port, GroupWait::WaitA, delays);
    }
    return 0;
}

template <class Store> class Engine {
  public:
    Engine(const Readout& r, const Plan& plan, int32_t port, const Delays& delays, Store& store)
        : r_(r), plan_(plan), port_(port), delays_(delays), counts_(delays), store_(store),
          behind_(onePixelBehind(r.transfer)) {}

    void run(InterruptMask& mask) {
        if (r_.maskAt == MaskPoint::First) mask.mask();
        play(port_, counts_, r_.start);
        repeat(plan_.shifts, port_, counts_, r_.shift);
        repeat(r_.flushes, port_, counts_, r_.flush);
        if (r_.maskAt == MaskPoint::BeforeRows) mask.mask();
        for (uint32_t row = 0; row < plan_.rows; ++row) {
            const auto signedRow = static_cast<int32_t>(row);
            if (signedRow >= plan_.firstWindowRow && signedRow <= plan_.lastWindowRow) {
                clockRow();
                store_.endRow();
            }
            play(port_, counts_, r_.endOfRow);
        }
    }

  private:
    void plainClock(const Seq& middle) {
        play(port_, counts_, r_.clock.head);
        play(port_, counts_, middle);
        play(port_, counts_, r_.clock.tail);
    }

    void readClock() {
        play(port_, counts_, r_.clock.head);
        if (behind_) {
            store_.put(held_);
            play(port_, counts_, r_.clock.readPre);
            held_ = transferPixel(r_.transfer, port_, delays_);
        } else {
            play(port_, counts_, r_.clock.readPre);
            store_.put(transferPixel(r_.transfer, port_, delays_));
        }
        play(port_, counts_, r_.clock.tail);
    }

    void clockRow() {
        uint32_t clock = 0;
        for (; clock < r_.firstReadable; ++clock)
            plainClock(r_.clock.lead);
        for (; clock < plan_.firstRead; ++clock)
            plainClock(r_.clock.idle);
        for (; clock <= plan_.lastRead; ++clock)
            readClock();
        for (; clock <= r_.lastReadable; ++clock)
            plainClock(r_.clock.idle);
        for (; clock < r_.clocks; ++clock)
            plainClock(r_.clock.trail);
    }

    const Readout& r_;
    const Plan& plan_;
    const Port port_;
    const Delays delays_;
    const Counts counts_;
    Store& store_;
    const bool behind_;
    uint16_t held_ = 0; // the fast reads' value from the previous read; 0 at the start of a call
};

void execute(const Readout& r, const Plan& plan, int32_t port, int32_t a, int32_t b,
             uint16_t* buffer, bool binned, InterruptMask& mask) {
    const Delays delays = Delays::from(a, b);
    if (buffer == nullptr) {
        DiscardStore store;
        Engine<DiscardStore>(r, plan, port, delays, store).run(mask);
    } else if (binned) {
        BinnedStore store(buffer);
        Engine<BinnedStore>(r, plan, port, delays, store).run(mask);
    } else {
        UnbinnedStore store(buffer);
        Engine<UnbinnedStore>(r, plan, port, delays, store).run(mask);
    }
}

} // namespace

void readFrame(const Readout& readout, int32_t port, int32_t a, int32_t b, uint16_t* buffer,
               bool binned, InterruptMask& mask) {
    Plan plan;
    plan.shifts = readout.shifts;
    plan.rows = readout.rows;
    plan.firstWindowRow = 0;
    plan.lastWindowRow = static_cast<int32_t>(readout.rows) - 1;
    setReadClocks(plan, readout, readout.firstReadable, readout.lastReadable);
    execute(readout, plan, port, a, b, buffer, binned, mask);
}

void readFocus(const FocusReadout& focus, int32_t port, int32_t a, int32_t b, uint16_t* buffer,
               int32_t x, int32_t y, int32_t ysize, int32_t xsize, bool binned,
               InterruptMask& mask) {
    // Low 16 bits, unsigned; the binned reads double them in 16 bits. From here on signed 32-bit
    // arithmetic, so that a window above row 0 simply starts at a negative row.
    auto window = [binned](int32_t value) {
        const auto v = static_cast<uint16_t>(value);
        return static_cast<int32_t>(binned ? static_cast<uint16_t>(2 * v) : v);
    };
    const int32_t wx = window(x);
    const int32_t wy = window(y);
    const int32_t wysize = window(ysize);
    const int32_t wxsize = window(xsize);
    const Readout& r = focus.readout;

    Plan plan;
    if (focus.rowRule == FocusRows::Window) {
        plan.shifts = r.shifts;
        plan.rows = r.rows;
        plan.firstWindowRow = focus.rowOffset + wy;
        plan.lastWindowRow = focus.rowOffset + wy + wysize - 1;
    } else {
        plan.shifts = static_cast<uint32_t>(wy);
        plan.rows = wy < r.rows ? r.rows - static_cast<uint32_t>(wy) : 0;
        plan.firstWindowRow = 0;
        plan.lastWindowRow = wysize - 1;
    }
    setReadClocks(plan, r, focus.clockOffset + wx, focus.clockOffset + wx + wxsize - 1);
    execute(r, plan, port, a, b, buffer, binned, mask);
}

} // namespace ombrel::camlib
