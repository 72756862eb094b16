// The trace: its line format, when the pending wait line is written, and the trace file.
#include "portio/portio.hpp"
#include "tests/support/recording_trace.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>

namespace ombrel {
namespace {

using portio::TraceEvent;
using Kind = TraceEvent::Kind;
using Lines = std::vector<std::string>;

// Event fields in order: kind, address, value, wait count. A kind leaves the fields it does not
// print at 0; an Interrupts event carries its on or off state as the value.
struct FormatCase {
    TraceEvent event;
    const char* line;
};

TEST(TraceFormat, OneLinePerEventInLowerCaseHex) {
    // Addresses and values are hex, a value padded to two digits (0x0b gives 0b), while wait
    // counts are decimal; 65'535'001 shows that a count may exceed 16 bits.
    const FormatCase cases[] = {
        {{Kind::Write, 0x378, 0x16, 0}, "W 378 16"},
        {{Kind::Read, 0x379, 0x7f, 0}, "R 379 7f"},
        {{Kind::Write, 0x2fc, 0x0b, 0}, "W 2fc 0b"},
        {{Kind::Write, 0x3bc, 0xd5, 0}, "W 3bc d5"},
        {{Kind::Wait, 0, 0, 25}, "T 25"},
        {{Kind::Wait, 0, 0, 65'535'001}, "T 65535001"},
        {{Kind::Interrupts, 0, 0, 0}, "I 0"},
        {{Kind::Interrupts, 0, 1, 0}, "I 1"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(portio::formatTraceLine(c.event), c.line);
}

class TraceOrder : public testing::PortTest {};

TEST_F(TraceOrder, WaitsAddUpUntilTheNextEvent) {
    portio::write(0x378, 0x16);
    portio::busyWait(3);
    portio::busyWait(4);
    // This write first flushes the pending sum, 3 + 4 = 7, so T 7 lands between the two W lines.
    portio::write(0x378, 0x12);
    portio::busyWait(0); // nothing waited, nothing written
    backend->script = {0x5a};
    portio::read(0x379);
    portio::busyWait(2);
    portio::disableInterrupts();
    portio::busyWait(9);
    portio::enableInterrupts();
    EXPECT_EQ(trace.lines,
              (Lines{"W 378 16", "T 7", "W 378 12", "R 379 5a", "T 2", "I 0", "T 9", "I 1"}));
}

TEST_F(TraceOrder, ReturningRoutineWritesThePendingWait) {
    {
        // Leaving the block destroys the scope, and that is what writes the pending T 11200; no
        // later port event follows to do it.
        portio::RoutineScope scope;
        portio::write(0x278, 0x01);
        portio::busyWait(11'200);
    }
    EXPECT_EQ(trace.lines, (Lines{"W 278 01", "T 11200"}));
    portio::routineReturned(); // nothing pending: no empty T line
    EXPECT_EQ(trace.lines.size(), 2u);
}

TEST_F(TraceOrder, TheBackendStillSeesEveryByte) {
    portio::write(0x378, 0xd5);
    portio::write(0x37a, 0x06);
    EXPECT_EQ(backend->writes,
              (std::vector<testing::ScriptedBackend::Write>{{0x378, 0xd5}, {0x37a, 0x06}}));
}

// The trace file named by OMBREL_PORT_TRACE, whatever the backend.
class TraceFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time from sharing a file.
        path = std::filesystem::temp_directory_path() /
               ("ombrel-trace-" + std::to_string(getpid()) + ".txt");
        std::filesystem::remove(path);
    }
    void TearDown() override {
        // Unset before the reset, which reads the environment, so the next test does not inherit
        // this trace file.
        unsetenv("OMBREL_PORT_TRACE");
        setenv("OMBREL_PORT", "none", 1);
        portio::resetFromEnvironment();
        std::filesystem::remove(path);
    }
    std::string contents() const {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::filesystem::path path;
};

TEST_F(TraceFileTest, AppendsLinesOfTheNoneBackend) {
    // The temporary stream closes at the end of this statement, so the line is in the file before
    // the trace opens it.
    std::ofstream(path) << "earlier line\n";
    setenv("OMBREL_PORT_TRACE", path.c_str(), 1);
    setenv("OMBREL_PORT", "none", 1);
    portio::resetFromEnvironment();
    portio::setDelayRate(0);
    {
        portio::RoutineScope scope;
        portio::write(0x378, 0x16);
        portio::busyWait(25);
        EXPECT_EQ(portio::read(0x379), 0xff);
        portio::busyWait(5);
    }
    EXPECT_EQ(contents(), "earlier line\nW 378 16\nT 25\nR 379 ff\nT 5\n");
}

TEST_F(TraceFileTest, UnwritableTraceIsReportedAndTracingStaysOff) {
    // SetUp removed path, so the parent directory is missing and the open fails with "No such file
    // or directory"; a regular file left at path would give a different error.
    const std::string missing = (path / "no-such-dir" / "trace.txt").string();
    setenv("OMBREL_PORT_TRACE", missing.c_str(), 1);
    ::testing::internal::CaptureStderr();
    portio::resetFromEnvironment();
    portio::write(0x378, 0x16);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot open the port trace"), std::string::npos) << err;
    EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
}

} // namespace
} // namespace ombrel
