// The driver holds a real camera port for itself: with direct port access it claims the port's
// /dev/parportN exclusively on top, and a port held elsewhere (the program, another driver, the
// printer driver) is refused with a message saying so, with or without direct access.
#include "indi/port_claim.hpp"

#include "tests/support/fake_device_calls.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace ombrel::indi {
namespace {

using testing::FakeDeviceCalls;

struct Machine {
    const char* name;
    int iopermError;  // 0: direct port access granted
    int claimError;   // errno of PPCLAIM: ENXIO while someone else holds the port
    bool refused;     // the claim says why not
    bool driverHolds; // the claim itself holds /dev/parport0 (direct access: nobody else does)
};

void PrintTo(const Machine& m, std::ostream* out) {
    *out << m.name;
}

class PortClaimTest : public ::testing::TestWithParam<Machine> {
  protected:
    void SetUp() override {
        device.iopermError = GetParam().iopermError;
        if (GetParam().claimError != 0) device.ioctlErrors["PPCLAIM"] = GetParam().claimError;
        portio::useDeviceCalls(&device);
    }
    void TearDown() override { portio::useDeviceCalls(nullptr); }

    bool called(const std::string& line) const {
        return std::find(device.calls.begin(), device.calls.end(), line) != device.calls.end();
    }

    FakeDeviceCalls device;
};

TEST_P(PortClaimTest, HoldsThePortOrSaysWhoHasIt) {
    const Machine& m = GetParam();
    PortClaim claim;
    const std::string problem = claim.claim(0x378);
    if (m.refused) {
        EXPECT_NE(problem.find("held by another program or driver"), std::string::npos)
            << problem;
    } else {
        EXPECT_EQ(problem, "");
    }
    // Held for the connection only where direct access would bypass ppdev.
    EXPECT_EQ(device.openDevices.size(), m.driverHolds ? 1u : 0u);
    if (m.driverHolds) {
        EXPECT_TRUE(called("ioctl /dev/parport0 PPEXCL"));
        EXPECT_TRUE(called("ioctl /dev/parport0 PPCLAIM"));
    }
    claim.release();
    EXPECT_TRUE(device.openDevices.empty());
    if (m.driverHolds) {
        EXPECT_TRUE(called("ioctl /dev/parport0 PPRELEASE"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Machines, PortClaimTest,
    ::testing::Values(Machine{"directAccessPortFree", 0, 0, false, true},
                      Machine{"directAccessPortHeld", 0, ENXIO, true, false},
                      Machine{"ppdevPortFree", EPERM, 0, false, false},
                      Machine{"ppdevPortHeld", EPERM, ENXIO, true, false}),
    [](const ::testing::TestParamInfo<Machine>& info) { return std::string(info.param.name); });

} // namespace
} // namespace ombrel::indi
