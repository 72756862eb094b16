// What the core asks of the machine it runs on: how finely the monotonic clock resolves (whether
// a motorised wheel can be driven) and why the camera's real parallel port cannot be opened.
// Tests put fixed answers in, so that what they expect is the same on every machine; the program
// always asks the machine. Qt-free.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ombrel::core {

// The monotonic clock's resolution in nanoseconds, or -1 when the clock cannot say.
using ClockResolutionAnswer = std::function<int64_t()>;
// Why the real parallel port at `base` (0x378, 0x278, 0x3bc) cannot be opened; "" when it can.
using PortProblemAnswer = std::function<std::string(uint16_t base)>;

// An empty function goes back to asking the machine.
void answerClockResolution(ClockResolutionAnswer answer);
void answerPortProblem(PortProblemAnswer answer);

// 1 when the monotonic clock resolves a microsecond or better: the machine has the
// high-resolution timers a motorised wheel needs.
bool detectHiResTimers();
// Why the real parallel port at `base` cannot be opened; "" when it can.
std::string portProblem(uint16_t base);

} // namespace ombrel::core
