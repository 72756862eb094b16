// The camera link shared by the three camera libraries: the port's registers, the busy waits
// in the counts the camera routines are written in, the three pixel transfers and the
// interrupt masking of the readouts.
#pragma once

#include "portio/portio.hpp"

#include <cstdint>

namespace ombrel::camlib {

// The delay counts of a call: a and b as passed (low 16 bits, unsigned) and the counts derived
// from them once per call in 16-bit unsigned arithmetic.
struct Delays {
    uint16_t a;  // about 2 µs with the caller's shortDelay
    uint16_t b;  // about 10 µs with the caller's longDelay
    uint16_t h;  // a div 2
    uint16_t h5; // 5 × h
    uint16_t q;  // (5 × a) div 2
    uint16_t a5; // 5 × a

    static Delays from(int32_t a, int32_t b) {
        const auto a16 = static_cast<uint16_t>(a);
        const auto h = static_cast<uint16_t>(a16 / 2);
        const auto a5 = static_cast<uint16_t>(5 * a16);
        return {a16,
                static_cast<uint16_t>(b),
                h,
                static_cast<uint16_t>(5 * h),
                static_cast<uint16_t>(a5 / 2),
                a5};
    }
};

// The three registers of the port at base B: data (B, written), status (B + 1, read) and
// control (B + 2, written).
class Port {
  public:
    explicit Port(int32_t base) : base_(static_cast<uint16_t>(base)) {}

    void D(uint8_t value) const { portio::write(base_, value); }
    void C(uint8_t value) const { portio::write(static_cast<uint16_t>(base_ + 2), value); }
    uint8_t S() const { return portio::read(static_cast<uint16_t>(base_ + 1)); }

  private:
    uint16_t base_;
};

// wait n: the counting loop runs n + 1 times (wait 0 still runs once).
inline void wait(uint32_t n) {
    portio::busyWait(uint64_t{n} + 1);
}

// The SXL8 column clock carries one counter across two waits: after a wait a (counter = a + 1)
// it goes on counting up to the next bound instead of starting again at 0.
// continue to n: inclusive bound, n - a more iterations when n > a.
inline void continueTo(uint32_t n, uint32_t a) {
    if (n > a) portio::busyWait(n - a);
}
// continue below n: exclusive bound, n - a - 1 more iterations when n > a + 1.
inline void continueBelow(uint32_t n, uint32_t a) {
    if (n > a + 1) portio::busyWait(n - a - 1);
}
// A fresh count below n from 0: n iterations.
inline void countBelow(uint32_t n) {
    portio::busyWait(n);
}

// SXL8: three nibbles on status bits 3-6 selected by the control register (0x02, 0x00, 0x04);
// the 12-bit sample arrives in bits 4-15. Leaves the control register at 0x04.
uint16_t threeNibbleRead(const Port& port);

// HX516 and MX516 normal interface: sixteen bits on status bit 5, clocked by the data bytes
// low/high. The MX516 reads the status twice per bit and keeps the second reading. The first
// bit falls off the top, so bit 0 is always 0. Leaves the data register at `low`.
struct SerialClock {
    uint8_t low;
    uint8_t high;
    bool doubleStatusRead;
};
inline constexpr SerialClock kHx516Serial{0x54, 0x55, false};
inline constexpr SerialClock kMx516Serial{0x44, 0x45, true};
uint16_t serialRead(const Port& port, SerialClock clock);

// HX516 and MX516 fast interface: four nibbles on status bits 3-6, the nibble selected by the
// data register. With GroupWait::WaitA each group waits a just before its last data byte.
enum class GroupWait { None, WaitA };
uint16_t fastFourNibbleRead(const Port& port, GroupWait groupWait, const Delays& delays);

// The interrupt flag: full-frame readouts compare its low 8 bits with 1, focus readouts its low
// 16 bits.
inline bool fullFrameMasksInterrupts(int32_t ints) {
    return (ints & 0xff) == 1;
}
inline bool focusMasksInterrupts(int32_t ints) {
    return (ints & 0xffff) == 1;
}

// Masks interrupts at mask() when the caller asked for it and unmasks them again as the
// readout's very last step; with the flag off it never touches the interrupt state.
class InterruptMask {
  public:
    explicit InterruptMask(bool requested) : requested_(requested) {}
    InterruptMask(const InterruptMask&) = delete;
    InterruptMask& operator=(const InterruptMask&) = delete;
    ~InterruptMask() {
        if (masked_) portio::enableInterrupts();
    }
    void mask() {
        if (requested_ && !masked_) {
            portio::disableInterrupts();
            masked_ = true;
        }
    }

  private:
    bool requested_;
    bool masked_ = false;
};

// Timetest of the three libraries: camlib1 measures with the double-precision count-down loop,
// camlib2 and camlib3 with the single-precision count-up loop.
void storeTimetest(int16_t* result, portio::CalibrationLoop loop);

} // namespace ombrel::camlib
