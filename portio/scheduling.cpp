#include "portio/scheduling.hpp"

#include "portio/busy_wait.hpp"

#include <cerrno>
#include <ctime>
#include <sys/mman.h>

namespace ombrel::portio {

SchedulingCalls::~SchedulingCalls() = default;

namespace {

// Above every ordinary task, below the kernel's own real-time threads (interrupt threads run at
// 50): the traffic only has to win against the rest of user space.
constexpr int kTimedTrafficPriority = 10;

class SystemSchedulingCalls final : public SchedulingCalls {
  public:
    int getScheduler() override { return sched_getscheduler(0); }
    int getParam(sched_param& param) override { return sched_getparam(0, &param); }
    int setScheduler(int policy, const sched_param& param) override {
        return sched_setscheduler(0, policy, &param);
    }
    int lockMemory() override { return mlockall(MCL_CURRENT); }
    int unlockMemory() override { return munlockall(); }
    int64_t monotonicNs() override { return portio::monotonicNs(); }
    void sleepUntil(int64_t wakeNs) override {
        timespec wake{};
        wake.tv_sec = static_cast<time_t>(wakeNs / 1'000'000'000);
        wake.tv_nsec = static_cast<long>(wakeNs % 1'000'000'000);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
        }
    }
};

SchedulingCalls* testCalls = nullptr;

} // namespace

SchedulingCalls& schedulingCalls() {
    // Never destroyed, like the port layer that uses it.
    static auto* system = new SystemSchedulingCalls;
    return testCalls != nullptr ? *testCalls : *system;
}

void useSchedulingCalls(SchedulingCalls* calls) {
    testCalls = calls;
}

SchedulingGuard::SchedulingGuard(bool realTime, bool lockMemory) : calls_(schedulingCalls()) {
    if (realTime) {
        savedPolicy_ = calls_.getScheduler();
        calls_.getParam(savedParam_);
        // A caller that already runs real-time keeps its own priority.
        if (savedPolicy_ == SCHED_OTHER || savedPolicy_ == SCHED_BATCH) {
            sched_param fifo{};
            fifo.sched_priority = kTimedTrafficPriority;
            raised_ = calls_.setScheduler(SCHED_FIFO, fifo) == 0;
        }
    }
    const int policy = calls_.getScheduler();
    realTime_ = policy == SCHED_FIFO || policy == SCHED_RR;
    // Only what is mapped now: timed traffic allocates nothing.
    if (lockMemory) locked_ = calls_.lockMemory() == 0;
}

SchedulingGuard::~SchedulingGuard() {
    if (raised_) calls_.setScheduler(savedPolicy_, savedParam_);
    if (locked_) calls_.unlockMemory();
}

} // namespace ombrel::portio
