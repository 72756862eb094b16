// Runs a shell command for a test (a peer program that checks our files): its exit status, and
// what it printed on both outputs in `output`.
#pragma once

#include <string>

namespace ombrel::testing {

int runCommand(const std::string& command, std::string& output);

} // namespace ombrel::testing
