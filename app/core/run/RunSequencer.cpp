// Imaging runs: the choice of the next step (non-interlaced: every image of a filter before the
// next filter; interlaced: one image through each filter, cycle after cycle), the wheel move and
// the wait before each exposure, framing darks, naming and saving each image, the run's reset
// and end. Runs work the same in full-frame and in focus mode; the mode decides which buffer is
// saved and which exposure scale is used.
#include "app/core/run/RunSequencer.hpp"

#include "app/core/settings/SettingsStore.hpp"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace ombrel::core {

namespace {

// A file number: at least five digits, "0"-padded on the left.
QString fileNumber(int32_t number) {
    const QString digits = QString::number(number);
    return digits.size() >= 5 ? digits : QString(5 - digits.size(), QLatin1Char('0')) + digits;
}

// Looks at the save folder: files named prefix, five or more digits, anything, ".fts". Digits
// that begin a suffix count as part of the number, which can only move a run's numbering on.
SavedNumbers scanSavedNumbers(const QString& folder, const QString& prefix,
                              const QSet<QString>& ours) {
    const QRegularExpression form(QStringLiteral("^") + QRegularExpression::escape(prefix) +
                                  QStringLiteral("(\\d{5,})[^/]*\\.fts$"));
    const QDir dir(folder);
    SavedNumbers found{folder, prefix, 0, {}};
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = form.match(name);
        if (!match.hasMatch()) continue;
        bool ok = false;
        const qlonglong n = match.captured(1).toLongLong(&ok);
        found.highest = std::max<int64_t>(found.highest, ok ? n : INT64_MAX / 2);
        if (ok && !found.others.contains(n) &&
            !ours.contains(QDir::cleanPath(dir.absoluteFilePath(name))))
            found.others.insert(n, name);
    }
    return found;
}

} // namespace

void RunSequencer::readQuantities() {
    runs_.largestQuantity = 0;
    for (size_t n = 0; n < 6; ++n) {
        runs_.plannedQuantities[n] = setupRun_.quantities[n].int32();
        runs_.largestQuantity = std::max(runs_.largestQuantity, runs_.plannedQuantities[n]);
    }
}

// --- the choice of the next step ---

void RunSequencer::nextExposure() {
    if (setupRun_.interlaced)
        nextExposureInterlaced();
    else
        nextExposureInOrder();
}

void RunSequencer::nextExposureInOrder() {
    RunProgress& c = runs_;
    atChoice_ = counters();
    retakeAfterFailedSave_ = false; // a failed save's image is chosen again now
    const bool keepGoing = setupRun_.repeatRun;
    for (;;) {
        // The quantities are read afresh on every pass, so that an edit during the run counts; an
        // exposure scale out of range falls back to seconds.
        readQuantities();
        capture_.correctFullFrameScale();
        // A stopped run goes back to its first filter and takes nothing.
        if (capture_.mode() == CaptureMode::Idle) {
            runs_.runFilter = 1;
            return;
        }
        // While the current filter has exposures left (or the run repeats), the wheel moves (to the
        // dark position when a dark is due), the exposure is counted and its wait begins. Otherwise
        // the next filter is tried; after the sixth a repeating run starts over at the first, and
        // any other ends.
        const int n = runs_.runFilter;
        if (n >= 1 && n <= 6) {
            const int32_t qty = c.plannedQuantities[static_cast<size_t>(n - 1)];
            if (c.exposureInFilter <= qty || (keepGoing && qty > 0)) {
                if (runs_.darkPending) {
                    wheel_.moveToDark();
                    if (n == 1) ++runs_.darksTaken;
                } else {
                    wheel_.moveTo(n);
                    ++runs_.takenCount[static_cast<size_t>(n - 1)];
                }
                waitBeforeTaking();
                return;
            }
            c.exposureInFilter = 1;
            runs_.runFilter = static_cast<int16_t>(n < 6 ? n + 1 : (keepGoing ? 1 : 0));
            continue;
        }
        if (keepGoing || capture_.mode() != CaptureMode::FullFrame)
            runs_.runFilter = 1;
        else
            endRun();
        return;
    }
}

void RunSequencer::nextExposureInterlaced() {
    const ProgramState& s = state_;
    RunProgress& c = runs_;
    atChoice_ = counters();
    retakeAfterFailedSave_ = false; // a failed save's image is chosen again now
    // The quantities are read afresh, and no timer runs while the next exposure is chosen.
    readQuantities();
    capture_.stopTimers();
    for (;;) {
        // A stopped run: the timers stop and full-frame capture goes idle.
        if (capture_.mode() == CaptureMode::Idle) {
            capture_.stopTimers();
            capture_.dropExposure();
            return;
        }
        // Filter 1 begins a cycle, with a dark first when one is due; each filter takes one
        // exposure per cycle until its quantity is used up. After filter 6 the next cycle begins,
        // or the run repeats or ends; with periodic darks every cycle starts with a dark.
        const int n = runs_.runFilter;
        if (n == 1) {
            ++c.cycleNumber;
            if (runs_.darkPending) {
                wheel_.moveToDark();
                waitBeforeTaking();
                return;
            }
            if (c.cycleNumber > c.plannedQuantities[0]) {
                runs_.runFilter = 2;
                continue;
            }
            wheel_.moveTo(1);
            ++runs_.takenCount[0];
            waitBeforeTaking();
            return;
        }
        if (n >= 2 && n <= 5) {
            if (c.plannedQuantities[static_cast<size_t>(n - 1)] < c.cycleNumber) {
                runs_.runFilter = static_cast<int16_t>(n + 1);
                continue;
            }
            wheel_.moveTo(n);
            ++runs_.takenCount[static_cast<size_t>(n - 1)];
            waitBeforeTaking();
            return;
        }
        if (n == 6) {
            if (c.plannedQuantities[5] < c.cycleNumber) {
                if (c.cycleNumber < runs_.largestQuantity) {
                    runs_.runFilter = 1;
                } else if (setupRun_.repeatRun) {
                    runs_.runFilter = 1;
                    resetRun();
                } else {
                    runs_.runFilter = 0;
                }
                if (setupRun_.periodicDarks) runs_.darkPending = true;
                continue;
            }
            wheel_.moveTo(6);
            ++runs_.takenCount[5];
            waitBeforeTaking();
            return;
        }
        // The run is over, and its journal with it.
        journalRunEnded();
        if (s.run.focusDisplay) {
            if (capture_.mode() == CaptureMode::Focusing) {
                capture_.stopCapture();
                message(QStringLiteral("Focusmode Run Finished"));
            }
        } else if (capture_.mode() == CaptureMode::FullFrame) {
            if (setupRun_.repeatRun) {
                resetRun();
            } else {
                capture_.stopCapture();
                message(QStringLiteral("Image Run finished"));
            }
        }
        capture_.stopTimers();
        clearRunTimes();
        capture_.dropExposure();
        changed();
        return;
    }
}

// --- the wait before an exposure ---

void RunSequencer::waitBeforeTaking() {
    const ProgramState& s = state_;
    RunProgress& c = runs_;
    const int32_t wait = setupRun_.waitSeconds.int32();
    // The wheel needs 5 s after a motorised move; a wait of 5 s or more covers it.
    const int64_t wheelAllowance = s.wheel.wheelMoved && wait < 5 ? 5000 : 0;
    int64_t interval = 1;
    if (setupRun_.waitOnce && !c.waitedOnce) {
        c.waitPrefix = QStringLiteral("Waiting once - ");
        interval = int64_t{wait} * 1000 + wheelAllowance;
        c.waitedOnce = true;
    } else if (setupRun_.waitAlways) {
        c.waitPrefix = QStringLiteral("Waiting Always - ");
        interval = int64_t{wait} * 1000 + wheelAllowance;
    } else if (s.wheel.wheelMoved) {
        c.waitPrefix = QStringLiteral("Waiting for filter wheel - ");
        interval = 5000;
    } else {
        c.waitPrefix = QStringLiteral("Imaging");
    }
    if (interval <= 0) interval = 1;
    if (interval > 1) {
        c.waitLeft = static_cast<int32_t>(std::min<int64_t>((interval + 500) / 1000, INT32_MAX));
        interval = 1000;
    }
    capture_.startWait(static_cast<int>(interval));
}

void RunSequencer::waitTick() {
    RunProgress& c = runs_;
    if (c.waitLeft != 0) {
        --c.waitLeft;
        message(c.waitPrefix + QLatin1Char(' ') + QString::number(c.waitLeft));
        return;
    }
    capture_.endWait();
    message(QStringLiteral("Imaging"));
    startIntegration();
}

void RunSequencer::startIntegration() {
    const ProgramState& s = state_;
    const int n = runs_.runFilter;
    // A light frame: the Info window and the Message line name the filter and count the image.
    if (n >= 1 && n <= 6 && !runs_.darkPending &&
        runs_.plannedQuantities[static_cast<size_t>(n - 1)] > 0) {
        const size_t box = filterNameIndex(s.wheel.type, n);
        const QString taken = QString::number(runs_.takenCount[static_cast<size_t>(n - 1)]);
        info_.showFilterCount(runs_.takenCount[static_cast<size_t>(n - 1)]);
        message(QStringLiteral("Integrating ") + s.wheel.filterNames[box] +
                QStringLiteral(" Image ") + taken);
        if (capture_.mode() == CaptureMode::Focusing) message(QStringLiteral("Save Focusmode "));
    }
    // A periodic dark: they count the darks instead.
    if (runs_.darkPending) {
        info_.showFilterCount(runs_.darksTaken);
        message(QStringLiteral("Integrating Periodic Dark Image ") +
                QString::number(runs_.darksTaken));
    }
    changed();
    // Start the exposure on the camera, then arm the timer on the focus scale, or on the full-frame
    // scale when the run is in full frame.
    capture_.startExposure();
}

// --- naming, saving and advancing ---

SaveOutcome RunSequencer::saveStep() {
    return setupRun_.interlaced ? saveInterlaced() : saveInOrder();
}

SaveOutcome RunSequencer::saveInOrder(bool byHand) {
    const ProgramState& s = state_;
    RunProgress& c = runs_;
    const SetupRunValues& r = setupRun_;
    // An image already saved since it was read is not saved again.
    if (s.files.shownImageSaved) return {};
    const bool dark = runs_.darkPending;
    const RunCounters before = counters();
    // A light frame takes the next file number of its filter; a dark keeps the current number and
    // gets the dark suffix.
    if (!runs_.darkPending) {
        c.fileNumber = c.exposureInFilter + r.startNumber.int32();
        ++c.exposureInFilter;
    }
    // Name the image; the numbering moves on when that name or number is taken.
    nameRunImage(dark);
    // After a filter's last exposure the run moves on to the next filter, with a dark due first
    // when periodic darks are on; after the sixth it repeats or ends. A dark, or a save of the
    // shown image by hand, does not move the run on; it only clears the dark that was due.
    if (!byHand && !runs_.darkPending) {
        for (int n = 1; n <= 5; ++n) {
            if (runs_.runFilter == n &&
                c.exposureInFilter - 1 == c.plannedQuantities[static_cast<size_t>(n - 1)]) {
                runs_.runFilter = static_cast<int16_t>(n + 1);
                c.exposureInFilter = 1;
                if (r.periodicDarks) runs_.darkPending = true;
            }
        }
        if (runs_.runFilter == 6 && c.exposureInFilter - 1 == c.plannedQuantities[5]) {
            if (r.repeatRun) {
                runs_.runFilter = 1;
                resetRun();
            } else {
                runs_.runFilter = 0;
            }
            if (r.periodicDarks) runs_.darkPending = true;
        }
    } else {
        runs_.darkPending = false;
    }
    // The buffer to save: the focus buffer in the focus display; otherwise the full frame, put back
    // to its raw copy for a save by hand when processed images are not wanted.
    if (s.run.focusDisplay) {
        display_.showBuffer(FrameKind::Focus);
    } else {
        if (byHand && !r.saveProcessed) contrast_.restoreUndo();
        display_.showBuffer(FrameKind::Full);
    }
    // The run's last image ends it, unless the run repeats; with framing darks the next run
    // begins with one.
    const bool ends =
        !byHand && runs_.runFilter == 0 && !r.repeatRun && capture_.mode() != CaptureMode::Idle;
    if (ends && r.periodicDarks) runs_.darkPending = true;
    // Save the image, and say where it went. A run's image is counted before it is saved, so
    // that its header carries the run as it stands after it; a save by hand is counted after.
    if (!byHand) setupRun_.totalCount.setNumber(r.totalCount.int32() + 1);
    const SaveOutcome save = byHand ? saveRunImage(dark) : saveStampedImage(before, dark);
    if (!save.saved) {
        // Said in red; the run is paused. An image of the run is not taken until it is on disk:
        // the run goes back to where it stood before this exposure was chosen.
        if (!byHand) takeAgainAfterFailedSave();
        return save;
    }
    message(QStringLiteral("Saved ") + s.files.saveFolder + s.files.currentFile +
            QStringLiteral(".fts"));
    // The last image: the Message line says so, the button goes back to Start and capture goes
    // idle.
    if (ends) {
        message(capture_.mode() == CaptureMode::Focusing
                    ? QStringLiteral("Finished. Last FOCUSMODE ")
                    : QStringLiteral("Finished. Last "));
        info_.clearRunLeft();
        capture_.stopCapture();
    }
    // Bring the run's figures up to date; the run's journal records the image (an image saved
    // by hand is no step of the run, only counted).
    if (byHand)
        setupRun_.totalCount.setNumber(r.totalCount.int32() + 1);
    else
        journalSavedImage(before, dark);
    updateRunFigures();
    changed();
    return save;
}

SaveOutcome RunSequencer::saveInterlaced() {
    const ProgramState& s = state_;
    RunProgress& c = runs_;
    const SetupRunValues& r = setupRun_;
    const bool dark = runs_.darkPending;
    const RunCounters before = counters();
    // The file number counts on with the cycle; then the image is named, a dark with the dark
    // suffix.
    c.fileNumber = c.exposureInFilter + r.startNumber.int32() + c.cycleNumber - 1;
    nameRunImage(runs_.darkPending);
    // Move the run on: after a dark the cycle goes on with its first filter; after filter 6 the
    // next cycle begins at filter 1, with a dark first when periodic darks are on; otherwise the
    // next filter.
    if (runs_.darkPending) {
        --c.cycleNumber; // counted again when the cycle's first exposure is chosen
        runs_.darkPending = false;
    } else if (runs_.runFilter == 6) {
        runs_.runFilter = 1;
        if (r.periodicDarks) runs_.darkPending = true;
    } else {
        ++runs_.runFilter;
    }
    // The buffer to save: the full frame, or the focus frame in focus mode.
    display_.showBuffer(capture_.mode() != CaptureMode::Focusing ? FrameKind::Full
                                                                 : FrameKind::Focus);
    // Save the image, counted first so that its header carries the run as it stands after it; a
    // failure has been reported already and has paused the run, which takes the image again
    // when it goes on.
    setupRun_.totalCount.setNumber(r.totalCount.int32() + 1);
    const SaveOutcome save = saveStampedImage(before, dark);
    if (!save.saved) {
        takeAgainAfterFailedSave();
        return save;
    }
    message(QStringLiteral("Saved ") + s.files.saveFolder + s.files.currentFile +
            QStringLiteral(".fts"));
    if (capture_.mode() == CaptureMode::Focusing) message(QStringLiteral("FOCUSMODE "));
    // Record it in the run's journal and bring the run's figures up to date.
    journalSavedImage(before, dark);
    updateRunFigures();
    changed();
    return save;
}

// The name of the image about to be saved: the file prefix, the number filenamecount and the
// suffix of the filter position (a framing dark adds the dark position's suffix). A run never
// replaces an image: when that name is taken in the save folder, or its number is that of an
// image this program did not save (an earlier night's run, whose light frames would otherwise
// pair with this run's darks), the starting number moves so that the numbering continues past
// the highest number the prefix has there, whatever the suffix, and the Message line says so.
void RunSequencer::nameRunImage(bool dark) {
    const ProgramState& s = state_;
    RunProgress& c = runs_;
    SetupRunValues& r = setupRun_;
    const QString before = s.files.currentFile;
    const auto name = [&] {
        QString file = before;
        if (runs_.runFilter >= 1 && runs_.runFilter <= 6)
            file = r.filePrefix + fileNumber(c.fileNumber) +
                   r.fileSuffixes[static_cast<size_t>(runs_.runFilter - 1)];
        if (dark) file += r.fileSuffixes[2];
        files_.nameImage(file);
    };
    name();
    // The folder is looked at once for a prefix; a file of this very name is looked for every
    // time, as is the folder again when a name is taken (for its highest number).
    const QString file = s.files.currentFile + QStringLiteral(".fts");
    const bool exists = QFileInfo::exists(s.files.saveFolder + file);
    const auto look = [&] {
        savedNumbers_ = scanSavedNumbers(s.files.saveFolder, r.filePrefix, savedRunImages_);
    };
    if (!savedNumbers_ || savedNumbers_->folder != s.files.saveFolder ||
        savedNumbers_->prefix != r.filePrefix)
        look();
    const QString taken = exists ? file : savedNumbers_->others.value(c.fileNumber);
    if (taken.isEmpty()) return;
    look();
    const int64_t next = savedNumbers_->highest + 1;
    if (next <= c.fileNumber || next > INT32_MAX) return; // refused by saveRunImage
    const int64_t shift = next - c.fileNumber;
    r.startNumber.setNumber(std::min<int64_t>(r.startNumber.int32() + shift, INT32_MAX));
    c.fileNumber = static_cast<int32_t>(next);
    name();
    message(taken + QStringLiteral(" exists: numbering continues at ") + fileNumber(c.fileNumber));
}

// A run image is written into the save folder only: a prefix or suffix that would lead out of
// it is refused, and the run stops there.
SaveOutcome RunSequencer::saveRunImage(bool dark) {
    const ProgramState& s = state_;
    const auto unsafe = [](const QString& part) {
        return part.contains(QLatin1Char('/')) || part.contains(QLatin1String(".."));
    };
    // The name as formed from the prefix, the number and this image's suffixes.
    const auto refuse = [this](const QString& why) {
        outlet_.message(1, why);
        files_.pauseAfterFailedSave();
        return SaveOutcome{false, why};
    };
    if (unsafe(s.files.currentFile))
        return refuse(QStringLiteral("Not saved: the file prefix and the suffixes may not hold "
                                     "\"/\" or \"..\""));
    // The last guard against replacing an image: a name whose numbering could not move on.
    if (QFileInfo::exists(s.files.saveFolder + s.files.currentFile + QStringLiteral(".fts")))
        return refuse(QStringLiteral("Not saved: ") + s.files.saveFolder + s.files.currentFile +
                      QStringLiteral(".fts exists, and the numbering cannot move past it"));
    const SaveOutcome save = files_.saveShownFrame(dark);
    if (save.saved)
        savedRunImages_.insert(QDir::cleanPath(QFileInfo(s.files.filePath).absoluteFilePath()));
    return save;
}

SaveOutcome RunSequencer::saveStampedImage(const RunCounters& before, bool dark) {
    // The run's journal begins before its first image reaches the disk, so that a crash right
    // after that image still finds it.
    beginJournal();
    const RunStamp stamp{journalRun_->plan.runId,
                         static_cast<int32_t>(journalRun_->images.size()) + 1, before.runFilter,
                         dark, counters()};
    files_.setRunCards(runStampCards(stamp));
    const SaveOutcome save = saveRunImage(dark);
    files_.setRunCards(QString());
    return save;
}

void RunSequencer::takeAgainAfterFailedSave() {
    setCounters(atChoice_);
    retakeAfterFailedSave_ = true;
    changed();
}

void RunSequencer::saveShownImage() {
    saveInOrder(true);
}

// --- reset and end ---

void RunSequencer::resetRun() {
    SetupRunValues& r = setupRun_;
    // The starting number moves on by the most images taken through any one filter, so that the new
    // run's file names do not overwrite the last run's.
    const int32_t most =
        std::max(0, *std::max_element(runs_.takenCount.begin(), runs_.takenCount.end()));
    const int32_t saved = r.totalCount.int32();
    r.startNumber.setNumber(r.startNumber.int32() + (r.saveImages || saved > 0 ? most : saved));
    // Every count of the run starts again, at the first filter; its next image begins a new
    // journal.
    journalRun_.reset();
    retakeAfterFailedSave_ = false;
    runs_.cycleNumber = 0;
    runs_.exposureInFilter = 1;
    runs_.takenCount.fill(0);
    runs_.darksTaken = 0;
    r.totalCount = QStringLiteral("0");
    runs_.runFilter = 1;
    message(QStringLiteral("Image run reset. Filecount added to Starting to avoid overwrites"));
    // The Info window's times clear until the run starts again.
    info_.clearRunTimes(EndTimeShown::ClearedByReset);
    capture_.clearCountdown();
    changed();
}

void RunSequencer::endRun() {
    capture_.stopCapture();
    message(QStringLiteral("Image Run Finished"));
    clearRunTimes();
}

void RunSequencer::clearRunTimes() {
    info_.clearRunTimes(EndTimeShown::ClearedAtEnd);
    changed();
}

// The end of a saving run.
void RunSequencer::endSavingRun() {
    runs_.runFilter = 1;
    capture_.stopCapture();
}

} // namespace ombrel::core
