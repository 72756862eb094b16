/*
 * Plays a command table on the port, with delay counts derived once per call; the caller opens the
 * RoutineScope. Zero blocks skip the clear, so every command takes the same path.
 */
#include "camlib/clocking.hpp"

namespace ombrel::camlib {

namespace {

void runClear(const Clear& clear, const Port& port, const Counts& counts) {
    for (uint32_t block = 0; block < clear.blocks; ++block) {
        repeat(clear.shifts, port, counts, clear.shift);
        repeat(clear.clocks, port, counts, clear.clock);
    }
}

} // namespace

void runCommand(const Command& command, int32_t port, int32_t a, int32_t b) {
    const Port p(port);
    const Counts counts(Delays::from(a, b));
    play(p, counts, command.before);
    runClear(command.clear, p, counts);
    play(p, counts, command.after);
}

} // namespace ombrel::camlib
