// What the core asks of the machine, or the answers a test put in instead.
#include "app/core/camera/MachineAnswers.hpp"

#include "portio/simulator_setup.hpp"

#include <ctime>
#include <utility>

namespace ombrel::core {

namespace {

// Built on first use, so an answer can be put in whatever the order of static initialisation; it
// starts empty, which means the machine is asked.
ClockResolutionAnswer& clockResolutionAnswer() {
    static ClockResolutionAnswer answer;
    return answer;
}

PortProblemAnswer& portProblemAnswer() {
    static PortProblemAnswer answer;
    return answer;
}

int64_t clockResolutionNs() {
    if (clockResolutionAnswer()) return clockResolutionAnswer()();
    timespec resolution{};
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) return -1;
    // The seconds are widened to 64 bits before the multiplication; a resolution of 4 ms gives
    // 4000000.
    return int64_t{resolution.tv_sec} * 1'000'000'000 + resolution.tv_nsec;
}

} // namespace

void answerClockResolution(ClockResolutionAnswer answer) {
    clockResolutionAnswer() = std::move(answer);
}

void answerPortProblem(PortProblemAnswer answer) {
    portProblemAnswer() = std::move(answer);
}

bool detectHiResTimers() {
    const int64_t resolution = clockResolutionNs();
    // The lower bound keeps the -1 of a failed query from passing as a fine clock: 1 and 1000 give
    // true, 4000000 false.
    return resolution >= 0 && resolution <= 1000;
}

std::string portProblem(uint16_t base) {
    return portProblemAnswer() ? portProblemAnswer()(base) : portio::hardwarePortProblem(base);
}

} // namespace ombrel::core
