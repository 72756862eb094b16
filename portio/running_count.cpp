// A loop counter carried across port operations, timed from where it started.
#include "portio/busy_wait.hpp"
#include "portio/portio.hpp"

#include <cerrno>
#include <cmath>
#include <ctime>

namespace ombrel::portio {
namespace {

void sleepUntil(int64_t wakeNs) {
    timespec wake{};
    wake.tv_sec = static_cast<time_t>(wakeNs / 1'000'000'000);
    wake.tv_nsec = static_cast<long>(wakeNs % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
}

} // namespace

RunningCount::RunningCount(int rate) : startNs_(monotonicNs()), rate_(rate < 0 ? 0 : rate) {}

void RunningCount::countOn(uint64_t iterations, int64_t mayYieldUntilNs) {
    countIterations(iterations);
    counted_ += iterations;
    if (rate_ == 0) return;
    // Nanoseconds from the start for everything counted so far; in double so that a long train
    // of counts does not lose the fractions of a microsecond.
    const double ns = static_cast<double>(counted_) * 1000.0 / rate_;
    const int64_t deadline = startNs_ + static_cast<int64_t>(std::llround(ns));
    if (mayYieldUntilNs > 0 && deadline - monotonicNs() > mayYieldUntilNs) {
        sleepUntil(deadline - mayYieldUntilNs);
    }
    while (monotonicNs() < deadline)
        cpuRelax();
}

} // namespace ombrel::portio
