/*
 * Runs the command through a pipe and gathers its output until it ends.
 */
#include "tests/support/run_command.hpp"

#include <array>
#include <cstdio>

namespace ombrel::testing {

int runCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        output += buffer.data();
    // A wait status: exit code 1 arrives as 256.
    return ::pclose(pipe);
}

} // namespace ombrel::testing
