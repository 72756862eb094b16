/*
 * Runs queued jobs one at a time on a worker thread and returns their follow-ups to the INDI event
 * loop. post() queues the pair, run() does the job, then lists the follow-up as finished and
 * writes to a pipe that makes the event loop call wake(). One mutex guards both queues, the count
 * and the stop flag.
 */
#include "indi/port_thread.hpp"

#include <indidevapi.h>

#include <fcntl.h>
#include <unistd.h>

namespace ombrel::indi {

PortThread::PortThread() {
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) pipe_[0] = pipe_[1] = -1;
    if (pipe_[0] >= 0) callback_ = IEAddCallback(pipe_[0], &PortThread::wake, this);
    thread_ = std::thread([this] { run(); });
}

PortThread::~PortThread() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    cv_.notify_all();
    // Joined before the pipe closes, since run() still writes to it after its last job.
    thread_.join();
    if (callback_ >= 0) IERmCallback(callback_);
    for (int fd : pipe_)
        if (fd >= 0) close(fd);
}

void PortThread::post(Job job, Job then) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        queue_.emplace_back(std::move(job), std::move(then));
        ++pending_;
    }
    cv_.notify_one();
}

int PortThread::pending() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return pending_;
}

void PortThread::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        auto [job, then] = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        if (job) job();
        lock.lock();
        finished_.push_back(std::move(then));
        // One byte per finished job wakes the event loop; a full pipe already has it awake.
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(pipe_[1], &byte, 1);
    }
}

void PortThread::wake(int fd, void* self) {
    auto* thread = static_cast<PortThread*>(self);
    char bytes[64];
    // Emptied before the list is read: a job finishing later leaves a new byte, so its follow-up
    // isn't stranded.
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
    for (;;) {
        Job then;
        {
            const std::lock_guard<std::mutex> lock(thread->mutex_);
            if (thread->finished_.empty()) return;
            then = std::move(thread->finished_.front());
            thread->finished_.pop_front();
            // Counted down before the follow-up runs: with two jobs posted, the first one's
            // follow-up sees pending() at 1.
            --thread->pending_;
        }
        // Called unlocked, so it may post() again without deadlock.
        if (then) then();
    }
}

} // namespace ombrel::indi
