// The timing core of the port layer: virtual loop iterations spun off against the monotonic
// clock at the calibrated rate.
#pragma once

#include <cstdint>

namespace ombrel::portio {

// Spins until iterations / rate microseconds have passed (no trace, no backend).
void spinIterations(uint64_t iterations);

// Traces and reports `iterations` like busyWait() but takes no time: the caller spins for them
// (RunningCount).
void countIterations(uint64_t iterations);

// Back to "never calibrated": the next wait calibrates first.
void forgetCalibration();

} // namespace ombrel::portio
