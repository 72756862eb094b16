// The clocking commands (wipe, vertical shift, clear, start and end of an exposure, readying
// the sensor for a readout) as data: each is a fixed run of register writes and waits, some with
// a complete clear in the middle.
#pragma once

#include "portio/portio.hpp"

#include "camlib/sequence.hpp"

#include <cstdint>

namespace ombrel::camlib {

// blocks × [shifts × shift, clocks × clock]: blocks of row shifts alternating with blocks of a
// column-clock pattern. blocks = 0 is no clear at all.
struct Clear {
    uint16_t blocks = 0;
    uint16_t shifts = 0;
    Seq shift;
    uint16_t clocks = 0;
    Seq clock;
};

// before, then the clear (if any), then after.
struct Command {
    Seq before;
    Clear clear;
    Seq after;
};

// Plays a command with the call's port base and delay counts (low 16 bits of each).
void runCommand(const Command& command, int32_t port, int32_t a, int32_t b);

// An exported clocking routine: the command, then the end of the routine for the trace.
inline void clockingRoutine(const Command& command, int32_t port, int32_t a, int32_t b) {
    portio::RoutineScope scope;
    runCommand(command, port, a, b);
}

} // namespace ombrel::camlib
