// The wheel's protection against the scheduler, seen at each write of a train that Rotor sends
// at a positive rate: a fake scheduler says which policy the thread runs under at every edge
// and where the train sleeps, and its clock moves on by itself, so nothing here is timed.
#include "ombrel/rotor.h"
#include "portio/portio.hpp"
#include "portio/scheduling.hpp"
#include "rotor/pulse_train.hpp"
#include "tests/support/fake_scheduling.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace ombrel::testing {
namespace {

// Logs each write with the policy in force at that moment into the scheduler's own events.
class PolicyAtEachWrite final : public portio::Backend {
  public:
    explicit PolicyAtEachWrite(FakeScheduling& scheduling) : scheduling_(scheduling) {}
    const char* name() const override { return "policy-at-each-write"; }
    void write(uint16_t address, uint8_t value) override {
        char line[32];
        std::snprintf(line, sizeof line, "W %x %02x ", unsigned{address}, unsigned{value});
        scheduling_.events.push_back(line + policyName(scheduling_.policy));
    }
    uint8_t read(uint16_t) override { return 0xff; }

  private:
    FakeScheduling& scheduling_;
};

struct ProtectionCase {
    const char* what;
    bool realTimePermitted;
    int callerPolicy;
    int callerPriority;
    int16_t layerRate; // 0: waits take no time
    // What the events must show.
    const char* policyDuring;
    bool raisedAndRestored; // FIFO 10 before the train, the caller's policy after it
    bool sleepsEveryFourth;
};

TEST(WheelProtection, RealTimeForTheTrainASleepAfterEveryFourthPulseAndTheOldPolicyAfter) {
    const ProtectionCase cases[] = {
        {"real-time permitted", true, SCHED_OTHER, 0, 10, "FIFO", true, true},
        {"a batch caller", true, SCHED_BATCH, 0, 10, "FIFO", true, true},
        {"an ordinary user without real-time", false, SCHED_OTHER, 0, 10, "OTHER", false, false},
        {"a caller real-time already keeps its own", true, SCHED_RR, 20, 10, "RR", false, true},
        {"a train that takes no time", true, SCHED_OTHER, 0, 0, "OTHER", false, false},
    };
    for (const ProtectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeScheduling scheduling;
        scheduling.realTimePermitted = c.realTimePermitted;
        scheduling.policy = c.callerPolicy;
        scheduling.priority = c.callerPriority;
        portio::resetFromEnvironment();
        portio::useSchedulingCalls(&scheduling);
        portio::useBackend(std::make_unique<PolicyAtEachWrite>(scheduling));
        portio::setDelayRate(c.layerRate);

        Rotor(1, 0, 10, 3, 1); // Homeyer position 3 on LPT1, 10 iterations per microsecond

        std::vector<std::string> expected;
        if (c.raisedAndRestored) expected.push_back("policy FIFO 10");
        for (int pulse = 1; pulse <= rotor::kPulsesPerTrain; ++pulse) {
            expected.push_back(std::string("W 378 01 ") + c.policyDuring);
            expected.push_back(std::string("W 378 00 ") + c.policyDuring);
            if (c.sleepsEveryFourth && pulse % 4 == 0) expected.push_back("sleep");
        }
        if (c.raisedAndRestored)
            expected.push_back("policy " + policyName(c.callerPolicy) + " " +
                               std::to_string(c.callerPriority));
        EXPECT_EQ(scheduling.events, expected);
        EXPECT_EQ(scheduling.policy, c.callerPolicy);
        EXPECT_FALSE(scheduling.locked);

        portio::useSchedulingCalls(nullptr);
        portio::resetFromEnvironment();
    }
}

} // namespace
} // namespace ombrel::testing
