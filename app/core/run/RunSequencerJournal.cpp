// The run's journal as the sequencer keeps it, and the resumption of an interrupted run: the
// journal begun just before the run's first image is saved, written after every image saved
// and removed when the run ends; at start-up the journal of a run that did not end is found and
// said, and the temporary files a crash left are removed; Resume Run sets the sequencer to
// where it stopped, with the same plan, adopts the images saved after the journal's last write,
// and the capture goes on from there as after a start.
#include "app/core/run/RunSequencer.hpp"

#include "app/core/settings/SettingsStore.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <map>

namespace ombrel::core {

namespace {

// "Run interrupted at 12 of 30 images (R 3 of 8)": the images saved of the run's, then the
// filter of the last light frame (its suffix, or its position without one) and how many of its
// quantity are saved.
QString interruptedAt(const RunJournalContents& journal) {
    const RunJournalPlan& plan = journal.plan;
    int position = journal.counters.runFilter;
    for (auto image = journal.images.rbegin(); image != journal.images.rend(); ++image)
        if (!image->dark) {
            position = image->position;
            break;
        }
    position = std::clamp(position, 1, 6);
    const auto at = static_cast<size_t>(position - 1);
    const QString filter =
        plan.suffixes[at].isEmpty() ? QString::number(position) : plan.suffixes[at];
    return QStringLiteral("Run interrupted at %1 of %2 images (%3 %4 of %5)")
        .arg(journal.images.size())
        .arg(journal.plannedImages())
        .arg(filter)
        .arg(journal.savedPerPosition()[at])
        .arg(plan.quantities[at]);
}

} // namespace

RunCounters RunSequencer::counters() const {
    RunCounters c;
    c.runFilter = runs_.runFilter;
    c.darkPending = runs_.darkPending;
    c.takenCount = runs_.takenCount;
    c.darksTaken = runs_.darksTaken;
    c.exposureInFilter = runs_.exposureInFilter;
    c.fileNumber = runs_.fileNumber;
    c.cycleNumber = runs_.cycleNumber;
    c.startNumber = setupRun_.startNumber.int32();
    c.totalCount = setupRun_.totalCount.int32();
    return c;
}

void RunSequencer::setCounters(const RunCounters& c) {
    runs_.runFilter = c.runFilter;
    runs_.darkPending = c.darkPending;
    runs_.takenCount = c.takenCount;
    runs_.darksTaken = c.darksTaken;
    runs_.exposureInFilter = c.exposureInFilter;
    runs_.fileNumber = c.fileNumber;
    runs_.cycleNumber = c.cycleNumber;
    setupRun_.startNumber.setNumber(c.startNumber);
    setupRun_.totalCount.setNumber(c.totalCount);
}

void RunSequencer::beginJournal() {
    if (journalRun_) return;
    const ProgramState& s = state_;
    // Where and with what the run takes its images: fixed from its first image on.
    RunJournalPlan plan;
    plan.saveFolder =
        QDir::cleanPath(QFileInfo(files_.savePath(s.files.currentFile)).absolutePath()) + '/';
    plan.camera = s.camera.model.value_or(CameraModel::Sxl8);
    plan.bin2x2 = s.camera.bin2x2;
    plan.focusMode = s.run.focusDisplay;
    plan.frameWidth =
        plan.focusMode ? roundToInt16(s.focusFrame.focusWidth) : s.frames.fullFrameWidth;
    plan.frameHeight =
        plan.focusMode ? roundToInt16(s.focusFrame.focusHeight) : s.frames.fullFrameHeight;
    plan.runId = newRunId();
    // No image yet: a resume starts the run where it stood before its first exposure.
    RunCounters start = atChoice_;
    start.totalCount = 0;
    journalRun_ = RunJournalContents{plan, start, {}};
    interruptedPending_ = false;
    interrupted_ = {};
    // This one write is waited for: the run's images can only be adopted into a journal that
    // is on disk.
    writeJournal();
    journal_.flush();
}

void RunSequencer::journalSavedImage(const RunCounters& before, bool dark) {
    const ProgramState& s = state_;
    beginJournal();
    journalRun_->images.push_back(
        {QFileInfo(s.files.filePath).fileName(), before.runFilter, dark, before});
    journalRun_->counters = counters();
    // In order, the last image of a run that does not repeat ends it.
    if (!setupRun_.interlaced && runs_.runFilter == 0 && !setupRun_.repeatRun) {
        journalRunEnded();
        return;
    }
    writeJournal();
}

void RunSequencer::writeJournal() {
    // What the sequencer reads afresh before every image (an edit during the run counts): as it
    // stands now.
    RunJournalPlan& plan = journalRun_->plan;
    const SetupRunValues& r = setupRun_;
    for (size_t n = 0; n < 6; ++n) {
        plan.quantities[n] = std::max(0, r.quantities[n].int32());
        plan.suffixes[n] = r.fileSuffixes[n];
    }
    plan.interlaced = r.interlaced;
    plan.framingDarks = r.periodicDarks;
    plan.repeat = r.repeatRun;
    plan.saveProcessed = r.saveProcessed;
    plan.waitSeconds = setupRun_.waitSeconds.text();
    plan.waitOnce = setupRun_.waitOnce;
    plan.waitAlways = setupRun_.waitAlways;
    plan.filePrefix = r.filePrefix;
    // A journal that cannot be written is said in red; the run goes on, its images carry their
    // place in it.
    if (!journal_.write(*journalRun_))
        outlet_.message(1, QStringLiteral("The run journal %1 could not be written: %2")
                               .arg(journal_.path(), journal_.error()));
}

void RunSequencer::journalRunEnded() {
    if (!journalRun_) return; // no journal of this run: an interrupted one stays
    journalRun_.reset();
    if (!journal_.remove()) outlet_.message(1, journal_.error());
}

// --- an interrupted run ---

void RunSequencer::removeCrashLeftovers() {
    for (const QString& path : journal_.removeStrayTemporaries())
        outlet_.log(NightLog::Level::Warning,
                    QStringLiteral("Removed %1, a run journal a crash left unfinished").arg(path));
    QStringList folders{state_.files.saveFolder};
    if (interrupted_.contents) folders << interrupted_.contents->plan.saveFolder;
    QSet<QString> looked;
    for (const QString& folder : folders) {
        const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
        if (folder.isEmpty() || looked.contains(clean)) continue;
        looked.insert(clean);
        for (const QString& path : removeStraySaves(folder))
            outlet_.log(NightLog::Level::Warning,
                        QStringLiteral("Removed %1, the temporary file of a save a crash cut short")
                            .arg(path));
    }
}

void RunSequencer::lookForInterruptedRun() {
    interrupted_ = journal_.read();
    interruptedPending_ = journal_.exists();
    removeCrashLeftovers();
    if (!interruptedPending_) return;
    changed();
    if (const QString why = whyNotResumable(); !why.isEmpty()) {
        refuseResume(why);
        return;
    }
    message(interruptedAt(*interrupted_.contents) + QStringLiteral(": Resume Run continues it"));
}

QString RunSequencer::whyNotResumable() const {
    if (!interrupted_.contents)
        return QStringLiteral("its journal %1 is %2")
            .arg(journal_.path(),
                 interrupted_.problem.isEmpty() ? QStringLiteral("gone") : interrupted_.problem);
    const RunJournalPlan& plan = interrupted_.contents->plan;
    const ProgramState& s = state_;
    if (s.camera.model != plan.camera)
        return QStringLiteral("it was taken with the %1, and the camera is now the %2")
            .arg(modelCaption(plan.camera),
                 s.camera.model ? modelCaption(*s.camera.model) : QStringLiteral("none"));
    if (s.camera.bin2x2 != plan.bin2x2)
        return QStringLiteral("it was taken binned %1, and the binning is now %2")
            .arg(plan.bin2x2 ? QStringLiteral("2x2") : QStringLiteral("1x1"),
                 s.camera.bin2x2 ? QStringLiteral("2x2") : QStringLiteral("1x1"));
    if (!QFileInfo(plan.saveFolder).isDir())
        return QStringLiteral("its folder %1 is not there").arg(plan.saveFolder);
    return QString();
}

void RunSequencer::refuseResume(const QString& why) {
    outlet_.message(1, QStringLiteral("The interrupted run cannot be resumed: %1. Its journal "
                                      "is kept until a new run replaces it")
                           .arg(why));
}

bool RunSequencer::interruptedRunResumable() const {
    return interruptedPending_ && whyNotResumable().isEmpty();
}

bool RunSequencer::startReplacesInterruptedRun() const {
    return interruptedPending_ && capture_.mode() == CaptureMode::Idle && setupRun_.saveImages;
}

void RunSequencer::discardInterruptedRun() {
    if (!interruptedPending_) return;
    if (!journal_.remove()) {
        outlet_.message(1, journal_.error());
        return;
    }
    interruptedPending_ = false;
    interrupted_ = {};
    changed();
}

void RunSequencer::resetRunAndJournal() {
    resetRun();
    if (journal_.remove()) {
        interruptedPending_ = false;
        interrupted_ = {};
    } else {
        outlet_.message(1, journal_.error());
    }
    changed();
}

QStringList RunSequencer::adoptImagesSavedAfter(RunJournalContents& journal) const {
    const RunJournalPlan& plan = journal.plan;
    QStringList adopted;
    if (plan.runId.isEmpty()) return adopted;
    // Every FITS file the journal does not name (the prefix may have changed during the run):
    // its stamp says whose it is.
    QSet<QString> known;
    for (const RunJournalImage& image : journal.images)
        known.insert(image.file);
    const qint64 whole = fitsFileSize(qint64{plan.frameWidth} * plan.frameHeight);
    std::map<int32_t, std::pair<QString, RunStamp>> stamped;
    const QDir folder(plan.saveFolder);
    for (const QString& name : folder.entryList({QStringLiteral("*.fts")}, QDir::Files)) {
        if (known.contains(name)) continue;
        const QString path = folder.absoluteFilePath(name);
        if (QFileInfo(path).size() != whole) continue;
        const std::map<QString, QString> cards = readFitsCards(path);
        const std::optional<RunStamp> stamp = readRunStamp(cards);
        if (!stamp || stamp->runId != plan.runId) continue;
        const auto axis = [&](const char* keyword) {
            const auto found = cards.find(QLatin1String(keyword));
            return found == cards.end() ? -1 : found->second.toInt();
        };
        if (axis("NAXIS1") != plan.frameWidth || axis("NAXIS2") != plan.frameHeight) continue;
        stamped.emplace(stamp->image, std::make_pair(name, *stamp));
    }
    for (;;) {
        const auto next = stamped.find(static_cast<int32_t>(journal.images.size()) + 1);
        if (next == stamped.end()) break;
        const auto& [name, stamp] = next->second;
        journal.images.push_back({name, stamp.position, stamp.dark, journal.counters});
        journal.counters = stamp.after;
        adopted << name;
    }
    return adopted;
}

ResumeIn RunSequencer::restoreInterruptedRun() {
    if (!interruptedPending_ || capture_.mode() != CaptureMode::Idle) return ResumeIn::Nothing;
    // Read again: the journal is what counts, not what was found at start-up.
    interrupted_ = journal_.read();
    if (const QString why = whyNotResumable(); !why.isEmpty()) {
        refuseResume(why);
        return ResumeIn::Nothing;
    }
    RunJournalContents journal = *interrupted_.contents;
    const RunJournalPlan& plan = journal.plan;
    // The images whose files are not whole on disk are taken again: the run goes back to the
    // first of them. One there but cut short is kept aside under another name first, so that
    // its name is free and nothing is replaced.
    const qint64 whole = fitsFileSize(qint64{plan.frameWidth} * plan.frameHeight);
    QString takenAgain;
    for (size_t i = 0; i < journal.images.size(); ++i) {
        const QString path = plan.saveFolder + journal.images[i].file;
        const QFileInfo file(path);
        if (file.exists() && file.size() == whole) continue;
        takenAgain = journal.images[i].file;
        if (file.exists()) {
            const QString aside = path + QStringLiteral(".incomplete");
            QFile::remove(aside);
            if (!QFile::rename(path, aside)) {
                refuseResume(
                    QStringLiteral("%1 is incomplete and cannot be moved aside").arg(path));
                return ResumeIn::Nothing;
            }
            takenAgain +=
                QStringLiteral(" (incomplete, kept as %1)").arg(QFileInfo(aside).fileName());
        }
        journal.counters = journal.images[i].before;
        journal.images.resize(i);
        break;
    }
    // Images the run saved after the journal's last write are adopted: whole, and stamped as
    // this run's next images, one after the other.
    QStringList adopted;
    if (takenAgain.isEmpty()) adopted = adoptImagesSavedAfter(journal);
    removeCrashLeftovers();
    // The plan and the counters back as the run had them.
    SetupRunValues& r = setupRun_;
    for (size_t n = 0; n < 6; ++n) {
        r.quantities[n].setNumber(plan.quantities[n]);
        r.fileSuffixes[n] = plan.suffixes[n];
    }
    r.interlaced = plan.interlaced;
    r.periodicDarks = plan.framingDarks;
    r.repeatRun = plan.repeat;
    r.saveProcessed = plan.saveProcessed;
    r.saveImages = true;
    r.filePrefix = plan.filePrefix;
    setupRun_.waitSeconds = plan.waitSeconds;
    setupRun_.waitOnce = plan.waitOnce;
    setupRun_.waitAlways = plan.waitAlways;
    files_.useSaveFolder(plan.saveFolder);
    setCounters(journal.counters);
    readQuantities();
    // The images of the journal are this run's own: their numbers are no other run's.
    for (const RunJournalImage& image : journal.images)
        savedRunImages_.insert(QDir::cleanPath(plan.saveFolder + image.file));
    savedNumbers_.reset();
    journalRun_ = journal;
    interruptedPending_ = false;
    if ((!takenAgain.isEmpty() || !adopted.isEmpty()) && !journal_.write(journal))
        outlet_.message(1, QStringLiteral("The run journal %1 could not be written: %2")
                               .arg(journal_.path(), journal_.error()));
    const QString adoptedText =
        adopted.isEmpty()
            ? QString()
            : QStringLiteral("; %1, saved after the journal's last record, %2 kept")
                  .arg(adopted.join(QStringLiteral(", ")),
                       adopted.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    // The last image was adopted: nothing is left to take.
    if (!plan.interlaced && !plan.repeat && journal.counters.runFilter == 0) {
        journalRunEnded();
        message(
            QStringLiteral("The run was complete: all %1 images saved").arg(journal.images.size()) +
            adoptedText);
        changed();
        return ResumeIn::Nothing;
    }
    message(
        QStringLiteral("Resuming the run at %1 of %2 images")
            .arg(journal.images.size())
            .arg(journal.plannedImages()) +
        (takenAgain.isEmpty() ? QString() : QStringLiteral("; %1 is taken again").arg(takenAgain)) +
        adoptedText);
    changed();
    return plan.focusMode ? ResumeIn::Focus : ResumeIn::FullFrame;
}

} // namespace ombrel::core
