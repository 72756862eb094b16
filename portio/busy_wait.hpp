// The timing core of the port layer: virtual loop iterations spun off against the monotonic
// clock at the calibrated rate.
#pragma once

#include <cstdint>
#include <ctime>

namespace ombrel::portio {

// The monotonic clock in nanoseconds, what every wait spins against.
inline int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// One step of a spin: tells the processor that this is a wait loop.
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Spins until iterations / rate microseconds have passed (no trace, no backend).
void spinIterations(uint64_t iterations);

// Traces and reports `iterations` like busyWait() but takes no time: the caller spins for them
// (RunningCount).
void countIterations(uint64_t iterations);

// Back to "never calibrated": the next wait calibrates first.
void forgetCalibration();

} // namespace ombrel::portio
