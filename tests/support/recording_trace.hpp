// In-memory trace for tests: every event as its trace line ("W 378 16", "T 25", ...), plus a
// fixture that puts a scripted backend and this trace in for each test and takes them out again.
#pragma once

#include "portio/portio.hpp"
#include "tests/support/scripted_backend.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ombrel::testing {

class RecordingTrace final : public portio::TraceSink {
  public:
    void record(const portio::TraceEvent& event) override {
        lines.push_back(portio::formatTraceLine(event));
    }
    std::vector<std::string> lines;
};

// Waits take no time (rate 0) unless a test sets a rate.
class PortTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    ScriptedBackend* backend = nullptr; // owned by the port layer while the test runs
    RecordingTrace trace;
};

} // namespace ombrel::testing
