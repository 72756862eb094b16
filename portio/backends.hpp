// The backends the port layer brings itself, and its trace file.
#pragma once

#include "portio/portio.hpp"

#include <memory>
#include <string>

namespace ombrel::portio {

// Writes vanish, reads give 0xff like an open bus.
std::unique_ptr<Backend> makeNoneBackend();

// Real ports: direct I/O when the process may, else ppdev and the serial modem-control ioctls;
// a port that cannot be reached at all is reported once on stderr and behaves like "none".
std::unique_ptr<Backend> makeHardwareBackend();

// The simulated cameras and wheel of sim/, set up by configureSimulator() and the environment.
std::unique_ptr<Backend> makeSimulatorBackend();

// Appends trace lines to a file; nullptr (after a message on stderr) when it cannot be opened.
std::unique_ptr<TraceSink> openTraceFile(const std::string& path);

} // namespace ombrel::portio
