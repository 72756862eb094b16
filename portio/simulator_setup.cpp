/*
 * Keeps one process-wide simulator setup. configureSimulator stores the caller's values unaltered,
 * then hands a copy with the environment's overrides to the active simulator, if there is one;
 * simulatorSetup returns the stored values without those overrides.
 */
#include "portio/simulator_setup.hpp"

#include "sim/simulator.hpp"

#include <cstdlib>

namespace ombrel::portio {
namespace {

SimulatorSetup& currentSetup() {
    static SimulatorSetup setup;
    return setup;
}

} // namespace

void configureSimulator(const SimulatorSetup& setup) {
    currentSetup() = setup;
    if (sim::Simulator* simulator = sim::activeSimulator()) {
        simulator->reconfigure(sim::settingsFromEnvironment(setup));
    }
}

SimulatorSetup simulatorSetup() {
    return currentSetup();
}

std::string environmentBackend() {
    const char* port = std::getenv("OMBREL_PORT");
    return port != nullptr ? port : "";
}

} // namespace ombrel::portio
