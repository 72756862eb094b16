// The port layer's thread as a test sees it: its scheduling policy changes only as the calls
// ask (real-time only when the test permits it), the clock moves on by `step` at each reading,
// and a sleep returns at once with the clock at its end. Each sleep and each change of policy is
// logged in `events`, where a test's backend may log its writes too, so that their order shows.
#pragma once

#include "portio/scheduling.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace ombrel::testing {

class FakeScheduling final : public portio::SchedulingCalls {
  public:
    // --- what the machine allows and where it starts ---
    bool realTimePermitted = true;
    int policy = SCHED_OTHER;
    int priority = 0;
    int64_t now = 1'000'000'000;
    int64_t step = 10'000;

    // --- what happened ---
    std::vector<std::string> events; // "sleep", "policy FIFO 10", "lock", "unlock"
    bool locked = false;

    int getScheduler() override { return policy; }
    int getParam(sched_param& param) override;
    int setScheduler(int policy, const sched_param& param) override;
    int lockMemory() override;
    int unlockMemory() override;
    int64_t monotonicNs() override;
    void sleepUntil(int64_t wakeNs) override;
};

// "OTHER", "FIFO", "RR", "BATCH".
std::string policyName(int policy);

} // namespace ombrel::testing
