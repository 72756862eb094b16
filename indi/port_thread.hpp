// The one thread that touches the ports: every camera routine and every wheel move of the driver
// runs here, one after the other in the order asked, so that two readouts never interleave on
// the port and the driver's event loop keeps answering (abort, the wheel, status) while a
// routine blocks for a whole readout. What follows a job (`then`) runs back on the event loop.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ombrel::indi {

class PortThread {
  public:
    using Job = std::function<void()>;

    PortThread();
    // Waits for the job in hand (a readout cannot be cut short on the port) and drops the rest.
    ~PortThread();
    PortThread(const PortThread&) = delete;
    PortThread& operator=(const PortThread&) = delete;

    // `job` on the port thread after every job posted before it, then `then` on the event loop.
    void post(Job job, Job then = {});
    // Jobs posted and not yet finished (the one running included).
    int pending() const;

  private:
    void run();
    static void wake(int fd, void* self);

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::pair<Job, Job>> queue_;
    std::deque<Job> finished_;
    int pending_ = 0;
    bool stopping_ = false;
    int pipe_[2] = {-1, -1};
    int callback_ = -1;
    std::thread thread_;
};

} // namespace ombrel::indi
