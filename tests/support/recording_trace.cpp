/*
 * Swaps the port layer's backend, delay rate and trace sink around a test.
 */
#include "tests/support/recording_trace.hpp"

#include <memory>

namespace ombrel::testing {

void PortTest::SetUp() {
    portio::resetFromEnvironment();
    auto scripted = std::make_unique<ScriptedBackend>();
    // Taken before the move, which leaves scripted empty.
    backend = scripted.get();
    portio::useBackend(std::move(scripted));
    portio::setDelayRate(0);
    portio::setTraceSink(&trace);
}

void PortTest::TearDown() {
    portio::setTraceSink(nullptr);
    portio::resetFromEnvironment();
}

} // namespace ombrel::testing
