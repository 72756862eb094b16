// The log of the night: one file per start of the program in the log folder (by default
// $XDG_STATE_HOME/Ombrel/logs), named by the start's date and time, the newest 30 kept. Each
// line is the local time with milliseconds, a level and the text. Lines are handed to a writer
// thread, which puts them on disk at least once a second and at the end, so that neither the
// camera thread nor the windows ever wait for the disk.
#pragma once

#include <QDateTime>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace ombrel::core {

class NightLog {
  public:
    enum class Level { Info, Warning, Error };
    // How many logs the folder keeps, this start's among them.
    static constexpr int kKept = 30;

    NightLog() = default;
    NightLog(const NightLog&) = delete;
    NightLog& operator=(const NightLog&) = delete;
    ~NightLog();

    // $XDG_STATE_HOME/Ombrel/logs, or ~/.local/state/Ombrel/logs when it is not set.
    static QString defaultFolder();

    // Begins this start's log in `folder`, named by `started`, and removes the oldest logs beyond
    // the newest kKept. False when the folder cannot be written: the reason is in problem(), and
    // nothing is logged.
    bool open(const QString& folder, const QDateTime& started);
    bool isOpen() const { return fd_ >= 0; }
    QString problem() const { return problem_; }
    // This start's log and the one of the start before it ("" when there is none).
    QString file() const { return file_; }
    QString previousFile() const { return previousFile_; }

    // Adds a line; from any thread, never waiting for the disk.
    void write(Level level, const QString& text);
    // Puts every line written so far on disk before returning.
    void flush();
    // Why lines could not be put on disk (a full disk), once: "" when all went, or when it was
    // said already and no line has gone since. A batch that does not go whole is taken back, so
    // that the file never ends in part of a line; its lines are lost.
    QString takeWriteProblem();
    // From here on, a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) ends this log with a line
    // that names the signal, written from the signal handler with nothing but write(2); the
    // lines of the last second still waiting for the writer are lost (taking them would need a
    // lock, which a signal handler may not). The process then ends as the signal would end it.
    void sayCrashes();

    // The time each line carries (tests put in their own).
    std::function<QDateTime()> clock;

  private:
    void writerLoop();
    void writeOut(const QByteArray& bytes);

    QString file_;
    QString previousFile_;
    QString problem_;
    int fd_ = -1;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    QByteArray pending_;
    uint64_t queued_ = 0; // lines handed in
    uint64_t done_ = 0;   // lines on disk
    bool stopping_ = false;
    bool flushWanted_ = false;
    QString writeProblem_; // why the last batch did not go; "" after one went
    bool writeProblemSaid_ = false;
    std::thread writer_;
};

const char* levelName(NightLog::Level level);

} // namespace ombrel::core
