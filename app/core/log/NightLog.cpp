/*
 * Callers append finished lines to a buffer under mutex_, and a single writer thread swaps the
 * whole buffer out and writes it with the lock released. queued_ and done_ count lines, which lets
 * flush() wait until the count it saw on entry has been dealt with. open() has to succeed first:
 * it sets fd_ and starts the thread, and without it write(), flush() and sayCrashes() return at
 * once. The crash handler bypasses the buffer and reaches the file through two atomics.
 */
#include "app/core/log/NightLog.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel::core {

namespace {

// What the crash handler may touch: the log's file and the local time's offset from UTC, taken
// when the handler is installed (the handler may not ask for the time zone).
std::atomic<int> g_crashFd{-1};
// In seconds, positive east of Greenwich; a clock change after sayCrashes() is not followed.
std::atomic<long> g_utcOffset{0};

// Puts `value` as `width` digits at `out`.
char* digits(char* out, long value, int width) {
    // Filled from the right, so leading zeros come by themselves: 7 at width 2 gives "07". No NUL
    // is written; the returned pointer is where the next part goes.
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// The civil date of a day count from 1970-01-01 (integer arithmetic only).
void civilDate(long days, long& year, long& month, long& day) {
    // Counts from 0000-03-01 instead. With years that begin in March the leap day comes last, so
    // it disturbs no month before it.
    days += 719468;
    // An era is 400 years, or 146097 days. The subtraction makes the division round down for
    // negative days too.
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = days - era * 146097;
    const long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month 0 is March. For days = 0 the steps give era 4, year 369 of it, day 306 and month index
    // 10, which is 1 January; January and February belong to the next civil year, hence 1970.
    const long monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// Runs in a signal handler, so it keeps to the stack, the atomics and plain system calls: no
// allocation, no lock, no Qt.
extern "C" void sayCrash(int signal) {
    const int fd = g_crashFd.load();
    if (fd >= 0) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const long local = static_cast<long>(now.tv_sec) + g_utcOffset.load();
        long year = 0, month = 0, day = 0;
        // Integer division rounds toward zero, so times before 1970 are shifted to round down to
        // their day.
        civilDate(local >= 0 ? local / 86400 : (local - 86399) / 86400, year, month, day);
        const long second = ((local % 86400) + 86400) % 86400;
        char line[96];
        char* p = digits(line, year, 4);
        *p++ = '-';
        p = digits(p, month, 2);
        *p++ = '-';
        p = digits(p, day, 2);
        *p++ = 'T';
        p = digits(p, second / 3600, 2);
        *p++ = ':';
        p = digits(p, second / 60 % 60, 2);
        *p++ = ':';
        p = digits(p, second % 60, 2);
        *p++ = '.';
        p = digits(p, now.tv_nsec / 1000000, 3);
        static const char text[] = " error The program stopped on signal ";
        std::memcpy(p, text, sizeof text - 1);
        p += sizeof text - 1;
        p = digits(p, signal, signal >= 10 ? 2 : 1);
        *p++ = '\n';
        [[maybe_unused]] const ssize_t written = ::write(fd, line, static_cast<size_t>(p - line));
    }
    std::raise(signal); // the handler was reset: the signal ends the process as ever
}

} // namespace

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
    // A relative path is treated as if the variable were not set.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Ombrel/logs");
}

NightLog::~NightLog() {
    // Withdrawn before the close, so that the handler does not write to a closed descriptor; a
    // handler set up by another log is left alone.
    if (g_crashFd == fd_) g_crashFd = -1;
    if (writer_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        // The thread still writes what is pending to fd_, so the join has to come before the
        // close.
        writer_.join();
    }
    if (fd_ >= 0) ::close(fd_);
}

bool NightLog::open(const QString& folder, const QDateTime& started) {
    // A second call keeps the log already open and ignores its arguments.
    if (fd_ >= 0) return true;
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("."))) {
        problem_ = folder + QStringLiteral(" cannot be made");
        return false;
    }
    // Named so that the names sort as the starts: two starts in the same second get a number.
    const QString stem =
        QStringLiteral("ombrel-") + started.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    // Listed before the new file is made, so it holds only logs of other starts.
    const QStringList before =
        dir.entryList({QStringLiteral("ombrel-*.log")}, QDir::Files, QDir::Name);
    QString name = stem + QStringLiteral(".log");
    for (int n = 2; before.contains(name); ++n)
        name = stem + QStringLiteral("-%1.log").arg(n);
    const QString path = dir.absoluteFilePath(name);
    // O_EXCL refuses a file that is already there; O_APPEND puts the writer's lines and the crash
    // line at the end alike.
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
    // Leaves kKept - 1 older logs beside the new one: with 30 of them, i = 0 removes the first (29
    // < 30) and i = 1 stops (30 < 30 fails).
    for (qsizetype i = 0; i + kKept - 1 < before.size(); ++i)
        QFile::remove(dir.absoluteFilePath(before[i]));
    writer_ = std::thread([this] { writerLoop(); });
    return true;
}

void NightLog::write(Level level, const QString& text) {
    if (fd_ < 0) return;
    // The time is taken on the calling thread, not when the line reaches the disk.
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    QString line = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char(' ') +
                   QLatin1String(levelName(level)) + QLatin1Char(' ') + text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray bytes = line.toUtf8() + '\n';
    {
        // The writer is not woken: it looks by itself once a second.
        const std::lock_guard lock(mutex_);
        pending_ += bytes;
        ++queued_;
    }
}

void NightLog::flush() {
    if (fd_ < 0) return;
    std::unique_lock lock(mutex_);
    // Lines that other threads add from here on are not waited for.
    const uint64_t wanted = queued_;
    flushWanted_ = true;
    wake_.notify_one();
    written_.wait(lock, [&] { return done_ >= wanted; });
}

void NightLog::sayCrashes() {
    if (fd_ < 0) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Stored before the descriptor, because the handler writes nothing while that is negative.
    g_utcOffset = local.tm_gmtoff;
    g_crashFd = fd_;
    struct sigaction action {};
    action.sa_handler = sayCrash;
    // The default action is back before the handler runs, so the raise in sayCrash() ends the
    // process instead of entering the handler again.
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(signal, &action, nullptr);
}

void NightLog::writerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_ || flushWanted_; });
        flushWanted_ = false;
        const bool stop = stopping_;
        QByteArray bytes;
        bytes.swap(pending_);
        // Read under the same lock as the swap, so the count matches the batch exactly.
        const uint64_t lines = queued_;
        lock.unlock();
        writeOut(bytes);
        lock.lock();
        // A lost batch counts as well, so flush() returns even when the disk is full.
        done_ = lines;
        written_.notify_all();
        // Lines that arrived during the write get one more round before the thread ends.
        if (stop && pending_.isEmpty()) return;
    }
}

void NightLog::writeOut(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    // Where the batch begins: a batch cut short by a full disk is taken back to there.
    struct stat before {};
    const bool sized = ::fstat(fd_, &before) == 0;
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    int reason = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so a reason is supplied.
            reason = n < 0 ? errno : ENOSPC;
            break;
        }
        data += n;
        left -= n;
    }
    // writerLoop() calls this unlocked; std::mutex may not be locked twice by one thread.
    const std::lock_guard lock(mutex_);
    if (left == 0) {
        writeProblem_.clear();
        writeProblemSaid_ = false;
        return;
    }
    // The lines are lost, the program goes on; the file ends after its last whole line.
    if (sized && left < bytes.size()) {
        [[maybe_unused]] const int cut = ::ftruncate(fd_, before.st_size);
    }
    writeProblem_ = QString::fromLocal8Bit(std::strerror(reason));
}

QString NightLog::takeWriteProblem() {
    const std::lock_guard lock(mutex_);
    if (writeProblem_.isEmpty() || writeProblemSaid_) return QString();
    writeProblemSaid_ = true;
    return writeProblem_;
}

} // namespace ombrel::core
