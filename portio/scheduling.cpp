#include "portio/scheduling.hpp"

#include <sys/mman.h>

namespace ombrel::portio {
namespace {

// Above every ordinary task, below the kernel's own real-time threads (interrupt threads run at
// 50): the traffic only has to win against the rest of user space.
constexpr int kTimedTrafficPriority = 10;

} // namespace

SchedulingGuard::SchedulingGuard(bool realTime, bool lockMemory) {
    if (realTime) {
        savedPolicy_ = sched_getscheduler(0);
        sched_getparam(0, &savedParam_);
        // A caller that already runs real-time keeps its own priority.
        if (savedPolicy_ == SCHED_OTHER || savedPolicy_ == SCHED_BATCH) {
            sched_param fifo{};
            fifo.sched_priority = kTimedTrafficPriority;
            raised_ = sched_setscheduler(0, SCHED_FIFO, &fifo) == 0;
        }
    }
    const int policy = sched_getscheduler(0);
    realTime_ = policy == SCHED_FIFO || policy == SCHED_RR;
    // Only what is mapped now: timed traffic allocates nothing.
    if (lockMemory) locked_ = mlockall(MCL_CURRENT) == 0;
}

SchedulingGuard::~SchedulingGuard() {
    if (raised_) sched_setscheduler(0, savedPolicy_, &savedParam_);
    if (locked_) munlockall();
}

} // namespace ombrel::portio
