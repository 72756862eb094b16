// Byte-and-wait sequences as data: the camera routines are written as short runs of data and
// control register writes and busy waits, and each model keeps its runs in tables that one
// interpreter plays onto the port.
#pragma once

#include "camlib/link.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace ombrel::camlib {

// The delay counts a sequence can name. All but the last two are the counts of Delays; b div 2
// and 1000 × b are used by a few clocking commands.
enum class Count : uint8_t { A, B, H, H5, Q, A5, HalfB, ThousandB };

// The counts of one call, resolved once from its a and b.
class Counts {
  public:
    explicit Counts(const Delays& d)
        : value_{d.a, d.b, d.h, d.h5, d.q, d.a5, static_cast<uint32_t>(d.b / 2),
                 // computed in 32 bits from the 16-bit b, so it reaches 65,535,000
                 uint32_t{d.b} * 1000u} {}

    uint32_t operator[](Count c) const { return value_[static_cast<std::size_t>(c)]; }
    uint32_t operator[](uint8_t c) const { return value_[c]; }
    uint32_t a() const { return value_[0]; }

  private:
    std::array<uint32_t, 8> value_;
};

enum class Op : uint8_t {
    Data,          // D x
    Control,       // C x
    Wait,          // wait n: n + 1 iterations
    ContinueTo,    // the counter of the preceding wait a goes on up to n (inclusive)
    ContinueBelow, // ... up to n exclusive
    CountBelow,    // a fresh count from 0 below n: n iterations
};

struct Step {
    Op op;
    uint8_t arg; // the byte, or the Count
};

constexpr Step D(uint8_t value) {
    return {Op::Data, value};
}
constexpr Step C(uint8_t value) {
    return {Op::Control, value};
}
constexpr Step Wait(Count n) {
    return {Op::Wait, static_cast<uint8_t>(n)};
}
constexpr Step ContinueTo(Count n) {
    return {Op::ContinueTo, static_cast<uint8_t>(n)};
}
constexpr Step ContinueBelow(Count n) {
    return {Op::ContinueBelow, static_cast<uint8_t>(n)};
}
constexpr Step CountBelow(Count n) {
    return {Op::CountBelow, static_cast<uint8_t>(n)};
}

// A short fixed sequence, stored inline so that the tables are plain constants.
struct Seq {
    static constexpr std::size_t kCapacity = 16;
    std::array<Step, kCapacity> steps{};
    uint8_t size = 0;

    constexpr Seq() = default;
    constexpr Seq(std::initializer_list<Step> list) {
        for (const Step s : list) {
            // A table that does not fit is a compile-time error, not a silent truncation.
            if (size == kCapacity) throw "sequence longer than Seq::kCapacity";
            steps[size++] = s;
        }
    }
};

// Plays one sequence onto the port.
inline void play(const Port& port, const Counts& counts, const Seq& seq) {
    for (uint8_t i = 0; i < seq.size; ++i) {
        const Step s = seq.steps[i];
        switch (s.op) {
        case Op::Data:
            port.D(s.arg);
            break;
        case Op::Control:
            port.C(s.arg);
            break;
        case Op::Wait:
            wait(counts[s.arg]);
            break;
        case Op::ContinueTo:
            continueTo(counts[s.arg], counts.a());
            break;
        case Op::ContinueBelow:
            continueBelow(counts[s.arg], counts.a());
            break;
        case Op::CountBelow:
            countBelow(counts[s.arg]);
            break;
        }
    }
}

inline void repeat(uint32_t times, const Port& port, const Counts& counts, const Seq& seq) {
    for (uint32_t i = 0; i < times; ++i)
        play(port, counts, seq);
}

} // namespace ombrel::camlib
