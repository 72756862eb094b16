/*
 * Runs a camera call on a worker thread while the caller waits in a local event loop: the call is
 * queued to an object living on that thread, and its end is queued back to the loop, which then
 * quits.
 */
#include "app/core/capture/CameraThread.hpp"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace ombrel::core {

CameraThread::CameraThread() : worker_(std::make_unique<QObject>()) {
    thread_.setObjectName(QStringLiteral("camera"));
    worker_->moveToThread(&thread_);
    thread_.start();
}

CameraThread::~CameraThread() {
    thread_.quit();
    thread_.wait();
    // The worker belongs to the stopped thread; it is deleted here, with nothing left to run.
    worker_.reset();
}

void CameraThread::run(const CameraCall& call) {
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer ticker;
    ticker.setInterval(250);
    QObject::connect(&ticker, &QTimer::timeout, &loop, [this, &clock] {
        if (progress) progress(static_cast<double>(clock.elapsed()) / 1000.0);
    });
    QMetaObject::invokeMethod(
        worker_.get(),
        [&call, &loop] {
            call();
            // Queued to the loop's own thread, so a call that ends before exec() starts still
            // stops the loop; a direct quit() then would be lost.
            QMetaObject::invokeMethod(
                &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    ticker.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace ombrel::core
