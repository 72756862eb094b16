/*
 * Keeps policy, priority, memory lock and clock as plain values that the calls change at once,
 * without touching the real thread. Changes and sleeps go into one event list, so their order can
 * be checked.
 */
#include "tests/support/fake_scheduling.hpp"

#include <cerrno>

namespace ombrel::testing {

std::string policyName(int policy) {
    switch (policy) {
    case SCHED_OTHER:
        return "OTHER";
    case SCHED_FIFO:
        return "FIFO";
    case SCHED_RR:
        return "RR";
    case SCHED_BATCH:
        return "BATCH";
    default:
        return std::to_string(policy);
    }
}

int FakeScheduling::getParam(sched_param& param) {
    param = sched_param{};
    param.sched_priority = priority;
    return 0;
}

int FakeScheduling::setScheduler(int newPolicy, const sched_param& param) {
    // A refusal returns before anything is stored or logged, so policy and priority stay as they
    // were.
    const bool realTime = newPolicy == SCHED_FIFO || newPolicy == SCHED_RR;
    if (realTime && !realTimePermitted) {
        errno = EPERM;
        return -1;
    }
    policy = newPolicy;
    priority = param.sched_priority;
    events.push_back("policy " + policyName(policy) + " " + std::to_string(priority));
    return 0;
}

int FakeScheduling::lockMemory() {
    locked = true;
    events.push_back("lock");
    return 0;
}

int FakeScheduling::unlockMemory() {
    locked = false;
    events.push_back("unlock");
    return 0;
}

int64_t FakeScheduling::monotonicNs() {
    // The value from before the step is returned: with the defaults, 1000000000 and then
    // 1000010000.
    const int64_t reading = now;
    now += step;
    return reading;
}

void FakeScheduling::sleepUntil(int64_t wakeNs) {
    events.push_back("sleep");
    // A wake time already past leaves the clock alone, so it cannot run backwards.
    if (wakeNs > now) now = wakeNs;
}

} // namespace ombrel::testing
