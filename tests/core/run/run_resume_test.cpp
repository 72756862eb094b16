// Runs cut short and resumed, on the simulated camera and wheel through the real libraries: a
// core is dropped in the middle of a run as a crash would drop it, a fresh core on the same
// Settings store and journal resumes the run, and the save folder must end as an uninterrupted
// run leaves it (names, image types, filters), no image taken twice, none replaced. A journal
// that cannot be resumed is refused with the reason, and nothing is taken or lost.
#include "app/core/Core.hpp"
#include "tests/support/arrange_state.hpp"
#include "tests/support/small_disk.hpp"

#include "portio/portio.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ombrel::core {
namespace {

// What a saved file is: its image type and filter, as its header says.
struct Saved {
    QString imageType;
    QString filter;
    friend bool operator==(const Saved&, const Saved&) = default;
};

} // namespace
} // namespace ombrel::core

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}
QT_END_NAMESPACE

namespace ombrel::core {
namespace {

void PrintTo(const Saved& saved, std::ostream* out) {
    *out << saved.imageType.toStdString() << "/" << saved.filter.toStdString();
}

// The value of a header card, quotes and blanks taken off.
QString cardValue(const QByteArray& header, const char* keyword) {
    for (qsizetype at = 0; at + 80 <= header.size(); at += 80) {
        const QByteArray card = header.mid(at, 80);
        if (card.left(8).trimmed() == keyword)
            return QString::fromLatin1(card.mid(10, 20 + 50).split('/').first())
                .trimmed()
                .remove('\'')
                .trimmed();
    }
    return QString();
}

class RunResumeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        setenv("OMBREL_PORT", "simulator", 1);
        setenv("OMBREL_SIM_NOISE", "0", 1);
        setenv("OMBREL_SIM_EXPOSURE", "1", 1);
        setenv("OMBREL_SIM_WHEEL", "lpt1", 1);
        portio::resetFromEnvironment();
        portio::setDelayRate(0);
    }
    void TearDown() override {
        core.reset();
        for (const char* name : {"OMBREL_SIM_NOISE", "OMBREL_SIM_EXPOSURE", "OMBREL_SIM_WHEEL"})
            unsetenv(name);
        setenv("OMBREL_PORT", "none", 1);
        portio::resetFromEnvironment();
    }

    // A start of the program: a fresh core on the store and journal of this test (or of
    // `stateFolder`), the SXL8 on the simulator, the Homeyer wheel on LPT1, no wait, the focus
    // display off.
    void start(CameraModel model = CameraModel::Sxl8, const QString& stateFolder = QString()) {
        core.reset();
        CoreOptions options;
        options.settingsPath = stateFolder.isEmpty() ? dir.path() + "/config/Ombrel.ini"
                                                     : stateFolder + "config/Ombrel.ini";
        options.journalPath = stateFolder.isEmpty() ? journalPath() : stateFolder + "run.json";
        options.libraryFolder = OMBREL_BIN_DIR;
        options.programFolder = dir.path();
        core = std::make_unique<Core>(options);
        core->messageObserver = [this](int16_t status, const QString& text) {
            messages.push_back({status, text});
            if (text.startsWith("Saved ")) ++saves;
        };
        Core& c = *core;
        c.initialState();
        c.loadSettings();
        c.buildBmpHeaderTemplate();
        ProgramState& s = test::arrange(c);
        s.camera.simulated = true;
        s.camera.hiResTimers = 1;
        c.camera.selectModel(model);
        c.focusFrame.resizeBuffers();
        s.wheel.type = WheelType::Homeyer;
        s.wheel.portLpt = 1;
        s.wheel.portCom = 0;
        s.setupRun.waitSeconds = "0";
        s.stretch.applyStretch = false;
        if (s.run.focusDisplay) c.capture.toggleFocusDisplay();
    }
    // The run of 2, 0, 1 with framing darks into `folder`; the saves are counted from here.
    void plan(const QString& folder, bool interlaced) {
        saves = 0;
        ProgramState& s = test::arrange(*core);
        s.files.saveFolder = folder;
        s.setupRun.filePrefix = "IMG-";
        s.setupRun.fileSuffixes = {"M", "F", "D", "R", "G", "B"};
        s.setupRun.quantities = {QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("1"),
                                 QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
        s.setupRun.startNumber = "0";
        s.setupRun.totalCount = "0";
        s.setupRun.saveImages = true;
        s.setupRun.interlaced = interlaced;
        s.setupRun.periodicDarks = true;
    }
    // Ticks whichever timer runs until the run stops or `saves` reaches `until`.
    void runUntil(int until = 1000) {
        Capture& a = core->capture;
        for (int ticks = 0; ticks < 200 && saves < until; ++ticks) {
            if (core->capture.mode() == CaptureMode::Idle) return;
            if (a.timers().waitTimer)
                a.tick(MainTimer::Wait);
            else if (a.timers().exposureTimer)
                a.tick(MainTimer::Exposure);
            else if (a.timers().fineExposureTimer)
                a.tick(MainTimer::FineExposure);
            else
                return;
        }
    }
    QString journalPath() const { return dir.path() + "/state/run.json"; }
    QString folder(const QString& name) const {
        const QString path = dir.path() + "/" + name + "/";
        QDir().mkpath(path);
        return path;
    }
    // The FITS files of a folder: name -> image type and filter.
    static std::map<QString, Saved> files(const QString& folder) {
        std::map<QString, Saved> found;
        for (const QString& name : QDir(folder).entryList({"*.fts"}, QDir::Files)) {
            QFile file(folder + name);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray header = file.read(2880 * 2);
            found[name] = {cardValue(header, "IMAGETYP"), cardValue(header, "FILTER")};
        }
        return found;
    }
    static std::map<QString, QByteArray> digests(const QString& folder) {
        std::map<QString, QByteArray> found;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            QFile file(folder + name);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            found[name] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
        }
        return found;
    }
    bool said(int16_t status, const QString& part) const {
        for (const auto& [s, text] : messages)
            if (s == status && text.contains(part)) return true;
        return false;
    }
    // The files of the uninterrupted run.
    std::map<QString, Saved> uninterrupted(bool interlaced) {
        start();
        const QString whole = folder(interlaced ? "whole-interlaced" : "whole");
        plan(whole, interlaced);
        core->capture.toggleStartStop();
        runUntil();
        EXPECT_EQ(core->capture.mode(), CaptureMode::Idle);
        EXPECT_FALSE(QFile::exists(journalPath())) << "a run that ended leaves no journal";
        return files(whole);
    }

    QTemporaryDir dir;
    std::unique_ptr<Core> core;
    std::vector<std::pair<int16_t, QString>> messages;
    int saves = 0;
};

TEST_F(RunResumeTest, ARunInterruptedAfterAnyImageEndsAsIfNeverInterrupted) {
    for (const bool interlaced : {false, true}) {
        const std::map<QString, Saved> whole = uninterrupted(interlaced);
        ASSERT_EQ(whole.size(), 5u) << "three images and two framing darks";
        for (int cut = 1; cut < 5; ++cut) {
            SCOPED_TRACE((interlaced ? "interlaced, cut after " : "in order, cut after ") +
                         std::to_string(cut));
            start();
            const QString night = folder(QStringLiteral("night-%1-%2").arg(interlaced).arg(cut));
            plan(night, interlaced);
            core->capture.toggleStartStop();
            runUntil(cut);
            ASSERT_EQ(saves, cut);
            const auto before = digests(night);
            // The crash: the core goes without a word; the next start finds the journal.
            start();
            saves = 0;
            messages.clear();
            core->runSequencer.lookForInterruptedRun();
            ASSERT_TRUE(core->runSequencer.interruptedRunResumable())
                << messages.back().second.toStdString();
            EXPECT_EQ(messages.back().first, 0);
            EXPECT_TRUE(messages.back().second.startsWith(
                QStringLiteral("Run interrupted at %1 of 5 images (").arg(cut)))
                << messages.back().second.toStdString();
            core->capture.resumeRun();
            EXPECT_NE(core->capture.mode(), CaptureMode::Idle);
            runUntil();
            EXPECT_EQ(files(night), whole);
            EXPECT_EQ(cut + saves, 5) << "every image taken once";
            for (const auto& [name, digest] : before)
                EXPECT_EQ(digests(night)[name], digest) << name.toStdString() << " replaced";
            EXPECT_FALSE(said(0, "exists: numbering continues"));
            EXPECT_FALSE(QFile::exists(journalPath())) << "the resumed run ended";
        }
    }
}

// A save that fails (the save folder gone: a plain file in its place) at image k pauses the run;
// once the folder is back, the start button (in focus mode its own button) continues the run,
// which takes image k again under its own name, and no extra framing dark: the folder ends as an
// uninterrupted run's, every image once. The first, a middle and the last image; in order and
// interlaced; with and without framing darks (with them the first image is a dark); full frames
// and focus mode with Save All.
TEST_F(RunResumeTest, AnImageWhoseSaveFailedIsTakenAgainWhenTheRunGoesOn) {
    for (const bool focus : {false, true})
        for (const bool interlaced : {false, true})
            for (const bool darks : {false, true}) {
                const auto begin = [&](const QString& path) {
                    start();
                    plan(path, interlaced);
                    test::arrange(*core).setupRun.periodicDarks = darks;
                    if (focus) {
                        core->capture.toggleFocusMode();
                        ASSERT_EQ(core->capture.mode(), CaptureMode::Focusing);
                    } else {
                        core->capture.toggleStartStop();
                    }
                };
                const auto goOn = [&] {
                    if (focus)
                        core->capture.toggleFocusMode();
                    else
                        core->capture.toggleStartStop();
                };
                const QString variant =
                    QStringLiteral("%1-%2-%3").arg(focus).arg(interlaced).arg(darks);
                std::map<QString, Saved> whole;
                {
                    const QString path = folder("plain-" + variant);
                    begin(path);
                    runUntil();
                    EXPECT_EQ(core->capture.mode(), CaptureMode::Idle);
                    whole = files(path);
                }
                const int count = static_cast<int>(whole.size());
                // Focus mode takes no framing dark before its first image.
                ASSERT_EQ(count, darks ? (focus ? 4 : 5) : 3) << variant.toStdString();
                for (const int k : {1, (count + 1) / 2, count}) {
                    SCOPED_TRACE(::testing::Message()
                                 << (focus ? "focus mode, " : "full frames, ")
                                 << (interlaced ? "interlaced" : "in order")
                                 << (darks ? " with darks" : "") << ", failing at " << k);
                    const QString night =
                        folder(QStringLiteral("failing-%1-%2").arg(variant).arg(k));
                    begin(night);
                    runUntil(k - 1);
                    ASSERT_EQ(saves, k - 1);
                    // The folder goes; the next save fails and the run pauses.
                    const QString kept = dir.path() + "/kept";
                    ASSERT_TRUE(QDir().rename(night, kept));
                    QFile blocker(night.chopped(1));
                    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
                    blocker.close();
                    messages.clear();
                    runUntil();
                    EXPECT_EQ(core->capture.mode(), CaptureMode::Idle);
                    EXPECT_TRUE(said(1, "Not saved: "));
                    EXPECT_EQ(test::arrange(*core).setupRun.totalCount.int32(), k - 1)
                        << "only images on disk are counted";
                    // The folder is back; the run goes on.
                    ASSERT_TRUE(QFile::remove(night.chopped(1)));
                    ASSERT_TRUE(QDir().rename(kept, night));
                    goOn();
                    runUntil();
                    EXPECT_EQ(core->capture.mode(), CaptureMode::Idle);
                    EXPECT_EQ(files(night), whole);
                    EXPECT_EQ(saves, count) << "every image once";
                    EXPECT_EQ(test::arrange(*core).setupRun.totalCount.int32(), count);
                    EXPECT_FALSE(said(0, "exists: numbering continues"));
                }
            }
}

// A save fails at the second image and the program is closed before the folder is back: after
// the next start Resume Run takes that image and the rest, every image once.
TEST_F(RunResumeTest, ResumeRunAfterAFailedSaveTakesTheImageThatFailed) {
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "in order");
        const std::map<QString, Saved> whole = uninterrupted(interlaced);
        start();
        const QString night = folder(QStringLiteral("failed-then-closed-%1").arg(interlaced));
        plan(night, interlaced);
        core->capture.toggleStartStop();
        runUntil(1);
        ASSERT_EQ(saves, 1);
        const QString kept = dir.path() + "/kept";
        ASSERT_TRUE(QDir().rename(night, kept));
        QFile blocker(night.chopped(1));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        runUntil();
        ASSERT_EQ(core->capture.mode(), CaptureMode::Idle);
        ASSERT_TRUE(QFile::remove(night.chopped(1)));
        ASSERT_TRUE(QDir().rename(kept, night));
        // The next start.
        start();
        saves = 0;
        core->runSequencer.lookForInterruptedRun();
        ASSERT_TRUE(core->runSequencer.interruptedRunResumable());
        core->capture.resumeRun();
        runUntil();
        EXPECT_EQ(files(night), whole);
        EXPECT_EQ(saves + 1, static_cast<int>(whole.size())) << "every image once";
    }
}

TEST_F(RunResumeTest, TheMessageLineSaysHowFarTheRunGot) {
    start();
    plan(folder("night"), false);
    core->capture.toggleStartStop();
    runUntil(2);
    start();
    core->runSequencer.lookForInterruptedRun();
    EXPECT_EQ(core->messageStatus(), 0);
    EXPECT_EQ(core->messageText(),
              "Run interrupted at 2 of 5 images (M 1 of 2): Resume Run continues it");
    // The resumed run's figures on the Info window are those of the run, not of a new one.
    core->capture.resumeRun();
    EXPECT_EQ(infoText(test::arrange(*core).info, InfoField::Saved), "2");
    EXPECT_EQ(infoText(test::arrange(*core).info, InfoField::RunTotal), "5");
    const char* const quantities[] = {"2", "0", "1", "0", "0", "0"};
    for (size_t n = 0; n < 6; ++n)
        EXPECT_EQ(test::arrange(*core).setupRun.quantities[n].text(), quantities[n]) << n;
}

// What a crash or a power cut can leave: the temporary file of a save whose name is missing
// (the journal not yet written), or a journal naming a file that never reached the disk whole.
TEST_F(RunResumeTest, AnImageThatDidNotReachTheDiskIsTakenAgain) {
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> damage;
        int taken;             // the images the resumed run takes
        const char* keptAside; // a file moved out of the way, or nullptr
    };
    const Case cases[] = {
        {"the temporary file of a save left",
         [](const QString& folder) {
             QFile part(folder + ".IMG-00002M.fts.4242-0.part");
             ASSERT_TRUE(part.open(QIODevice::WriteOnly));
             part.write(QByteArray(2880, ' '));
         },
         3, nullptr},
        {"the last file named missing",
         [](const QString& folder) { ASSERT_TRUE(QFile::remove(folder + "IMG-00001M.fts")); }, 4,
         nullptr},
        {"the last file named cut short",
         [](const QString& folder) { ASSERT_TRUE(QFile::resize(folder + "IMG-00001M.fts", 2880)); },
         4, "IMG-00001M.fts.incomplete"},
    };
    const std::map<QString, Saved> whole = uninterrupted(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        const QString night = folder(c.name);
        plan(night, false);
        core->capture.toggleStartStop();
        runUntil(2);
        c.damage(night);
        start();
        saves = 0;
        core->runSequencer.lookForInterruptedRun();
        core->capture.resumeRun();
        runUntil();
        EXPECT_EQ(files(night), whole);
        EXPECT_EQ(saves, c.taken) << "only what did not reach the disk is taken again";
        if (c.keptAside != nullptr) {
            EXPECT_TRUE(QFile::exists(night + c.keptAside));
            EXPECT_TRUE(
                said(0, QStringLiteral("IMG-00001M.fts (incomplete, kept as %1) is taken again")
                            .arg(c.keptAside)));
        }
    }
}

TEST_F(RunResumeTest, AJournalThatCannotBeResumedIsRefusedAndKept) {
    const auto edit = [this](std::function<void(QJsonObject&)> change) {
        return [=, this] {
            QFile file(journalPath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
            file.close();
            change(root);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QJsonDocument(root).toJson());
        };
    };
    struct Case {
        const char* name;
        std::function<void()> change; // to the journal or the folder, before the start
        CameraModel model;            // the camera at the start
        bool bin2x2;
        const char* reason;
    };
    const Case cases[] = {
        {"another camera model", nullptr, CameraModel::Hx516, false,
         "it was taken with the SXL-8, and the camera is now the HX516"},
        {"another binning", nullptr, CameraModel::Sxl8, true,
         "it was taken binned 1x1, and the binning is now 2x2"},
        {"the folder gone",
         [this] { ASSERT_TRUE(QDir().rename(dir.path() + "/night", dir.path() + "/moved")); },
         CameraModel::Sxl8, false, "/night/ is not there"},
        {"not JSON",
         [this] {
             QFile file(journalPath());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write("{\"plan\": [");
         },
         CameraModel::Sxl8, false, "is not a run journal"},
        {"a negative count", edit([](QJsonObject& root) {
             QJsonObject counters = root["counters"].toObject();
             counters["takenCount"] = QJsonArray{-1, 0, 0, 0, 0, 0};
             root["counters"] = counters;
         }),
         CameraModel::Sxl8, false, "damaged: a negative value in takenCount"},
        {"a path leaving the save folder", edit([](QJsonObject& root) {
             QJsonArray images = root["images"].toArray();
             QJsonObject first = images[0].toObject();
             first["file"] = "../../IMG-00001MD.fts";
             images[0] = first;
             root["images"] = images;
         }),
         CameraModel::Sxl8, false, "is no FITS file in the save folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.path() + "/moved").removeRecursively();
        QDir(dir.path() + "/night").removeRecursively();
        start();
        const QString night = folder("night");
        plan(night, false);
        core->capture.toggleStartStop();
        runUntil(2);
        core->runJournal.flush(); // the journal's last write on disk before it is edited
        if (c.change) c.change();
        QFile journal(journalPath());
        ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
        const QByteArray kept = journal.readAll();
        journal.close();
        const auto there = digests(QFile::exists(night) ? night : dir.path() + "/moved/");
        start(c.model);
        core->camera.setBin2x2(c.bin2x2);
        messages.clear();
        saves = 0;
        core->runSequencer.lookForInterruptedRun();
        EXPECT_FALSE(core->runSequencer.interruptedRunResumable());
        EXPECT_TRUE(core->runSequencer.interruptedRunPending());
        const QString refusal = "The interrupted run cannot be resumed: ";
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().first, 1);
        EXPECT_TRUE(messages.back().second.startsWith(refusal))
            << messages.back().second.toStdString();
        EXPECT_TRUE(messages.back().second.contains(c.reason))
            << messages.back().second.toStdString();
        messages.clear();
        core->capture.resumeRun();
        EXPECT_EQ(core->capture.mode(), CaptureMode::Idle) << "nothing taken";
        EXPECT_TRUE(said(1, c.reason));
        runUntil();
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(digests(QFile::exists(night) ? night : dir.path() + "/moved/"), there);
        ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
        EXPECT_EQ(journal.readAll(), kept) << "the journal is kept as it was";
        journal.close();
    }
}

// A crash at each point of one image's save and journal write: before the image's temporary file
// is written, after it (a temporary file of the save left), after the image's rename (the
// journal not written), after the journal's temporary file (not renamed), after the journal's
// rename. The next start removes what the crash left, Resume Run (or, with no journal yet, a new
// start) ends the run, and the folder is an uninterrupted run's: every image once, none
// replaced, no temporary file anywhere. The first, a middle and the last image; in order and
// interlaced.
TEST_F(RunResumeTest, ACrashAtAnyPointOfASaveResumesToEveryImageOnce) {
    enum class Point {
        BeforeTheImage,
        ImageHalfWritten,
        ImageSaved,
        JournalWritten,
        JournalRenamed
    };
    const char* const names[] = {"before the image", "the image half written", "the image saved",
                                 "the journal written, not renamed", "the journal renamed"};
    // A process that has ended: its temporary files are strays.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    for (const bool interlaced : {false, true}) {
        const std::map<QString, Saved> whole = uninterrupted(interlaced);
        const int count = static_cast<int>(whole.size());
        for (const int k : {1, 3, count})
            for (const Point point :
                 {Point::BeforeTheImage, Point::ImageHalfWritten, Point::ImageSaved,
                  Point::JournalWritten, Point::JournalRenamed}) {
                SCOPED_TRACE(::testing::Message()
                             << (interlaced ? "interlaced" : "in order") << ", image " << k
                             << ", crash " << names[static_cast<int>(point)]);
                // In order the last image removes the journal instead of writing it.
                const bool removes = !interlaced && k == count;
                if (removes && point == Point::JournalWritten) continue;
                start();
                const QString night = folder(QStringLiteral("crash-%1-%2-%3")
                                                 .arg(interlaced)
                                                 .arg(k)
                                                 .arg(static_cast<int>(point)));
                plan(night, interlaced);
                // The journal's writes: the run's beginning, then one per image.
                std::atomic<int> writes = 0;
                std::atomic<bool> crashed = false;
                const std::optional<JournalWriteStep> stopAt =
                    point == Point::ImageSaved ? std::optional(removes ? JournalWriteStep::Remove
                                                                       : JournalWriteStep::Write)
                    : point == Point::JournalWritten ? std::optional(JournalWriteStep::Rename)
                                                     : std::nullopt;
                core->runJournal.beforeStep = [&](JournalWriteStep step) {
                    if (crashed) return false;
                    if (step == JournalWriteStep::Write) ++writes;
                    const bool here = stopAt && step == *stopAt &&
                                      (step == JournalWriteStep::Remove || writes == k + 1);
                    if (here) crashed = true;
                    return !here;
                };
                core->capture.toggleStartStop();
                const bool imageSaved = point >= Point::ImageSaved;
                runUntil(imageSaved ? k : k - 1);
                ASSERT_EQ(saves, imageSaved ? k : k - 1);
                core->runJournal.flush();
                if (point == Point::ImageHalfWritten) {
                    QFile part(night + "." + whole.begin()->first +
                               QStringLiteral(".%1-0.part").arg(gone));
                    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
                    part.write(QByteArray(4000, ' '));
                }
                const auto before = digests(night);
                const int savedBefore = saves;
                // The crash; the next start.
                core->runJournal.beforeStep = nullptr;
                start();
                saves = 0;
                messages.clear();
                // The save folder in force is the run's, as the settings keep it.
                test::arrange(*core).files.saveFolder = night;
                core->runSequencer.lookForInterruptedRun();
                if (core->runSequencer.interruptedRunPending()) {
                    ASSERT_TRUE(core->runSequencer.interruptedRunResumable());
                    core->capture.resumeRun();
                } else if (savedBefore < count) {
                    EXPECT_EQ(savedBefore, 0) << "a journal from the first image on";
                    plan(night, interlaced);
                    core->capture.toggleStartStop();
                }
                runUntil();
                core->runJournal.flush();
                EXPECT_EQ(files(night), whole);
                EXPECT_EQ(savedBefore + saves, count) << "every image taken once";
                for (const auto& [name, digest] : before) {
                    if (name.endsWith(".part")) continue;
                    EXPECT_EQ(digests(night)[name], digest) << name.toStdString() << " replaced";
                }
                const QStringList left = QDir(night).entryList(QDir::Files | QDir::Hidden);
                EXPECT_EQ(left.size(), count) << left.join(' ').toStdString();
                const QStringList beside =
                    QFileInfo(journalPath()).dir().entryList(QDir::Files | QDir::Hidden);
                EXPECT_EQ(beside.filter(".tmp").size(), 0) << beside.join(' ').toStdString();
                EXPECT_FALSE(QFile::exists(journalPath())) << "the run ended";
                if (imageSaved && point != Point::JournalRenamed && !removes) {
                    EXPECT_TRUE(said(0, "saved after the journal's last record"));
                }
            }
    }
}

// Resume adopts only this run's images: an earlier run's files in the folder, with higher
// numbers of the same prefix and suffixes and the same places in their run, stay its own.
TEST_F(RunResumeTest, ResumeNeverAdoptsAnotherRunsImages) {
    // The earlier run's files, numbered 500 on.
    const QString earlier = folder("earlier");
    start();
    plan(earlier, false);
    core->capture.toggleStartStop();
    runUntil();
    ASSERT_EQ(saves, 5);
    const auto withEarlierRun = [&](const QString& path) {
        const QRegularExpression number("^IMG-(\\d{5})");
        for (const QString& name : QDir(earlier).entryList({"*.fts"}, QDir::Files)) {
            const QRegularExpressionMatch m = number.match(name);
            ASSERT_TRUE(m.hasMatch());
            const QString shifted =
                QStringLiteral("IMG-%1").arg(m.captured(1).toInt() + 500, 5, 10, QLatin1Char('0')) +
                name.mid(9);
            ASSERT_TRUE(QFile::copy(earlier + name, path + shifted));
        }
    };
    // The folder as an uninterrupted second run leaves it.
    const QString reference = folder("reference");
    withEarlierRun(reference);
    start();
    plan(reference, false);
    core->capture.toggleStartStop();
    runUntil();
    const std::map<QString, Saved> whole = files(reference);
    ASSERT_EQ(whole.size(), 10u);

    const QString night = folder("two-runs");
    withEarlierRun(night);
    const auto before = digests(night);
    start();
    plan(night, false);
    // A crash after the second image, before the journal names it.
    std::atomic<int> writes = 0;
    core->runJournal.beforeStep = [&](JournalWriteStep step) {
        if (step == JournalWriteStep::Write) ++writes;
        return writes < 3;
    };
    core->capture.toggleStartStop();
    runUntil(2);
    core->runJournal.flush();
    core->runJournal.beforeStep = nullptr;
    start();
    saves = 0;
    messages.clear();
    core->runSequencer.lookForInterruptedRun();
    core->capture.resumeRun();
    runUntil();
    EXPECT_EQ(files(night), whole);
    EXPECT_EQ(saves, 3) << "the second image adopted, three taken";
    for (const auto& [name, digest] : before)
        EXPECT_EQ(digests(night)[name], digest) << name.toStdString();
    EXPECT_TRUE(said(0, "saved after the journal's last record, is kept"));
    EXPECT_FALSE(said(0, "IMG-005")) << "nothing of the earlier run adopted or replaced";
}

// A full disk at the fourth of six images: the save says so in red with the file and the
// system's reason, the run pauses, nothing of the image is left (no temporary file, no part of
// it) and the journal names the three images; once there is room, the start button continues the
// run, or after a restart Resume Run: the folder holds the six images once each.
TEST_F(RunResumeTest, AFullDiskPausesTheRunAndItEndsWithEveryImageOnceThereIsRoom) {
    const auto sixImages = [this](const QString& path) {
        plan(path, false);
        ProgramState& s = test::arrange(*core);
        s.setupRun.quantities = {QStringLiteral("6"), QStringLiteral("0"), QStringLiteral("0"),
                                 QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
        s.setupRun.periodicDarks = false;
    };
    start();
    const QString plain = folder("six");
    sixImages(plain);
    core->capture.toggleStartStop();
    runUntil();
    const std::map<QString, Saved> whole = files(plain);
    ASSERT_EQ(whole.size(), 6u);
    const qint64 imageBytes = QFileInfo(plain + whole.begin()->first).size();
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "Resume Run after a restart" : "the start button");
        testing::SmallDisk disk(8 * imageBytes);
        if (!disk.mounted()) GTEST_SKIP() << disk.whyNot().toStdString();
        ASSERT_TRUE(disk.leaveRoom(3 * imageBytes + imageBytes / 2));
        start();
        sixImages(disk.path());
        messages.clear();
        core->capture.toggleStartStop();
        runUntil();
        ASSERT_EQ(saves, 3);
        EXPECT_EQ(core->capture.mode(), CaptureMode::Idle);
        EXPECT_TRUE(said(1, "Not saved: " + disk.path() +
                                "IMG-00004M.fts: the disk is full (No space left on device)"))
            << messages.back().second.toStdString();
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{".filler", "IMG-00001M.fts", "IMG-00002M.fts", "IMG-00003M.fts"}))
            << "no temporary file, nothing of the fourth image";
        core->runJournal.flush();
        ASSERT_EQ(RunJournal(journalPath()).read().contents->images.size(), 3u);
        ASSERT_TRUE(disk.freeSpace());
        if (restart) {
            start();
            core->runSequencer.lookForInterruptedRun();
            ASSERT_TRUE(core->runSequencer.interruptedRunResumable());
            core->capture.resumeRun();
        } else {
            core->capture.toggleStartStop();
        }
        runUntil();
        EXPECT_EQ(files(disk.path()), whole);
        EXPECT_EQ(saves, 6) << "every image once";
        EXPECT_FALSE(QFile::exists(journalPath()));
    }
}

// The journal's disk full: said in red, the run goes on and saves every image; once there is
// room the journal is written again, whole, and a crash after that resumes to every image once.
TEST_F(RunResumeTest, AFullDiskUnderTheJournalIsSaidAndTheRunGoesOn) {
    testing::SmallDisk disk(64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNot().toStdString();
    const std::map<QString, Saved> whole = uninterrupted(false);
    disk.fill();
    // The store and the journal on the full disk.
    const auto startOnDisk = [&] { start(CameraModel::Sxl8, disk.path()); };
    startOnDisk();
    const QString night = folder("journal-full");
    plan(night, false);
    messages.clear();
    core->capture.toggleStartStop();
    runUntil(2);
    ASSERT_EQ(saves, 2);
    EXPECT_TRUE(said(1, "The run journal " + disk.path() +
                            "run.json could not be written: No space left on device"));
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{".filler"});
    // Room again: the third image's journal goes whole; then the crash.
    ASSERT_TRUE(disk.freeSpace());
    runUntil(3);
    ASSERT_EQ(saves, 3);
    startOnDisk();
    saves = 0;
    core->runSequencer.lookForInterruptedRun();
    ASSERT_TRUE(core->runSequencer.interruptedRunResumable());
    core->capture.resumeRun();
    runUntil();
    EXPECT_EQ(files(night), whole);
    EXPECT_EQ(saves, 2);
}

// Stop and Exit keep the journal; a new run replaces it only when the operator says so, or
// with its first image; Reset removes it.
TEST_F(RunResumeTest, OnlyANewRunOrResetPutsAnInterruptedRunAway) {
    start();
    plan(folder("night"), false);
    core->capture.toggleStartStop();
    runUntil(1);
    core->capture.toggleStartStop(); // Stop
    core->runJournal.flush();
    EXPECT_TRUE(QFile::exists(journalPath()));
    start(); // after an Exit
    core->runSequencer.lookForInterruptedRun();
    test::arrange(*core).setupRun.saveImages = true;
    EXPECT_TRUE(core->runSequencer.startReplacesInterruptedRun());
    test::arrange(*core).setupRun.saveImages = false;
    EXPECT_FALSE(core->runSequencer.startReplacesInterruptedRun())
        << "a start that saves nothing leaves the journal alone";
    core->runSequencer.discardInterruptedRun();
    EXPECT_FALSE(QFile::exists(journalPath()));
    EXPECT_FALSE(core->runSequencer.interruptedRunPending());

    // A new run's first image replaces the journal; Reset removes it.
    plan(folder("next"), false);
    core->capture.toggleStartStop();
    runUntil(1);
    core->runJournal.flush();
    RunJournal journal(journalPath());
    ASSERT_TRUE(journal.read().contents);
    EXPECT_EQ(journal.read().contents->images.size(), 1u);
    EXPECT_EQ(journal.read().contents->plan.saveFolder, folder("next"));
    core->capture.toggleStartStop();
    core->runSequencer.resetRunAndJournal();
    EXPECT_FALSE(QFile::exists(journalPath()));
}

} // namespace
} // namespace ombrel::core
