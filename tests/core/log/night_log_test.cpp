// The log of the night: its lines, the files kept, a folder that cannot be written, and lines
// written from several threads at once.
#include "app/core/log/NightLog.hpp"
#include "tests/support/small_disk.hpp"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

namespace ombrel::core {
namespace {

// Splitting "a\nb\n" gives "a", "b" and an empty last piece, which is dropped, so two lines are
// returned. A last line without its newline is kept and counted. A missing file and an empty one
// both give an empty list.
QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

const QDateTime kStarted(QDate(2026, 12, 13), QTime(21, 4, 5, 67));

TEST(NightLog, EachLineHasTheTimeTheLevelAndTheText) {
    QTemporaryDir dir;
    NightLog log;
    // The times in the lines come from this clock, while the file name comes from the time handed
    // to open(). Both are kStarted here, so the lines show .067 and the name stops at the seconds.
    log.clock = [] { return kStarted; };
    ASSERT_TRUE(log.open(dir.path() + "/logs", kStarted));
    EXPECT_EQ(log.file(), dir.path() + "/logs/ombrel-2026-12-13_21-04-05.log");
    EXPECT_EQ(log.previousFile(), "");
    log.write(NightLog::Level::Info, "Focus Mode Started");
    log.write(NightLog::Level::Warning, "a wheel move took 4.2 s");
    // The newline inside the text must come out as a space: one write is one line, which is what
    // lets a reader split the file at newlines.
    log.write(NightLog::Level::Error, "Not saved: /x/a.fts: the folder does not exist\nsecond");
    log.flush();
    EXPECT_EQ(linesOf(log.file()),
              QStringList({"2026-12-13T21:04:05.067 info Focus Mode Started",
                           "2026-12-13T21:04:05.067 warning a wheel move took 4.2 s",
                           "2026-12-13T21:04:05.067 error Not saved: /x/a.fts: the folder does "
                           "not exist second"}));
}

// A full disk: the lines that do not fit are lost whole (the file ends after its last whole
// line), the reason is given once, and lines go again once there is room.
TEST(NightLog, OnAFullDiskLinesAreLostWholeAndTheReasonIsGivenOnce) {
    testing::SmallDisk disk(64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNot().toStdString();
    NightLog log;
    log.clock = [] { return kStarted; };
    ASSERT_TRUE(log.open(disk.path() + "logs", kStarted));
    log.write(NightLog::Level::Info, "before");
    log.flush();
    EXPECT_EQ(log.takeWriteProblem(), "");
    disk.leaveRoom(100);
    for (int n = 0; n < 50; ++n)
        log.write(NightLog::Level::Info, QStringLiteral("line %1 ").arg(n) + QString(60, 'x'));
    log.flush();
    EXPECT_EQ(log.takeWriteProblem(), "No space left on device");
    // Taking the reason also clears it, so a caller that asks repeatedly reports a full disk once.
    EXPECT_EQ(log.takeWriteProblem(), "") << "said once";
    // A further failure while the disk is still full must not bring the reason back; only a line
    // that was written ends that silence.
    log.write(NightLog::Level::Info, "still full " + QString(16000, 'y'));
    log.flush();
    EXPECT_EQ(log.takeWriteProblem(), "") << "said once until lines go again";
    QFile file(log.file());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();
    EXPECT_TRUE(text.endsWith('\n')) << "no part of a line";
    EXPECT_EQ(linesOf(log.file()), QStringList{"2026-12-13T21:04:05.067 info before"});
    // Lines lost while the disk was full are not written later: "after" follows "before" directly.
    ASSERT_TRUE(disk.freeSpace());
    log.write(NightLog::Level::Info, "after");
    log.flush();
    EXPECT_EQ(log.takeWriteProblem(), "");
    EXPECT_EQ(linesOf(log.file()), (QStringList{"2026-12-13T21:04:05.067 info before",
                                                "2026-12-13T21:04:05.067 info after"}));
}

TEST(NightLog, LinesReachTheDiskWithinASecondAndAtTheEnd) {
    QTemporaryDir dir;
    QString file;
    {
        NightLog log;
        ASSERT_TRUE(log.open(dir.path(), kStarted));
        // The path is copied because the log no longer exists when the file is read at the end.
        file = log.file();
        log.write(NightLog::Level::Info, "first");
        // Waits at most 100 times 50 ms, which is 5 s, and stops as soon as a line is in the file.
        for (int i = 0; i < 100 && linesOf(file).isEmpty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(linesOf(file).size(), 1) << "written without a flush";
        // Not flushed: the scope ends here, so the destructor has to write this line out.
        log.write(NightLog::Level::Info, "last");
    }
    ASSERT_EQ(linesOf(file).size(), 2);
    EXPECT_TRUE(linesOf(file)[1].endsWith(" info last"));
}

// 31 starts leave 30 logs: the oldest goes, the others and anything else in the folder stay.
TEST(NightLog, TheNewestThirtyAreKept) {
    QTemporaryDir dir;
    for (int n = 0; n < NightLog::kKept; ++n) {
        // The number is padded to two digits, so the names run from 2026-11-01 to 2026-11-30 and
        // their alphabetical order is their order in time.
        QFile old(dir.filePath(
            QStringLiteral("ombrel-2026-11-%1_20-00-00.log").arg(n + 1, 2, 10, QChar('0'))));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    }
    QFile other(dir.filePath("notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    NightLog log;
    ASSERT_TRUE(log.open(dir.path(), kStarted));
    const QStringList kept = QDir(dir.path()).entryList({"ombrel-*.log"}, QDir::Files, QDir::Name);
    EXPECT_EQ(kept.size(), NightLog::kKept);
    // The log of 2026-11-01 is the one removed, which makes room for the new one.
    EXPECT_EQ(kept.first(), "ombrel-2026-11-02_20-00-00.log");
    EXPECT_EQ(kept.last(), "ombrel-2026-12-13_21-04-05.log");
    EXPECT_EQ(log.previousFile(), dir.filePath("ombrel-2026-11-30_20-00-00.log"));
    EXPECT_TRUE(QFile::exists(dir.filePath("notes.txt")));
}

// File names go no finer than a second, so the second log finds its name taken. It must choose
// another instead of sharing or replacing the first, and still name the first as the one before
// it.
TEST(NightLog, TwoStartsInTheSameSecondHaveTwoLogs) {
    QTemporaryDir dir;
    NightLog first, second;
    ASSERT_TRUE(first.open(dir.path(), kStarted));
    ASSERT_TRUE(second.open(dir.path(), kStarted));
    EXPECT_NE(first.file(), second.file());
    EXPECT_EQ(second.previousFile(), first.file());
}

TEST(NightLog, AFolderThatCannotBeMadeLogsNothing) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("state"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder would be
    blocker.close();
    NightLog log;
    EXPECT_FALSE(log.open(dir.filePath("state/logs"), kStarted));
    EXPECT_FALSE(log.problem().isEmpty());
    EXPECT_FALSE(log.isOpen());
    // Writing and flushing without an open file must do nothing; the folder listing then shows
    // that no file was made elsewhere.
    log.write(NightLog::Level::Error, "nowhere");
    log.flush();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"state"}));
}

TEST(NightLog, LinesFromManyThreadsStayWhole) {
    QTemporaryDir dir;
    NightLog log;
    ASSERT_TRUE(log.open(dir.path(), kStarted));
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&log, t] {
            for (int i = 0; i < 500; ++i)
                log.write(NightLog::Level::Info, QStringLiteral("thread %1 line %2").arg(t).arg(i));
        });
    // All writers are joined before the flush, so every line has been handed over by the time the
    // file is read.
    for (std::thread& w : writers)
        w.join();
    log.flush();
    const QStringList lines = linesOf(log.file());
    // Four threads with 500 lines each make 2000. Two lines run together would leave the count
    // short, even if the joined line still matched the pattern below. The order between threads is
    // not checked.
    ASSERT_EQ(lines.size(), 2000);
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(QRegularExpression(" info thread \\d line \\d+$")))
            << line.toStdString();
}

TEST(NightLog, TheDefaultFolderFollowsXdgStateHome) {
    // The variable belongs to the whole process, so its value is put back at the end for the tests
    // that follow.
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/srv/state");
    EXPECT_EQ(NightLog::defaultFolder(), "/srv/state/Ombrel/logs");
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(NightLog::defaultFolder(), QDir::homePath() + "/.local/state/Ombrel/logs");
    if (!saved.isEmpty()) qputenv("XDG_STATE_HOME", saved);
}

// A crash ends the log with a line naming the signal, in the local time, and the process still
// ends by that signal.
TEST(NightLogDeathTest, ACrashEndsTheLogWithItsSignal) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    // The block runs in a child process, which dies by the signal. What it wrote reaches this
    // process only through the folder on disk.
    EXPECT_EXIT(
        {
            NightLog log;
            if (log.open(folder, kStarted)) {
                log.write(NightLog::Level::Info, "before");
                // Flushed first, so that "before" is in the file ahead of the line about the
                // crash.
                log.flush();
                log.sayCrashes();
                std::raise(SIGSEGV);
            }
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const QStringList logs = QDir(folder).entryList({"ombrel-*.log"}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    const QStringList lines = linesOf(dir.filePath(logs.first()));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(" info before"));
    // SIGSEGV is signal 11 on Linux. The milliseconds stay outside the captured group, which
    // leaves a plain ISO date and time to parse.
    const QRegularExpressionMatch crash =
        QRegularExpression(
            "^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\\.\\d{3} error The program "
            "stopped on signal 11$")
            .match(lines[1]);
    ASSERT_TRUE(crash.hasMatch()) << lines[1].toStdString();
    const QDateTime at = QDateTime::fromString(crash.captured(1), Qt::ISODate);
    // No clock was set in the child, so this line carries the real time although the file is named
    // after kStarted. A time written in UTC would be hours off in most time zones, far beyond the
    // 120 s allowed.
    EXPECT_LT(std::abs(at.secsTo(QDateTime::currentDateTime())), 120)
        << "the local time: " << crash.captured(1).toStdString();
}

} // namespace
} // namespace ombrel::core
