// Where camera calls run: one at a time, in order, never two at once.
#pragma once

#include "app/core/camera/CameraNames.hpp"

#include <QThread>

#include <functional>
#include <memory>

namespace ombrel::core {

class CameraRunner {
  public:
    virtual ~CameraRunner() = default;
    // Runs the call and returns when it is done.
    virtual void run(const CameraCall& call) = 0;
};

// On the asking thread (tests, tools).
class InlineRunner : public CameraRunner {
  public:
    void run(const CameraCall& call) override { call(); }
};

// On a worker thread of its own. While a call runs, the asking thread waits in an event loop
// that leaves the operator's input queued: windows keep painting and the desktop sees a live
// program, but nothing the operator does is handled before the call is over.
class CameraThread : public CameraRunner {
  public:
    CameraThread();
    ~CameraThread() override;
    CameraThread(const CameraThread&) = delete;
    CameraThread& operator=(const CameraThread&) = delete;

    void run(const CameraCall& call) override;

    // Every quarter of a second while a call runs: the seconds since it started.
    std::function<void(double seconds)> progress;

  private:
    QThread thread_;
    std::unique_ptr<QObject> worker_;
};

} // namespace ombrel::core
