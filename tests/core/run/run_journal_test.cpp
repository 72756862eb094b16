// The run journal on its own: what is written reads back the same; a write stopped at any of
// its steps (as a crash there would stop it) leaves the journal as it was or as it was to be;
// a damaged journal is refused with the reason and left where it is.
#include "app/core/run/RunJournal.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace ombrel::core {
namespace {

// A journal of a run of 2, 0, 1 with framing darks after `saved` of its images.
RunJournalContents journalAfter(int saved) {
    RunJournalContents j;
    j.plan.quantities = {2, 0, 1, 0, 0, 0};
    j.plan.suffixes = {"M", "F", "D", "R", "G", "B"};
    j.plan.framingDarks = true;
    j.plan.saveFolder = "/data/night/";
    j.plan.filePrefix = "IMG-";
    j.plan.frameWidth = 512;
    j.plan.frameHeight = 512;
    const char* const files[] = {"IMG-00001MD.fts", "IMG-00001M.fts", "IMG-00002M.fts",
                                 "IMG-00002DD.fts", "IMG-00001D.fts"};
    const int16_t positions[] = {1, 1, 1, 3, 3};
    for (int i = 0; i < saved; ++i) {
        RunCounters before;
        before.totalCount = i;
        before.takenCount[0] = std::min(i, 2);
        j.images.push_back({files[i], positions[i], i == 0 || i == 3, before});
    }
    j.counters.totalCount = saved;
    j.counters.runFilter = saved < 3 ? 1 : 3;
    return j;
}

class RunJournalTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path() const { return dir.path() + "/state/Ombrel/run.json"; }

    QTemporaryDir dir;
};

TEST_F(RunJournalTest, WhatIsWrittenReadsBackTheSame) {
    RunJournal journal(path());
    for (int saved : {1, 3, 5}) {
        SCOPED_TRACE(saved);
        ASSERT_TRUE(journal.write(journalAfter(saved))) << journal.error().toStdString();
        const RunJournal::Reading read = journal.read();
        EXPECT_EQ(read.problem, "");
        ASSERT_TRUE(read.contents);
        EXPECT_EQ(*read.contents, journalAfter(saved));
    }
    // The figures the Message line and the Info window use.
    const RunJournalContents j = journalAfter(3);
    EXPECT_EQ(j.plannedImages(), 5) << "3 images and a framing dark before each filter taken";
    EXPECT_EQ(j.savedPerPosition(), (std::array<int32_t, 6>{2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(j.darksSaved(), 1);
    EXPECT_TRUE(journal.remove());
    EXPECT_FALSE(journal.exists());
    EXPECT_EQ(journal.read().problem, "") << "no journal is no problem";
    EXPECT_FALSE(journal.read().contents);
}

// A crash before the sync or before the rename leaves the temporary file and the journal as it
// was; a crash half-way through writing the temporary file leaves a torn temporary file. The
// sync and the rename come aside, after write() returned. What a crash left is removed at the
// next start, and only that.
TEST_F(RunJournalTest, AWriteStoppedAtAnyStepLeavesTheOldJournalOrTheNew) {
    struct Case {
        const char* name;
        std::optional<JournalWriteStep> stopAt; // nothing: the write completes
        bool hadJournal;
        bool tornTemporary;       // a part of the new journal left in the temporary file
        std::optional<int> reads; // the images of the journal read afterwards; none: no journal
    };
    const Case cases[] = {
        {"stopped before writing", JournalWriteStep::Write, true, false, 2},
        {"stopped before the sync", JournalWriteStep::Sync, true, false, 2},
        {"stopped before the rename", JournalWriteStep::Rename, true, false, 2},
        {"a torn temporary file", JournalWriteStep::Sync, true, true, 2},
        {"completed", std::nullopt, true, false, 3},
        {"the first journal stopped before the rename", JournalWriteStep::Rename, false, false,
         std::nullopt},
        {"the first journal completed", std::nullopt, false, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunJournal journal(path());
        ASSERT_TRUE(journal.remove());
        if (c.hadJournal) {
            ASSERT_TRUE(journal.write(journalAfter(2)));
            journal.flush();
        }
        std::vector<JournalWriteStep> steps;
        journal.beforeStep = [&](JournalWriteStep step) {
            steps.push_back(step);
            return !c.stopAt || step != *c.stopAt;
        };
        const bool written = journal.write(journalAfter(3));
        journal.flush();
        EXPECT_EQ(written, !c.stopAt || *c.stopAt == JournalWriteStep::Rename);
        journal.beforeStep = nullptr;
        if (c.tornTemporary) {
            QFile temporary(path() + ".4242-7.tmp");
            ASSERT_TRUE(temporary.open(QIODevice::WriteOnly));
            temporary.write(RunJournal::toJson(journalAfter(3)).left(100));
        }
        EXPECT_EQ(steps.back(), c.stopAt.value_or(JournalWriteStep::Rename));
        const RunJournal::Reading read = journal.read();
        EXPECT_EQ(read.problem, "");
        ASSERT_EQ(read.contents.has_value(), c.reads.has_value());
        if (c.reads) {
            EXPECT_EQ(*read.contents, journalAfter(*c.reads));
        }
        // The next start: the temporary files go, the journal and other files stay.
        QFile other(path() + ".notes");
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.close();
        const QStringList removed = journal.removeStrayTemporaries();
        const int left =
            (c.tornTemporary ? 1 : 0) + (c.stopAt && *c.stopAt != JournalWriteStep::Write ? 1 : 0);
        EXPECT_EQ(removed.size(), left) << removed.join(' ').toStdString();
        const QStringList files = QFileInfo(path()).dir().entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(files.filter(".tmp").size(), 0) << files.join(' ').toStdString();
        EXPECT_TRUE(QFile::remove(path() + ".notes"));
        EXPECT_EQ(journal.read().contents.has_value(), c.reads.has_value());
    }
}

TEST_F(RunJournalTest, ADamagedJournalIsRefusedWithTheReasonAndKept) {
    using Edit = std::function<void(QJsonObject&)>;
    const auto image = [](int i, const char* key, QJsonValue value) {
        return [=](QJsonObject& root) {
            QJsonArray images = root["images"].toArray();
            QJsonObject one = images[i].toObject();
            one[key] = value;
            images[i] = one;
            root["images"] = images;
        };
    };
    const auto counter = [](const char* key, QJsonValue value) {
        return [=](QJsonObject& root) {
            QJsonObject counters = root["counters"].toObject();
            counters[key] = value;
            root["counters"] = counters;
        };
    };
    struct Case {
        const char* name;
        QByteArray bytes; // the file as it stands; empty: the journal of 3 images, edited
        Edit edit;
        const char* problem; // what the reason says
    };
    const Case cases[] = {
        {"not JSON", "{\"version\": 1, \"plan\": ", nullptr, "not a run journal"},
        {"binary junk", QByteArray("\x00\x01\xff", 3), nullptr, "not a run journal"},
        {"an array", "[1, 2]", nullptr, "not a run journal (no object)"},
        {"a negative count", {}, counter("totalCount", -1), "a negative totalCount"},
        {"a negative quantity",
         {},
         [](QJsonObject& root) {
             QJsonObject plan = root["plan"].toObject();
             plan["quantities"] = QJsonArray{2, -1, 1, 0, 0, 0};
             root["plan"] = plan;
         },
         "a negative value in quantities"},
        {"a count that is no number", {}, counter("takenCount", "many"), "no takenCount"},
        {"a path up out of the save folder",
         {},
         image(1, "file", "../IMG-00001M.fts"),
         "the image \"../IMG-00001M.fts\" is no FITS file in the save folder"},
        {"an absolute path",
         {},
         image(1, "file", "/etc/IMG-00001M.fts"),
         "the image \"/etc/IMG-00001M.fts\" is no FITS file in the save folder"},
        {"a file that is no FITS file",
         {},
         image(0, "file", "IMG-00001MD.sh"),
         "the image \"IMG-00001MD.sh\" is no FITS file in the save folder"},
        {"a filter position beyond the wheel",
         {},
         image(0, "position", 9),
         "position is not a number in range"},
        {"a relative save folder",
         {},
         [](QJsonObject& root) {
             QJsonObject plan = root["plan"].toObject();
             plan["saveFolder"] = "night/";
             root["plan"] = plan;
         },
         "the save folder \"night/\" is no absolute folder"},
        {"more images counted than listed",
         {},
         counter("totalCount", 4),
         "4 images counted, 3 listed"},
        {"another version",
         {},
         [](QJsonObject& root) { root["version"] = 7; },
         "version 7 is not known"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.bytes;
        if (bytes.isEmpty()) {
            QJsonObject root =
                QJsonDocument::fromJson(RunJournal::toJson(journalAfter(3))).object();
            c.edit(root);
            bytes = QJsonDocument(root).toJson();
        }
        {
            RunJournal journal(path());
            ASSERT_TRUE(journal.write(journalAfter(1)));
            journal.flush();
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        }
        RunJournal journal(path());
        const RunJournal::Reading read = journal.read();
        EXPECT_FALSE(read.contents);
        EXPECT_TRUE(read.problem.contains(c.problem)) << read.problem.toStdString();
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes) << "a journal read is left as it is";
    }
}

} // namespace
} // namespace ombrel::core
