// Imaging runs: the choice of the next step (non-interlaced: every image of a filter before the
// next filter; interlaced: one image through each filter, cycle after cycle), the wheel move and
// the wait before each exposure, framing darks, naming and saving each image, the run's reset
// and end. Runs work the same in full-frame and in focus mode; the mode decides which buffer is
// saved and which exposure scale is used.
#include "app/core/Acquisition.hpp"

#include "app/core/Core.hpp"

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

bool running(const ProgramState& s) {
    return s.capture.mode != CaptureMode::Idle;
}

} // namespace

void Acquisition::readQuantities() {
    ProgramState& s = core_.state;
    s.runs.largestQuantity = 0;
    for (size_t n = 0; n < 6; ++n) {
        s.runs.plannedQuantities[n] = leadingInt32(s.setupRun.quantities[n]);
        s.runs.largestQuantity = std::max(s.runs.largestQuantity, s.runs.plannedQuantities[n]);
    }
}

// --- the choice of the next step ---

void Acquisition::nextExposureInOrder() {
    ProgramState& s = core_.state;
    RunProgress& c = s.runs;
    const bool keepGoing = s.setupRun.repeatRun;
    for (;;) {
        // 1, 2.
        readQuantities();
        if (s.run.fullFrameScale < 0 || s.run.fullFrameScale > 3) s.run.fullFrameScale = 1;
        // 3.
        if (!running(s)) {
            s.runs.runFilter = 1;
            return;
        }
        // 4.
        const int n = s.runs.runFilter;
        if (n >= 1 && n <= 6) {
            const int32_t qty = c.plannedQuantities[static_cast<size_t>(n - 1)];
            if (c.exposureInFilter <= qty || (keepGoing && qty > 0)) {
                if (s.runs.darkPending == 1) {
                    moveToDark();
                    if (n == 1) ++s.runs.darksTaken;
                } else {
                    moveWheel(n);
                    ++s.runs.takenCount[static_cast<size_t>(n - 1)];
                }
                waitBeforeTaking();
                return;
            }
            c.exposureInFilter = 1;
            s.runs.runFilter = static_cast<int16_t>(n < 6 ? n + 1 : (keepGoing ? 1 : 0));
            continue;
        }
        if (keepGoing || s.capture.mode != CaptureMode::FullFrame)
            s.runs.runFilter = 1;
        else
            endRun();
        return;
    }
}

void Acquisition::nextExposureInterlaced() {
    ProgramState& s = core_.state;
    RunProgress& c = s.runs;
    // 1.
    readQuantities();
    stopTimers();
    for (;;) {
        // 2.
        if (!running(s)) {
            stopTimers();
            expTicks = 0;
            s.capture.stop(CaptureMode::FullFrame);
            return;
        }
        // 3.
        const int n = s.runs.runFilter;
        if (n == 1) {
            ++c.cycleNumber;
            if (s.runs.darkPending == 1) {
                moveToDark();
                waitBeforeTaking();
                return;
            }
            if (c.cycleNumber > c.plannedQuantities[0]) {
                s.runs.runFilter = 2;
                continue;
            }
            moveWheel(1);
            ++s.runs.takenCount[0];
            waitBeforeTaking();
            return;
        }
        if (n >= 2 && n <= 5) {
            if (c.plannedQuantities[static_cast<size_t>(n - 1)] < c.cycleNumber) {
                s.runs.runFilter = static_cast<int16_t>(n + 1);
                continue;
            }
            moveWheel(n);
            ++s.runs.takenCount[static_cast<size_t>(n - 1)];
            waitBeforeTaking();
            return;
        }
        if (n == 6) {
            if (c.plannedQuantities[5] < c.cycleNumber) {
                if (c.cycleNumber < s.runs.largestQuantity) {
                    s.runs.runFilter = 1;
                } else if (s.setupRun.repeatRun) {
                    s.runs.runFilter = 1;
                    resetRun();
                } else {
                    s.runs.runFilter = 0;
                }
                if (s.setupRun.periodicDarks) s.runs.darkPending = 1;
                continue;
            }
            moveWheel(6);
            ++s.runs.takenCount[5];
            waitBeforeTaking();
            return;
        }
        // The run is over.
        if (s.run.focusDisplay) {
            if (s.capture.mode == CaptureMode::Focusing) {
                setButtons();
                s.capture.stop(CaptureMode::Focusing);
                message(QStringLiteral("Focusmode Run Finished"));
            }
        } else if (s.capture.mode == CaptureMode::FullFrame) {
            if (s.setupRun.repeatRun) {
                resetRun();
            } else {
                setButtons();
                message(QStringLiteral("Image Run finished"));
                s.capture.stop(CaptureMode::FullFrame);
            }
        }
        stopTimers();
        clearRunTimes();
        expTicks = 0;
        core_.changed();
        return;
    }
}

// --- the wait before an exposure ---

void Acquisition::waitBeforeTaking() {
    ProgramState& s = core_.state;
    RunProgress& c = s.runs;
    const int32_t wait = leadingInt32(s.run.waitSeconds);
    // The wheel needs 5 s after a motorised move; a wait of 5 s or more covers it.
    const int64_t wheelAllowance = c.wheelMoved == 1 && wait < 5 ? 5000 : 0;
    int64_t interval = 1;
    if (s.run.waitOnce && c.waitedOnce == 0) {
        c.waitPrefix = QStringLiteral("Waiting once - ");
        interval = int64_t{wait} * 1000 + wheelAllowance;
        c.waitedOnce = 1;
    } else if (s.run.waitAlways) {
        c.waitPrefix = QStringLiteral("Waiting Always - ");
        interval = int64_t{wait} * 1000 + wheelAllowance;
    } else if (c.wheelMoved == 1) {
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
    timers.waitTimerInterval = static_cast<int>(interval);
    timers.waitTimer = true;
    timersChanged();
}

void Acquisition::waitTick() {
    RunProgress& c = core_.state.runs;
    if (c.waitLeft != 0) {
        --c.waitLeft;
        message(c.waitPrefix + QLatin1Char(' ') + QString::number(c.waitLeft));
        return;
    }
    timers.waitTimer = false;
    timersChanged();
    message(QStringLiteral("Imaging"));
    startIntegration();
}

void Acquisition::startIntegration() {
    ProgramState& s = core_.state;
    const int n = s.runs.runFilter;
    // 1.
    if (n >= 1 && n <= 6 && s.runs.darkPending == 0 &&
        s.runs.plannedQuantities[static_cast<size_t>(n - 1)] > 0) {
        const size_t box = (s.wheel.type == WheelType::Homeyer || s.wheel.type == WheelType::Manual)
                               ? n - 1
                               : n + 5;
        const QString taken = QString::number(s.runs.takenCount[static_cast<size_t>(n - 1)]);
        s.info.filterCount = taken;
        message(QStringLiteral("Integrating ") + s.wheel.filterNames[box] +
                QStringLiteral(" Image ") + taken);
        if (s.capture.mode == CaptureMode::Focusing) message(QStringLiteral("Save Focusmode "));
    }
    // 2.
    if (s.runs.darkPending == 1) {
        s.info.filterCount = QString::number(s.runs.darksTaken);
        message(QStringLiteral("Integrating Periodic Dark Image ") +
                QString::number(s.runs.darksTaken));
    }
    core_.changed();
    // 3, 4.
    runCamera(driver_.startExposure(setup()));
    if (s.capture.mode != CaptureMode::FullFrame)
        armTimer(s.run.focusScale, s.run.focusSlider);
    else
        armTimer(s.run.fullFrameScale, s.run.fullFrameSlider);
}

// --- naming, saving and advancing ---

void Acquisition::saveStep() {
    if (core_.state.setupRun.interlaced)
        saveInterlaced();
    else
        saveInOrder();
}

void Acquisition::saveInOrder() {
    ProgramState& s = core_.state;
    RunProgress& c = s.runs;
    const SetupRunValues& r = s.setupRun;
    // 1.
    if (s.runs.imageSaved == 1) return;
    const bool dark = s.runs.darkPending == 1;
    // 2.
    if (s.runs.darkPending == 0) {
        c.fileNumber = c.exposureInFilter + leadingInt32(r.startNumber);
        ++c.exposureInFilter;
    }
    // 3.
    nameRunImage(dark);
    // 4.
    if (s.runs.quickSaving == 0 && s.runs.darkPending == 0) {
        for (int n = 1; n <= 5; ++n) {
            if (s.runs.runFilter == n &&
                c.exposureInFilter - 1 == c.plannedQuantities[static_cast<size_t>(n - 1)]) {
                s.runs.runFilter = static_cast<int16_t>(n + 1);
                c.exposureInFilter = 1;
                if (r.periodicDarks) s.runs.darkPending = 1;
            }
        }
        if (s.runs.runFilter == 6 && c.exposureInFilter - 1 == c.plannedQuantities[5]) {
            if (r.repeatRun) {
                s.runs.runFilter = 1;
                resetRun();
            } else {
                s.runs.runFilter = 0;
            }
            if (r.periodicDarks) s.runs.darkPending = 1;
        }
    } else {
        s.runs.darkPending = 0;
    }
    // 5.
    if (s.run.focusDisplay) {
        bufferAddress = s.frames.focusBuffer.data();
    } else {
        if (s.runs.quickSaving == 1 && !r.saveProcessed) core_.contrast.restoreUndo();
        bufferAddress = s.frames.fullBuffer.data();
    }
    // 6.
    if (!saveRunImage(dark)) return; // said in red; the run is paused
    message(QStringLiteral("Saved ") + s.files.saveFolder + s.files.currentFile +
            QStringLiteral(".fts"));
    // 7.
    if (s.runs.runFilter == 0 && !r.repeatRun && s.capture.mode != CaptureMode::Idle) {
        message(s.capture.mode == CaptureMode::Focusing
                    ? QStringLiteral("Finished. Last FOCUSMODE ")
                    : QStringLiteral("Finished. Last "));
        if (r.periodicDarks) s.runs.darkPending = 1;
        s.info.runRemaining = QStringLiteral("00:00:00");
        setButtons();
        s.capture.mode = CaptureMode::Idle;
    }
    // 8.
    s.setupRun.totalCount = QString::number(leadingInt32(r.totalCount) + 1);
    updateRunFigures();
    s.runs.imageSaved = 1;
    core_.changed();
}

void Acquisition::saveInterlaced() {
    ProgramState& s = core_.state;
    RunProgress& c = s.runs;
    const SetupRunValues& r = s.setupRun;
    const bool dark = s.runs.darkPending != 0;
    // 1, 2.
    c.fileNumber = c.exposureInFilter + leadingInt32(r.startNumber) + c.cycleNumber - 1;
    nameRunImage(s.runs.darkPending == 1);
    // 3.
    if (s.runs.darkPending != 0) {
        --c.cycleNumber; // counted again when the cycle's first exposure is chosen
        s.runs.darkPending = 0;
    } else if (s.runs.runFilter == 6) {
        s.runs.runFilter = 1;
        if (r.periodicDarks) s.runs.darkPending = 1;
    } else {
        ++s.runs.runFilter;
    }
    // 4.
    bufferAddress = s.capture.mode != CaptureMode::Focusing ? s.frames.fullBuffer.data()
                                                            : s.frames.focusBuffer.data();
    // 5.
    if (!saveRunImage(dark)) return;
    message(QStringLiteral("Saved ") + s.files.saveFolder + s.files.currentFile +
            QStringLiteral(".fts"));
    if (s.capture.mode == CaptureMode::Focusing) message(QStringLiteral("FOCUSMODE "));
    // 6.
    s.setupRun.totalCount = QString::number(leadingInt32(r.totalCount) + 1);
    updateRunFigures();
    core_.changed();
}

// The name of the image about to be saved: the file prefix, the number filenamecount and the
// suffix of the filter position (a framing dark adds the dark position's suffix). A run never
// replaces an image: when that name is taken in the save folder, or its number is that of an
// image this program did not save (an earlier night's run, whose light frames would otherwise
// pair with this run's darks), the starting number moves so that the numbering continues past
// the highest number the prefix has there, whatever the suffix, and the Message line says so.
void Acquisition::nameRunImage(bool dark) {
    ProgramState& s = core_.state;
    RunProgress& c = s.runs;
    SetupRunValues& r = s.setupRun;
    const QString before = s.files.currentFile;
    const auto name = [&] {
        s.files.currentFile = before;
        if (s.runs.runFilter >= 1 && s.runs.runFilter <= 6)
            s.files.currentFile = r.filePrefix + fileNumber(c.fileNumber) +
                                  r.fileSuffixes[static_cast<size_t>(s.runs.runFilter - 1)];
        if (dark) s.files.currentFile += r.fileSuffixes[2];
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
    r.startNumber =
        QString::number(std::min<int64_t>(leadingInt32(r.startNumber) + shift, INT32_MAX));
    c.fileNumber = static_cast<int32_t>(next);
    name();
    message(taken + QStringLiteral(" exists: numbering continues at ") + fileNumber(c.fileNumber));
}

// A run image is written into the save folder only: a prefix or suffix that would lead out of
// it is refused, and the run stops there.
bool Acquisition::saveRunImage(bool dark) {
    ProgramState& s = core_.state;
    const auto unsafe = [](const QString& part) {
        return part.contains(QLatin1Char('/')) || part.contains(QLatin1String(".."));
    };
    // The name as formed from the prefix, the number and this image's suffixes.
    if (unsafe(s.files.currentFile)) {
        core_.saveFailure = QStringLiteral("Not saved: the file prefix and the suffixes may not "
                                           "hold \"/\" or \"..\"");
        core_.displayMessage(1, core_.saveFailure);
        core_.pauseAfterFailedSave();
        return false;
    }
    // The last guard against replacing an image: a name whose numbering could not move on.
    if (QFileInfo::exists(s.files.saveFolder + s.files.currentFile + QStringLiteral(".fts"))) {
        core_.saveFailure = QStringLiteral("Not saved: ") + s.files.saveFolder +
                            s.files.currentFile +
                            QStringLiteral(".fts exists, and the numbering cannot move past it");
        core_.displayMessage(1, core_.saveFailure);
        core_.pauseAfterFailedSave();
        return false;
    }
    core_.savingDark = dark;
    const bool saved = core_.saveShownFrame();
    core_.savingDark = false;
    if (saved)
        savedRunImages_.insert(QDir::cleanPath(QFileInfo(s.files.filePath).absoluteFilePath()));
    return saved;
}

void Acquisition::saveShownImage() {
    ProgramState& s = core_.state;
    s.runs.quickSaving = 1;
    saveInOrder();
    s.runs.quickSaving = 0;
}

// --- reset and end ---

void Acquisition::resetRun() {
    ProgramState& s = core_.state;
    SetupRunValues& r = s.setupRun;
    // 1, 2.
    const int32_t most =
        std::max(0, *std::max_element(s.runs.takenCount.begin(), s.runs.takenCount.end()));
    const int32_t saved = leadingInt32(r.totalCount);
    r.startNumber =
        QString::number(leadingInt32(r.startNumber) + (r.saveImages || saved > 0 ? most : saved));
    // 3.
    s.runs.cycleNumber = 0;
    s.runs.exposureInFilter = 1;
    s.runs.takenCount.fill(0);
    s.runs.darksTaken = 0;
    r.totalCount = QStringLiteral("0");
    s.runs.runFilter = 1;
    // 4.
    message(QStringLiteral("Image run reset. Filecount added to Starting to avoid overwrites"));
    // 5.
    s.info.expRemaining = QStringLiteral("00:00:00");
    s.info.runRemaining = QStringLiteral("00:00:00");
    s.info.endTime = QStringLiteral("--:--");
    s.capture.countdownSeconds = 0;
    core_.changed();
}

void Acquisition::endRun() {
    ProgramState& s = core_.state;
    setButtons();
    message(QStringLiteral("Image Run Finished"));
    clearRunTimes();
    stopTimers();
    expTicks = 0;
    s.capture.stop(CaptureMode::FullFrame);
    core_.changed();
}

void Acquisition::clearRunTimes() {
    InfoValues& info = core_.state.info;
    info.runRemaining = QStringLiteral("00:00:00");
    info.expRemaining = QStringLiteral("00:00:00");
    info.endTime = QStringLiteral("--/--");
    core_.changed();
}

// The end of a saving run.
void Acquisition::endSavingRun() {
    ProgramState& s = core_.state;
    stopTimers();
    s.runs.runFilter = 1;
    expTicks = 0;
    s.capture.stop(CaptureMode::FullFrame);
}

} // namespace ombrel::core
