// Keeps the scheduler from cutting into timed port traffic (a wheel's pulse train, a readout
// with "interrupts off"): real-time priority and locked memory for as long as the guard lives,
// each only when asked for and permitted, and undone at the end.
#pragma once

#include "portio/portio.hpp"

#include <cstdint>
#include <sched.h>

namespace ombrel::portio {

// The system calls that decide when the port layer's thread runs: its scheduling policy, its
// locked memory, and the clock and sleep of a running count. A test puts a fake in that records
// them and answers at once (a clock that moves on by itself, a sleep that returns at its end),
// so that what the protection does can be seen without timing anything.
class OMBREL_PORTIO_API SchedulingCalls {
  public:
    virtual ~SchedulingCalls();
    // sched_getscheduler, sched_getparam and sched_setscheduler of the calling thread; -1 with
    // errno set when they fail.
    virtual int getScheduler() = 0;
    virtual int getParam(sched_param& param) = 0;
    virtual int setScheduler(int policy, const sched_param& param) = 0;
    // mlockall(MCL_CURRENT) and munlockall().
    virtual int lockMemory() = 0;
    virtual int unlockMemory() = 0;
    // The monotonic clock in nanoseconds, and a sleep until it shows `wakeNs`.
    virtual int64_t monotonicNs() = 0;
    virtual void sleepUntil(int64_t wakeNs) = 0;
};

// The calls in use: the system's unless a test put its own in. nullptr goes back to the
// system's; the fake must outlive every guard and count made while it was in.
OMBREL_PORTIO_API SchedulingCalls& schedulingCalls();
OMBREL_PORTIO_API void useSchedulingCalls(SchedulingCalls* calls);

class OMBREL_PORTIO_API SchedulingGuard {
  public:
    SchedulingGuard(bool realTime, bool lockMemory);
    ~SchedulingGuard();
    SchedulingGuard(const SchedulingGuard&) = delete;
    SchedulingGuard& operator=(const SchedulingGuard&) = delete;

    bool raised() const { return raised_; }
    // The thread runs under a real-time policy, raised here or by its caller.
    bool realTime() const { return realTime_; }
    bool locked() const { return locked_; }

  private:
    SchedulingCalls& calls_;
    bool raised_ = false;
    bool locked_ = false;
    bool realTime_ = false;
    int savedPolicy_ = SCHED_OTHER;
    sched_param savedParam_{};
};

} // namespace ombrel::portio
