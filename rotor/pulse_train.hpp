// The wheel's pulse train: which line carries it, how wide the pulses are, and the train itself.
#pragma once

#include <cstdint>
#include <optional>

namespace ombrel::rotor {

inline constexpr int kPulsesPerTrain = 100;
inline constexpr int32_t kPeriodUs = 18'200;

// The register that carries the pulses and its two levels.
struct Line {
    uint16_t address;
    uint8_t active;
    uint8_t idle;
    bool operator==(const Line&) const = default;
};

// A serial port (comPort 1..4: modem-control register at base + 4, DTR/RTS/OUT2) wins over a
// parallel one (lptPort 1..3: data bit 0); neither gives no line.
std::optional<Line> chooseLine(int16_t lptPort, int16_t comPort);

enum class Wheel { Homeyer, Cfw8 };
inline Wheel wheelFrom(int16_t wheel) {
    return wheel == 1 ? Wheel::Homeyer : Wheel::Cfw8;
}

// The pulse width in microseconds of position 1..6 on this wheel; none for other positions.
std::optional<int32_t> pulseWidthUs(Wheel wheel, int16_t position);

// The loop counts of one period: the pulse, then the rest of the period on the same counter.
// Each phase counts at least one step, as a counter that is tested after its increment does.
struct PeriodCounts {
    uint32_t pulse;
    uint32_t rest;
};
PeriodCounts periodCounts(int32_t widthUs, int16_t unit);

// The speed at which the train's counts are spun, in iterations per microsecond: the caller's
// unit, so that w x unit iterations last w microseconds whatever calibration the port layer
// remembers. A layer whose rate is 0 takes no time for any wait, and neither does a unit of 0 or
// below.
int countingRate(int16_t unit, int layerRate);

// How the train keeps the scheduler from stretching its pulses.
struct Protection {
    bool realTime = false;   // SCHED_FIFO for the length of the train, when permitted
    bool lockMemory = false; // mlockall for the length of the train, when permitted
    // When the train runs real-time, every yieldEvery-th period (0: never) sleeps for yieldNs
    // right after its pulse and spins the rest as usual; the counted iterations stay the same.
    int yieldEvery = 0;
    int64_t yieldNs = 0;
};
// What Rotor uses, chosen by timing the edges under load (bench/rotor_bench.cpp): real-time
// priority keeps ordinary tasks out of the pulses, but a real-time loop that never lets go of the
// processor for 1.8 s is stopped by the kernel for tens of milliseconds once the other tasks
// have starved long enough. Sleeping 10 ms after every fourth pulse hands them about a seventh of
// the processor, which keeps that from happening. Only the pulse after a sleep starts from cold
// caches (a microsecond short at worst); locking the memory showed no gain.
Protection defaultProtection();

// Sends the train: each period writes the pulse level, counts the pulse, writes the
// between-pulse level and counts on to the end of the period. The Homeyer pulse is the active
// level, the CFW-8's the idle one. `rate` is the speed of the counting in iterations per
// microsecond.
void sendPulseTrain(const Line& line, Wheel wheel, PeriodCounts counts, int rate,
                    const Protection& protection);

} // namespace ombrel::rotor
