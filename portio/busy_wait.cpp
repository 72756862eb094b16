#include "portio/busy_wait.hpp"
#include "portio/portio.hpp"

#include <cmath>
#include <ctime>

namespace ombrel::portio {
namespace {

constexpr int kNeverCalibrated = -1;
int rate = kNeverCalibrated;

// Shorter waits are over before the clock could be read twice; they return at once.
constexpr double kShortestSpinNs = 25.0;

// The measuring loops keep their counters in memory (volatile) so that the compiler can neither
// drop nor shorten them: they run exactly as written.
void countDownLoop() {
    volatile int32_t counter = 10'000'000;
    while (counter > 0)
        counter = counter - 1;
}

void countUpLoop() {
    volatile int32_t counter = 0;
    volatile int32_t second = 0;
    while (counter < 10'000'000) {
        second = second + 1;
        counter = counter + 1;
    }
}

} // namespace

int16_t delayRateFromElapsed(CalibrationLoop loop, int64_t elapsedMs) {
    // Iterations per microsecond: 10,000,000 / ((elapsed / 1000) * 1,000,000). No tick means a
    // zero divisor, which reports 0.
    if (elapsedMs <= 0) return 0;
    double perMicrosecond = 0;
    if (loop == CalibrationLoop::CountDownDouble) {
        perMicrosecond = 10'000'000.0 / ((static_cast<double>(elapsedMs) / 1000.0) * 1'000'000.0);
    } else {
        perMicrosecond = static_cast<double>(
            10'000'000.0f / ((static_cast<float>(elapsedMs) / 1000.0f) * 1'000'000.0f));
    }
    // Capped so that ten times the rate (the long delay) fits the caller's signed 16 bits.
    if (perMicrosecond >= kMaxDelayRate) return kMaxDelayRate;
    return static_cast<int16_t>(std::trunc(perMicrosecond));
}

int16_t calibrate(CalibrationLoop loop) {
    const int64_t start = processMilliseconds();
    if (loop == CalibrationLoop::CountDownDouble) {
        countDownLoop();
    } else {
        countUpLoop();
    }
    const int64_t end = processMilliseconds();
    const int16_t result = delayRateFromElapsed(loop, end - start);
    setDelayRate(result);
    return result;
}

void setDelayRate(int16_t iterationsPerMicrosecond) {
    rate = iterationsPerMicrosecond < 0 ? 0 : iterationsPerMicrosecond;
}

int delayRate() {
    return rate;
}

void forgetCalibration() {
    rate = kNeverCalibrated;
}

void spinIterations(uint64_t iterations) {
    if (rate == kNeverCalibrated) calibrate(CalibrationLoop::CountDownDouble);
    if (rate == 0) return;
    const double ns = static_cast<double>(iterations) * 1000.0 / rate;
    if (ns < kShortestSpinNs) return;
    const int64_t deadline = monotonicNs() + static_cast<int64_t>(std::llround(ns));
    while (monotonicNs() < deadline)
        cpuRelax();
}

} // namespace ombrel::portio
