// The problem report: exactly this start's log and the one before, the settings file, the port
// probe and the version, in an archive that tar unpacks; a place that cannot be written is said.
#include "app/core/Core.hpp"
#include "app/core/log/ProblemReport.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace ombrel::core {
namespace {

// A missing file gives the same empty result as an empty one, so whether a file exists has to be
// checked separately, as the folder listing does below.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ProblemReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        logs = dir.path() + "/logs";
        ASSERT_TRUE(QDir().mkpath(logs));
        // The earlier log has to be in place before the Core is made, so that it can be found as
        // the one before this start's.
        QFile before(logs + "/ombrel-2026-12-12_20-00-00.log");
        ASSERT_TRUE(before.open(QIODevice::WriteOnly));
        before.write("2026-12-12T20:00:00.000 info the night before\n");
        before.close();
        CoreOptions options;
        options.settingsPath = dir.path() + "/config/Ombrel.ini";
        options.libraryFolder = OMBREL_BIN_DIR;
        options.programFolder = dir.path();
        options.logFolder = logs;
        core = std::make_unique<Core>(options);
        core->initialState();
        core->loadSettings();
        // Gives this start's log a line that the archive test can look for.
        core->displayMessage(1, "Not saved: the folder does not exist");
    }

    QTemporaryDir dir;
    QString logs;
    // Declared after the folder, so it is destroyed first, while its files still have a place to
    // be.
    std::unique_ptr<Core> core;
};

TEST_F(ProblemReportTest, TheArchiveHoldsExactlyTheReportsFilesAndUnpacks) {
    const QString archive = dir.path() + "/report.tar.gz";
    // An empty result means the archive was saved; otherwise the text is the reason.
    ASSERT_EQ(core->problemReport.save(archive, "Ombrel 9.9, Qt 6.4.2"), "");
    const QString unpacked = dir.path() + "/unpacked";
    // tar does not create the folder given with -C.
    ASSERT_TRUE(QDir().mkpath(unpacked));
    QProcess tar;
    tar.start("tar", {"-xzf", archive, "-C", unpacked});
    ASSERT_TRUE(tar.waitForFinished(30000));
    ASSERT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();

    const QString in = unpacked + "/ombrel-report/";
    // This log is named after the moment the Core started, so its name has to be asked for.
    const QString thisLog = QFileInfo(core->nightLog.file()).fileName();
    QStringList expected = {"Ombrel.ini", "ombrel-2026-12-12_20-00-00.log", thisLog,
                            "port-probe.txt", "version.txt"};
    // Sorted because the log's name changes with each start, and the listing it is compared with
    // is sorted by name.
    expected.sort();
    EXPECT_EQ(QDir(in).entryList(QDir::Files, QDir::Name), expected);
    // Everything unpacks into one folder, so nothing is strewn beside it.
    EXPECT_EQ(QDir(unpacked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"ombrel-report"});
    EXPECT_EQ(contentOf(in + "Ombrel.ini"), contentOf(dir.path() + "/config/Ombrel.ini"));
    EXPECT_EQ(contentOf(in + "ombrel-2026-12-12_20-00-00.log"),
              "2026-12-12T20:00:00.000 info the night before\n");
    // The test does not flush the log after the message, so the report must still contain that
    // line.
    EXPECT_TRUE(contentOf(in + thisLog).contains(" error Not saved: the folder does not exist\n"))
        << "this start's log, up to the report";
    EXPECT_FALSE(contentOf(in + "port-probe.txt").isEmpty());
    // The version text is stored with a newline added.
    EXPECT_EQ(contentOf(in + "version.txt"), "Ombrel 9.9, Qt 6.4.2\n");
}

TEST_F(ProblemReportTest, APlaceThatCannotBeWrittenIsSaidAndNothingIsLeft) {
    const QString archive = dir.path() + "/no such folder/report.tar.gz";
    // The missing parent folder is not created for the caller; the save fails and returns a
    // reason.
    EXPECT_NE(core->problemReport.save(archive, "Ombrel 9.9"), "");
    EXPECT_FALSE(QFile::exists(archive));
}

// Names and sizes as tar reads them, a file of a whole block and an empty one among them.
TEST(TarArchive, TarListsEachFileWithItsSize) {
    QTemporaryDir dir;
    // tar pads contents to blocks of 512 bytes: 1 byte takes one block with 511 bytes of padding,
    // 512 bytes take exactly one with none, and an empty file has only its header. Wrong padding
    // would shift the header that follows, and tar would no longer find the next file.
    const std::vector<ArchiveFile> files = {
        {"a/one.txt", "x"}, {"a/block.bin", QByteArray(512, 'b')}, {"a/empty", {}}};
    QFile out(dir.path() + "/t.tar.gz");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(gzipped(tarArchive(files, QDateTime(QDate(2026, 12, 13), QTime(22, 0), Qt::UTC))));
    // Closed before tar starts, so that no bytes are left in the buffer.
    out.close();
    QProcess tar;
    tar.start("tar", {"-tvzf", out.fileName()});
    ASSERT_TRUE(tar.waitForFinished(30000));
    ASSERT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();
    // The output ends with a newline; skipping empty parts keeps the count at one line for each
    // file, in the order of the archive.
    const QStringList lines =
        QString::fromUtf8(tar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].contains(QRegularExpression(" 1 2026-12-13 \\d\\d:00 a/one.txt$")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(" 512 ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(" a/block.bin"));
    EXPECT_TRUE(lines[2].contains(" 0 ")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(" a/empty"));
}

} // namespace
} // namespace ombrel::core
