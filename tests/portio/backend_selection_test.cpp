// Which backend OMBREL_PORT chooses, and how a refused hardware port behaves.
#include "portio/hardware_paths.hpp"
#include "portio/portio.hpp"
#include "portio/simulator_setup.hpp"
#include "tests/support/scripted_backend.hpp"
#include "tests/support/unprivileged.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>

namespace ombrel {
namespace {

class BackendSelection : public ::testing::Test {
  protected:
    void TearDown() override {
        setenv("OMBREL_PORT", "none", 1);
        portio::setSimulatorFactory(nullptr);
        portio::resetFromEnvironment();
    }
    // Chooses through the environment as a fresh process would; returns what went to stderr.
    std::string startWith(const char* choice) {
        if (choice == nullptr) {
            unsetenv("OMBREL_PORT");
        } else {
            setenv("OMBREL_PORT", choice, 1);
        }
        ::testing::internal::CaptureStderr();
        portio::resetFromEnvironment();
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(BackendSelection, NoneDropsWritesAndReadsAnOpenBus) {
    for (const char* choice : {"none", static_cast<const char*>(nullptr), ""}) {
        EXPECT_EQ(startWith(choice), "");
        EXPECT_EQ(portio::backendName(), "none");
        portio::write(0x378, 0x16);
        EXPECT_EQ(portio::read(0x379), 0xff);
        EXPECT_EQ(portio::read(0x2fc), 0xff);
    }
}

TEST_F(BackendSelection, UnknownChoiceIsReportedAndBehavesAsNone) {
    const std::string err = startWith("parallel");
    EXPECT_NE(err.find("unknown port backend \"parallel\""), std::string::npos) << err;
    EXPECT_EQ(portio::backendName(), "none");
}

TEST_F(BackendSelection, SimulatorIsBuiltInAndATestMayReplaceIt) {
    EXPECT_EQ(startWith("simulator"), "");
    EXPECT_EQ(portio::backendName(), "simulator");

    portio::setSimulatorFactory([] { return std::make_unique<testing::ScriptedBackend>(); });
    EXPECT_EQ(portio::backendName(), "scripted"); // switched at once: the simulator is in use
    portio::setSimulatorFactory(nullptr);
    EXPECT_EQ(startWith("simulator"), "");
    EXPECT_EQ(portio::backendName(), "simulator");
}

TEST_F(BackendSelection, ATestBackendGivesWayToTheEnvironmentsChoiceAgain) {
    startWith("none");
    portio::useBackend(std::make_unique<testing::ScriptedBackend>());
    EXPECT_EQ(portio::backendName(), "scripted");
    portio::useBackend(nullptr);
    EXPECT_EQ(portio::backendName(), "none");
}

// Without the right to touch ports (an unprivileged user, no /dev/parport for 0x378) the real
// hardware backend says so once, with the reason, and then behaves like "none". Runs in a child
// process that gives up root; returns the child's exit code. What each device call does is
// tested with a fake machine in hardware_backend_test.cpp; this is the same path on this one.
int refusedPortChild() {
    if (!testing::becomeUnprivileged()) return 10;
    const std::string log = "/tmp/ombrel-refused-" + std::to_string(getpid()) + ".txt";
    if (std::freopen(log.c_str(), "w", stderr) == nullptr) return 11;
    portio::selectBackend("hardware");
    portio::write(0x378, 0x16);
    const uint8_t status = portio::read(0x379);
    portio::write(0x37a, 0x04);
    std::fflush(stderr);
    std::ifstream in(log);
    const std::string err{std::istreambuf_iterator<char>(in), {}};
    std::remove(log.c_str());
    std::size_t reports = 0;
    for (std::size_t at = err.find("0x378"); at != std::string::npos;
         at = err.find("0x378", at + 1)) {
        ++reports;
    }
    // The reason is the one the program is told before it chooses a backend, and it carries
    // the system's own text (EPERM for a user, ENOSYS where the kernel has no port permissions
    // at all).
    const std::string reason = portio::hardwarePortProblem(0x378);
    const bool reasonGiven = !reason.empty() && err.find(reason) != std::string::npos &&
                             (reason.find(std::strerror(EPERM)) != std::string::npos ||
                              reason.find(std::strerror(ENOSYS)) != std::string::npos);
    return status == 0xff && reports == 1 && reasonGiven ? 0 : 12;
}

TEST(HardwareBackend, RefusedPortIsReportedOnceAndReadsAnOpenBus) {
#if !defined(__x86_64__) && !defined(__i386__)
    GTEST_SKIP() << "no port instructions on this processor, so no ioperm() to be refused";
#endif
    const std::string device = portio::parportPathFor(0x378);
    if (!device.empty() && std::filesystem::exists(device))
        GTEST_SKIP() << "this machine has a parallel port at 378 (" << device
                     << "), which an unprivileged user may be allowed to open";
    if (!testing::canBecomeUnprivileged())
        GTEST_SKIP() << "root may not switch to the nobody user here";
    EXPECT_EXIT(std::_Exit(refusedPortChild()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace ombrel
