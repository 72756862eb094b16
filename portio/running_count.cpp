// A loop counter carried across port operations, timed from where it started.
#include "portio/busy_wait.hpp"
#include "portio/portio.hpp"
#include "portio/scheduling.hpp"

#include <cmath>

namespace ombrel::portio {

RunningCount::RunningCount(int rate)
    : startNs_(schedulingCalls().monotonicNs()), rate_(rate < 0 ? 0 : rate) {}

void RunningCount::countOn(uint64_t iterations, int64_t mayYieldUntilNs) {
    countIterations(iterations);
    counted_ += iterations;
    if (rate_ == 0) return;
    // Nanoseconds from the start for everything counted so far; in double so that a long train
    // of counts does not lose the fractions of a microsecond.
    SchedulingCalls& calls = schedulingCalls();
    const double ns = static_cast<double>(counted_) * 1000.0 / rate_;
    const int64_t deadline = startNs_ + static_cast<int64_t>(std::llround(ns));
    if (mayYieldUntilNs > 0 && deadline - calls.monotonicNs() > mayYieldUntilNs) {
        calls.sleepUntil(deadline - mayYieldUntilNs);
    }
    while (calls.monotonicNs() < deadline)
        cpuRelax();
}

} // namespace ombrel::portio
