/*
 * Appends time-stamped lines to a log file made anew at each start, without making the caller wait
 * for the disk. Callers of write only add bytes to a shared buffer under the mutex; one thread
 * takes the buffer over about once a second, or sooner for flush and the destructor, and writes it
 * out. Until open has succeeded, write and flush do nothing.
 */
#include "app/core/NightLog.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace ombrel::core {

const char* levelName(NightLog::Level level) {
    switch (level) {
    case NightLog::Level::Warning:
        return "warning";
    case NightLog::Level::Error:
        return "error";
    case NightLog::Level::Info:
        break;
    }
    return "info";
}

QString NightLog::defaultFolder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Ombrel/logs");
}

NightLog::~NightLog() {
    if (writer_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        writer_.join();
    }
    // Closed only after the join, since the writer uses the descriptor until its last line is out.
    if (fd_ >= 0) ::close(fd_);
}

bool NightLog::open(const QString& folder, const QDateTime& started) {
    if (fd_ >= 0) return true;
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("."))) {
        problem_ = folder + QStringLiteral(" cannot be made");
        return false;
    }
    // Named so that the names sort as the starts: two starts in the same second get a number.
    const QString stem =
        QStringLiteral("ombrel-") + started.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    // Listed before the new file exists, so that its last entry is the previous start's log and
    // the new one is not counted among the old.
    const QStringList before =
        dir.entryList({QStringLiteral("ombrel-*.log")}, QDir::Files, QDir::Name);
    QString name = stem + QStringLiteral(".log");
    for (int n = 2; before.contains(name); ++n)
        name = stem + QStringLiteral("-%1.log").arg(n);
    const QString path = dir.absoluteFilePath(name);
    // O_EXCL makes the open fail rather than share a file that appeared since the listing.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        problem_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    fd_ = fd;
    file_ = path;
    // The start before this one is the newest log there was; the oldest go beyond the kept.
    if (!before.isEmpty()) previousFile_ = dir.absoluteFilePath(before.last());
    // One place is left for the new file: if kKept were 5 with seven logs before, i runs over 0, 1
    // and 2, leaving four old ones.
    for (qsizetype i = 0; i + kKept - 1 < before.size(); ++i)
        QFile::remove(dir.absoluteFilePath(before[i]));
    writer_ = std::thread([this] { writerLoop(); });
    return true;
}

void NightLog::write(Level level, const QString& text) {
    if (fd_ < 0) return;
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    QString line = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char(' ') +
                   QLatin1String(levelName(level)) + QLatin1Char(' ') + text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray bytes = line.toUtf8() + '\n';
    {
        const std::lock_guard lock(mutex_);
        pending_ += bytes;
        ++queued_;
    }
}

void NightLog::flush() {
    if (fd_ < 0) return;
    std::unique_lock lock(mutex_);
    // Waits only for lines queued so far, so other threads that go on writing cannot hold it up.
    const uint64_t wanted = queued_;
    flushWanted_ = true;
    wake_.notify_one();
    written_.wait(lock, [&] { return done_ >= wanted; });
}

void NightLog::writerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_ || flushWanted_; });
        flushWanted_ = false;
        const bool stop = stopping_;
        QByteArray bytes;
        bytes.swap(pending_);
        // Counted under the same lock as the swap, so done_ covers just the lines taken. It
        // advances even when writeOut gives up, which lets flush return on a full disk.
        const uint64_t lines = queued_;
        lock.unlock();
        writeOut(bytes);
        lock.lock();
        done_ = lines;
        written_.notify_all();
        // Lines queued while the lock was released get another round, and the wait then ends at
        // once because stopping_ stays set.
        if (stop && pending_.isEmpty()) return;
    }
}

void NightLog::writeOut(const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // a full disk: the lines are lost, the program goes on
        data += n;
        left -= n;
    }
}

} // namespace ombrel::core
