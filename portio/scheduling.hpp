// Keeps the scheduler from cutting into timed port traffic (a wheel's pulse train, a readout
// with "interrupts off"): real-time priority and locked memory for as long as the guard lives,
// each only when asked for and permitted, and undone at the end.
#pragma once

#include "portio/portio.hpp"

#include <sched.h>

namespace ombrel::portio {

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
    bool raised_ = false;
    bool locked_ = false;
    bool realTime_ = false;
    int savedPolicy_ = SCHED_OTHER;
    sched_param savedParam_{};
};

} // namespace ombrel::portio
