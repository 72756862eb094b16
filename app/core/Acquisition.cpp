/*
 * Turns timer ticks and button presses into camera calls, and carries each frame read through
 * saving, dark subtraction, stretching and display. A toggle sets captureMode and starts an
 * exposure, armTimer sets the timer that ends it, and exposureTick reads the frame through
 * readFocusFrame or readFullFrame, which then choose the next step. State is shared through
 * core_.state, where captureMode decides which read applies and whether capture goes on. Camera
 * calls pass through runCamera, which holds back ticks and steps until the call ends and handles
 * them before it returns, so the lines after it may find the state changed.
 */
#include "app/core/Acquisition.hpp"

#include "app/core/Core.hpp"
#include "app/core/Folders.hpp"

#include <QFile>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace ombrel::core {

// Scale 0 counts minutes and scale 1, like an index not listed, counts seconds, with one tick per
// slider unit. Scales 2 and 3 put the whole exposure into one tick, in tenths or hundredths of a
// second. Slider 3 on scale 0 gives 3 ticks of 60000 ms, 180 s; slider 15 on scale 2 gives one
// tick of 1500 ms, and its seconds field becomes 2.
ExposureScale exposureScale(int scaleIndex, int sliderValue) {
    ExposureScale scale{MainTimer::Exposure, 1000, sliderValue, 0};
    switch (scaleIndex) {
    case 0:
        scale = {MainTimer::Exposure, 60000, sliderValue, 0};
        break;
    case 2:
        scale = {MainTimer::FineExposure, sliderValue * 100, 1, 0};
        break;
    case 3:
        scale = {MainTimer::FineExposure, sliderValue * 10, 1, 0};
        break;
    default:
        break;
    }
    // Whole seconds, halves to the even neighbour: 0.5 s counts as 0, 1.5 s as 2.
    scale.seconds = static_cast<int>(
        std::nearbyint(static_cast<double>(scale.interval) / 1000.0 * scale.ticks));
    return scale;
}

// Keeps a reference to the core, which must therefore outlive this object. Until setRunner is
// called, camera calls run through an InlineRunner.
Acquisition::Acquisition(Core& core)
    : core_(core), driver_(core.libraries), routines_(&core.libraries),
      runner_(std::make_unique<InlineRunner>()) {
    secondsOfDay = [] { return QTime::currentTime().msecsSinceStartOfDay() / 1000; };
}

Acquisition::~Acquisition() = default;

// The runner must not be null, since runCamera calls through it directly. The former runner is
// destroyed here, so change it while no camera call is running.
void Acquisition::setRunner(std::unique_ptr<CameraRunner> runner) {
    runner_ = std::move(runner);
}

void Acquisition::message(const QString& text) const {
    core_.displayMessage(0, text);
}

void Acquisition::timersChanged() {
    core_.timersChanged();
}

// Built afresh for each camera call, so a setting changed during an exposure reaches the call that
// ends it. When no camera model has been chosen, a default model stands in.
CameraSetup Acquisition::setup() const {
    const ProgramState& s = core_.state;
    CameraSetup setup;
    setup.model = s.cameraModel.value_or(CameraModel::Sxl8);
    setup.port = s.CameraPort;
    setup.shortDelay = s.shortDelay;
    setup.longDelay = s.longDelay;
    setup.fast = s.camera.HXFast;
    setup.binned = s.setupRun.Bin2x2;
    setup.interruptsOff = s.setupRun.Interrupts;
    setup.focusDelay = s.camera.focdelay;
    setup.delayUnit = s.delayUnit;
    return setup;
}

// A camera call runs on the camera's own thread; what falls due meanwhile waits for its end.
void Acquisition::runCamera(const CameraCall& call) {
    if (!call) return; // the missing routine has been reported
    // While this is true, tick and afterCamera queue their work instead of doing it, which keeps a
    // second camera call from starting inside the first.
    busy_ = true;
    runner_->run(call);
    busy_ = false;
    // Ticks go before steps, and both queues are looked at again after each item, because handling
    // one may queue more or run another camera call.
    while (!busy_ && (!dueTicks_.empty() || !dueSteps_.empty())) {
        if (!dueTicks_.empty()) {
            const MainTimer timer = dueTicks_.front();
            // Taken off the queue before it is handled: tickNow may reach runCamera again, whose
            // own loop would otherwise find the same tick and handle it twice.
            dueTicks_.pop_front();
            tickNow(timer);
        } else {
            auto step = std::move(dueSteps_.front());
            dueSteps_.pop_front();
            step();
        }
    }
}

// Unlike ticks, waiting steps are not merged: each one queued runs, in the order given. The step
// may run long after this returns, so whatever it captures must still be alive then.
void Acquisition::afterCamera(std::function<void()> step) {
    if (busy_)
        dueSteps_.push_back(std::move(step));
    else
        step();
}

// Three Countdown ticks that fall due during one long read count as one, so the countdown shown
// can lag behind the clock after a read.
void Acquisition::tick(MainTimer timer) {
    if (busy_) {
        // One tick per timer waits, as a busy program's message queue keeps one.
        if (std::find(dueTicks_.begin(), dueTicks_.end(), timer) == dueTicks_.end())
            dueTicks_.push_back(timer);
        return;
    }
    tickNow(timer);
}

void Acquisition::tickNow(MainTimer timer) {
    // A tick of a timer stopped meanwhile is dropped.
    switch (timer) {
    case MainTimer::Exposure:
        if (timers.exposureTimer) exposureTick(timer);
        break;
    case MainTimer::FineExposure:
        if (timers.fineExposureTimer) exposureTick(timer);
        break;
    case MainTimer::Wait:
        if (timers.waitTimer) waitTick();
        break;
    case MainTimer::Countdown:
        if (!timers.countdownTimer) break;
        if (core_.state.countdownSecs > 0) {
            --core_.state.countdownSecs;
            showCountdown();
        }
        // The tick that brings the count from 1 to 0 also hands over to the run clock, with no
        // extra second at zero. A countdown that is already 0 hands over on its first tick.
        if (core_.state.countdownSecs <= 0) {
            timers.countdownTimer = false;
            timers.runTimer = true;
            timersChanged();
        }
        break;
    case MainTimer::RunClock:
        if (timers.runTimer) updateRunFigures();
        break;
    }
}

// Counts down the ticks of an exposure and ends it on the last one. With expTicks at 3, two ticks
// lower it to 1 and the third reads the camera; a fine exposure has a single tick, so its first
// one ends it.
void Acquisition::exposureTick(MainTimer timer) {
    ProgramState& s = core_.state;
    if (expTicks > 1) {
        --expTicks;
        return;
    }
    // 1.
    if (timer == MainTimer::Exposure) {
        // The timer goes off before the camera call, so that a further tick of it falling due
        // during the call is dropped by tickNow instead of ending the exposure again.
        timers.exposureTimer = false;
        message(QStringLiteral("Reading Camera"));
    } else {
        timers.fineExposureTimer = false;
    }
    // 2.
    s.countdownSecs = 0;
    timers.countdownTimer = false;
    s.info.expRemaining = QStringLiteral("00:00:00");
    timersChanged();
    core_.changed();
    // 3.
    runCamera(driver_.endExposure(setup()));
    // 4. The next focus exposure is armed afresh: its count is not shortened by this tick.
    expTicks = 0;
    if (s.captureMode == CaptureMode::Focusing) {
        readFocusFrame();
        startFocusExposure();
    } else if (s.captureMode == CaptureMode::FullFrame) {
        readFullFrame();
    }
}

// Arms one of the two exposure timers and sets the other's interval to 0, but leaves the other's
// on flag as it was, so that timer must already be off.
void Acquisition::armTimer(int scaleIndex, int sliderValue) {
    const ExposureScale scale = exposureScale(scaleIndex, sliderValue);
    expTicks = static_cast<int16_t>(scale.ticks);
    core_.state.expSeconds = scale.seconds;
    // Keeps the fraction that expSeconds loses: slider 4 on scale 2 is 400 ms, which gives 0.4
    // here and 0 in expSeconds.
    lastExposureSeconds = scale.interval / 1000.0 * scale.ticks;
    if (scale.timer == MainTimer::Exposure) {
        timers.exposureTimerInterval = scale.interval;
        timers.fineExposureTimerInterval = 0;
        timers.exposureTimer = true;
    } else {
        timers.fineExposureTimerInterval = scale.interval;
        timers.exposureTimerInterval = 0;
        timers.fineExposureTimer = true;
    }
    timers.countdownTimer = true;
    timersChanged();
}

// Clears the five on flags and leaves the intervals, expTicks and captureMode alone. Ticks already
// queued are dropped later, because tickNow looks at these flags.
void Acquisition::stopTimers() {
    timers.exposureTimer = timers.fineExposureTimer = timers.waitTimer = timers.countdownTimer =
        timers.runTimer = false;
    timersChanged();
}

// Serves the stop as well as the start: outside focus mode it turns the timers off, clears the
// tick count and makes no camera call. toggleFocusMode relies on this when it stops.
void Acquisition::startFocusExposure() {
    ProgramState& s = core_.state;
    s.focusTaken = 1;
    if (s.captureMode != CaptureMode::Focusing) {
        stopTimers();
        expTicks = 0;
        return;
    }
    bufferAddress = s.focusArray.data();
    // The timer is armed after the start call has returned, so the time that call takes is not
    // counted as part of the exposure.
    runCamera(driver_.startExposure(setup()));
    armTimer(s.run.focusScale, s.run.focusSlider);
}

// d = the elapsed time of day in seconds times 1.25 (a day counted as 108000 seconds).
void Acquisition::downloadTime(int startedAt) {
    ProgramState& s = core_.state;
    int elapsed = secondsOfDay() - startedAt;
    // Started at 86395 and ended at 5, the difference is -86390; adding 86400 gives the true 10
    // seconds, and d becomes 12.5.
    if (elapsed < 0) elapsed += 24 * 3600; // a read across midnight
    const double d = elapsed * 1.25;
    if (d > 0) {
        s.lastDownloadTime = QString::number(d);
        s.info.download = s.lastDownloadTime;
    } else {
        // The clock gives whole seconds, so a quick read can measure 0. lastDownloadTime then
        // keeps the figure of an earlier read.
        s.info.download = QStringLiteral("<1");
    }
}

// Flips the mark once per frame read, so the operator sees that reads go on. Any other content, an
// empty box included, becomes a slash first.
void Acquisition::heartbeat() {
    QString& box = core_.state.run.update;
    box = box != QLatin1String("/") ? QStringLiteral("/") : QStringLiteral("\\");
}

// Reads one focus window and takes it through measuring, saving and showing. saveProcessed decides
// whether the save comes before the dark and the stretch or after them, so a frame passes through
// one saveStep at most. The save needs savethem; without it the method ends before choosing a next
// step.
void Acquisition::readFocusFrame() {
    ProgramState& s = core_.state;
    const SetupRunValues& r = s.setupRun;
    // Cleared first, so that a text found here after the save belongs to this frame and not to an
    // earlier one.
    core_.saveFailure.clear();
    // 1.
    bufferAddress = s.focusArray.data();
    const int started = secondsOfDay();
    // 2.
    const FocusWindow shown{leadingInt16(s.run.FocusXPos), leadingInt16(s.run.FocusYPos),
                            leadingInt16(s.run.focusYSize), leadingInt16(s.run.FocusXSize)};
    s.imageSaved = 0;
    // 3, 4. The focus buffer follows the size boxes.
    if (static_cast<int>(s.focusArray.pixels.size()) < shown.width * shown.height)
        core_.resizeFocusBuffers();
    runCamera(driver_.readFocus(setup(), s.focusArray.pixels, shown));
    // The focus aid measures the frame as read, before a dark or the stretch changes it.
    measureFocusStar(shown.width, shown.height);
    // 5.
    if (r.savethem && !r.saveProcessed) {
        saveStep();
        if (s.runFilter == 0) endSavingRun();
    }
    // 6.
    if (r.focusdark && s.focusDarkOk == 1) subtractFocusDark();
    // 7.
    core_.stretchAndShow(true);
    // 8. A focus frame read after focus mode stopped still saves as one: the mode is held at
    // Focusing for the save, and given back afterwards unless the save ended the run.
    const CaptureMode modeBefore = s.captureMode;
    const bool heldRunning = modeBefore != CaptureMode::Focusing;
    if (heldRunning) s.captureMode = CaptureMode::Focusing;
    // 9.
    if (r.saveProcessed && r.savethem) {
        saveStep();
        if (s.runFilter == 0) endSavingRun();
    }
    // 10, 11.
    downloadTime(started);
    heartbeat();
    // 12.
    if (heldRunning)
        s.captureMode = s.captureMode == CaptureMode::Focusing ? modeBefore : CaptureMode::Idle;
    core_.changed();
    // 13.
    if (!r.savethem) return;
    // A failed save is tested first: its message is shown in red and no further exposure is asked
    // for from here.
    if (!core_.saveFailure.isEmpty()) {
        core_.displayMessage(1, core_.saveFailure);
    } else if (!r.Cycle && s.captureMode == CaptureMode::Focusing) {
        nextExposureInOrder();
    } else if (s.captureMode != CaptureMode::Focusing) {
        message(QStringLiteral("Focusmode Image run finished"));
        stopTimers();
        clearRunTimes();
    } else {
        nextExposureInterlaced();
    }
}

// Reads a full frame and takes it through the undo copy, saving, the dark and the stretch.
// imageSaved is cleared before the save, and step 7 goes by whether it is still 0 to tell a frame
// that has yet to be saved or reported as not saved.
void Acquisition::readFullFrame() {
    ProgramState& s = core_.state;
    const SetupRunValues& r = s.setupRun;
    core_.saveFailure.clear();
    // 1.
    s.imageSaved = 0;
    bufferAddress = s.imageArray.data();
    const int started = secondsOfDay();
    // 2.
    runCamera(driver_.readFull(setup(), s.imageArray.pixels));
    // 3.
    keepUndoCopy();
    // 4.
    if (r.savethem && !r.saveProcessed) {
        s.imageSaved = 0;
        saveStep();
    }
    // 5.
    if (r.focusdark) subtractDark();
    // 6.
    core_.stretchAndShow(true);
    // 7.
    if (!core_.saveFailure.isEmpty()) {
        // The save failed and the run is paused: its counters stay for the start that resumes.
    } else if (s.imageSaved == 0 && r.savethem && r.saveProcessed) {
        saveStep();
        if (s.runFilter == 0 && s.captureMode == CaptureMode::FullFrame && !r.Continuous)
            endSavingRun();
    } else if (s.imageSaved == 0) {
        message(QStringLiteral("Image Loaded Not Saved"));
        s.info.shown = QStringLiteral("Not Saved");
        // An unsaved frame ends capture unless the run is continuous, in which case the run is
        // reset and the timers are left alone.
        if (r.Continuous) {
            resetRun();
        } else {
            stopTimers();
            s.stopCapture(CaptureMode::FullFrame);
            setButtons();
        }
    }
    // 8.
    downloadTime(started);
    if (s.run.focusDisplay)
        s.DownloadTimeFind = s.lastDownloadTime;
    else
        s.DownloadTimeFull = s.lastDownloadTime;
    // 9.
    heartbeat();
    core_.changed();
    // 10.
    if (!core_.saveFailure.isEmpty()) {
        // What went wrong stays the last word.
        core_.displayMessage(1, core_.saveFailure);
    } else if (!r.Cycle && s.captureMode == CaptureMode::FullFrame) {
        nextExposureInOrder();
    } else if (s.captureMode != CaptureMode::FullFrame) {
        message(QStringLiteral("Image run finished"));
        stopTimers();
        clearRunTimes();
    } else {
        nextExposureInterlaced();
    }
}

// Does not look at captureMode and writes a Start caption in either case, so it belongs after
// capture has stopped.
void Acquisition::setButtons() {
    RunValues& run = core_.state.run;
    run.startStopCaption =
        run.focusDisplay ? QStringLiteral("Start Focus ") : QStringLiteral("Start Full");
    core_.changed();
}

// 3725 seconds gives 1 hour, (3725 - 3600) / 60 = 2 minutes and 3725 % 60 = 5 seconds, shown as
// 01:02:05. Padding does not cut, so 100 hours or more take three digits.
void Acquisition::showCountdown() {
    const int secs = core_.state.countdownSecs;
    const int hours = secs / 3600;
    const int minutes = (secs - hours * 3600) / 60;
    const int seconds = secs % 60;
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    core_.state.info.expRemaining =
        two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
    core_.changed();
}

// Uses the full-frame scale while full frames are being taken and the focus scale otherwise, idle
// included. An exposure timer already running is not touched.
void Acquisition::calcTimes() {
    const ProgramState& s = core_.state;
    if (s.captureMode == CaptureMode::FullFrame) {
        setTimes();
        return;
    }
    core_.state.expSeconds = exposureScale(s.run.focusScale, s.run.focusSlider).seconds;
}

void Acquisition::setTimes() {
    const ProgramState& s = core_.state;
    core_.state.expSeconds = exposureScale(s.run.fullFrameScale, s.run.fullFrameSlider).seconds;
}

// Starts or pauses full frames, or hands over to toggleFocusMode when the focus display is on. A
// time left of 00:00:00 marks a run with nothing to resume, so it is reset; any other value lets a
// paused run carry on with its counters. The first exposure is asked for last, once the mode,
// timers and captions are in place.
void Acquisition::toggleStartStop() {
    ProgramState& s = core_.state;
    // 1.
    if (s.run.focusDisplay) {
        toggleFocusMode();
        return;
    }
    // 2.
    stopTimers();
    if (s.captureMode != CaptureMode::FullFrame) {
        // 3. start
        s.run.startStopCaption = QStringLiteral("Stop Full");
        s.captureMode = CaptureMode::FullFrame;
        if (s.info.runRemaining == QLatin1String("00:00:00")) resetRun();
        s.countdownSecs = 0;
        updateRunFigures();
        timers.runTimer = true;
    } else {
        // 4. pause
        s.run.startStopCaption = QStringLiteral("Start Full");
        s.stopCapture(CaptureMode::FullFrame);
        message(s.setupRun.savethem
                    ? QStringLiteral("Paused Run. Start will continue. Press Reset to restart "
                                     "the run ")
                    : QStringLiteral("Waiting"));
        timers.runTimer = false;
    }
    timersChanged();
    // 5.
    s.darkPending = s.setupRun.periodicDarks ? 1 : 0;
    core_.changed();
    // 6.
    if (s.captureMode == CaptureMode::FullFrame) {
        if (!s.setupRun.Cycle)
            nextExposureInOrder();
        else
            nextExposureInterlaced();
    }
}

// The run is reset when focus mode is entered from the full-frame display or no run time is left.
// That test has to come before focusDisplay is set to true, or the change of display would go
// unnoticed.
void Acquisition::toggleFocusMode() {
    ProgramState& s = core_.state;
    // 1.
    stopTimers();
    if (s.run.focusScale < 0 || s.run.focusScale > 3) s.run.focusScale = 1;
    // 2.
    if (!s.run.focusDisplay || s.info.runRemaining == QLatin1String("00:00:00")) resetRun();
    // 3.
    s.run.focusDisplay = true;
    if (s.captureMode != CaptureMode::Focusing) {
        // 4. start
        s.captureMode = CaptureMode::Focusing;
        s.run.startStopCaption = QStringLiteral("Stop Focus");
        message(QStringLiteral("Focus Mode Started"));
        s.countdownSecs = 0;
        updateRunFigures();
        timers.runTimer = true;
        timersChanged();
    } else {
        // 5. stop
        s.captureMode = CaptureMode::Idle;
        s.run.startStopCaption = QStringLiteral("Start Focus");
        message(s.setupRun.savethem
                    ? QStringLiteral("Paused. Start will Continue. Press Reset to restart run")
                    : QStringLiteral("Focus Mode Stopped"));
    }
    core_.changed();
    // 6.
    if (s.captureMode != CaptureMode::Focusing || !s.setupRun.savethem) {
        // Reached on a stop as well as on a start without saving; on a stop the mode is already
        // Idle, so the call just clears the timers and the tick count.
        startFocusExposure();
    } else if (!s.setupRun.Cycle) {
        nextExposureInOrder();
    } else {
        nextExposureInterlaced();
    }
}

// Changes the display flag, captions and reticle, not captureMode. The reticle's state is
// remembered on the way out; on the way back it is turned on if it was on before, and otherwise
// left as it is.
void Acquisition::toggleFocusDisplay() {
    RunValues& run = core_.state.run;
    if (run.focusDisplay) {
        reticleWasOn = run.reticle;
        run.focusDisplay = false;
        run.focusDisplayCaption = QStringLiteral("Focus Mode On");
        run.startStopCaption = QStringLiteral("Start Full Frame");
        run.reticle = false;
    } else {
        if (reticleWasOn) run.reticle = true;
        run.focusDisplay = true;
        run.focusDisplayCaption = QStringLiteral("Focus Mode Off");
        run.startStopCaption = QStringLiteral("Start Focus ");
    }
    core_.changed();
}

// --- the frames on the screen ------------------------------------------------------------

void Acquisition::chooseTempFolder() {
    // The program's folder, or the per-user one when the program's may not be written.
    core_.state.TempFiles = firstRunFolder(core_);
}

// Points bufferAddress at the full frame even when it then returns without drawing, and
// displayFocusFrame draws from whatever bufferAddress holds.
void Acquisition::displayFullFrame() {
    ProgramState& s = core_.state;
    chooseTempFolder();
    bufferAddress = s.imageArray.data();
    const QString file = s.TempFiles + QStringLiteral("S8buffer.bmp");
    // The frame as large as the buffer holds: never more pixels than there are.
    if (bufferAddress == nullptr ||
        s.imageArray.pixels.size() < static_cast<size_t>(std::max(0, s.xMax * s.yMax)))
        return;
    core_.libraries.call<void(const char*, const uint16_t*, int32_t, int32_t, int32_t,
                              const uint8_t*)>(kCamlib1, "FullBmpGen",
                                               QFile::encodeName(file).constData(), bufferAddress,
                                               0, s.xMax, s.yMax, s.bmpHeaderTemplate.data());
    // Comes after FullBmpGen, because the windows are given the path of the bitmap it writes.
    core_.imageShown(false, file);
    message(s.currentFile + QStringLiteral(" Loaded"));
}

// Draws from bufferAddress as it stands, so the caller chooses the buffer beforehand. The focus
// display is switched on even when the size boxes or the buffer prevent drawing.
void Acquisition::displayFocusFrame() {
    ProgramState& s = core_.state;
    chooseTempFolder();
    s.run.focusDisplay = true;
    const QString file = s.TempFiles + QStringLiteral("S8focbuf.bmp");
    const int width = leadingInt16(s.run.FocusXSize), height = leadingInt16(s.run.focusYSize);
    // The focus buffer follows the size boxes at every read; a size changed since is not drawn
    // from a buffer too small for it.
    const bool inFocusArray = bufferAddress == s.focusArray.data();
    if (bufferAddress == nullptr || width <= 0 || height <= 0 ||
        (inFocusArray && s.focusArray.pixels.size() < static_cast<size_t>(width * height)))
        return;
    core_.libraries.call<void(const char*, const uint16_t*, int32_t, int32_t, int32_t,
                              const uint8_t*)>(
        kCamlib1, "FullBmpGen", QFile::encodeName(file).constData(), bufferAddress, 0, width,
        height, s.bmpHeaderTemplate.data());
    // Records the size actually drawn; an early return leaves the size of the last frame shown.
    s.shownFocusX = s.run.FocusXSize;
    s.shownFocusY = s.run.focusYSize;
    core_.imageShown(true, file);
}

// --- steps that the darks fill in ---------------------------------------------------------

void Acquisition::keepUndoCopy() {
    // Has to run after the read and before subtractDark, or Undo would bring back a frame already
    // changed. Each full-frame read replaces the former copy.
    ProgramState& s = core_.state;
    s.undoArray.pixels = s.imageArray.pixels;
}

void Acquisition::subtractDark() {
    core_.subtractDark();
}

// The check that a focus dark is ready (focusDarkOk is 1) is made by readFocusFrame, not here.
void Acquisition::subtractFocusDark() {
    core_.subtractFocusDark();
}

} // namespace ombrel::core
