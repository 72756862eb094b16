#include "app/core/capture/Capture.hpp"

#include "app/core/camera/CameraConnection.hpp"
#include "app/core/settings/SettingsStore.hpp"

#include <QElapsedTimer>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace ombrel::core {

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

float sliderStep(int scaleIndex) {
    const ExposureScale step = exposureScale(scaleIndex, 1);
    const double unit = scaleIndex == 0 ? 60000.0 : 1000.0;
    return static_cast<float>(step.interval * step.ticks / unit);
}

Capture::Capture(ProgramState& state, InfoFigures& info, ComponentOutlet& outlet,
                 Libraries& libraries, FrameDisplay& display, FocusFrame& focusFrame, Darks& darks,
                 DarkSeries& darkSeries, Contrast& contrast, ImageFiles& files, FocusAid& focusAid,
                 RunSequencer& sequencer)
    : state_(state), capture_(state.capture), run_(state.run), info_(info), outlet_(outlet),
      display_(display), focusFrame_(focusFrame), darks_(darks), darkSeries_(darkSeries),
      contrast_(contrast), files_(files), focusAid_(focusAid), sequencer_(sequencer),
      driver_(libraries), routines_(&libraries), runner_(std::make_unique<InlineRunner>()) {
    secondsOfDay = [] { return QTime::currentTime().msecsSinceStartOfDay() / 1000; };
}

Capture::~Capture() = default;

void Capture::setRunner(std::unique_ptr<CameraRunner> runner) {
    runner_ = std::move(runner);
}

void Capture::message(const QString& text) const {
    outlet_.message(0, text);
}

void Capture::timersChanged() {
    outlet_.timersChanged();
}

// A camera call runs on the camera's own thread; what falls due meanwhile waits for its end.
void Capture::runCamera(const char* what, const CameraCall& call) {
    if (!call) return; // the missing routine has been reported
    outlet_.log(NightLog::Level::Info,
                QStringLiteral("Camera call %1 started").arg(QLatin1String(what)));
    QElapsedTimer took;
    took.start();
    busy_ = true;
    runner_->run(call);
    busy_ = false;
    outlet_.log(NightLog::Level::Info, QStringLiteral("Camera call %1 ended after %2 ms")
                                           .arg(QLatin1String(what))
                                           .arg(took.elapsed()));
    while (!busy_ && (!dueTicks_.empty() || !dueSteps_.empty())) {
        if (!dueTicks_.empty()) {
            const MainTimer timer = dueTicks_.front();
            dueTicks_.pop_front();
            tickNow(timer);
        } else {
            auto step = std::move(dueSteps_.front());
            dueSteps_.pop_front();
            step();
        }
    }
}

void Capture::afterCamera(std::function<void()> step) {
    if (busy_)
        dueSteps_.push_back(std::move(step));
    else
        step();
}

void Capture::tick(MainTimer timer) {
    if (busy_) {
        // One tick per timer waits, as a busy program's message queue keeps one.
        if (std::find(dueTicks_.begin(), dueTicks_.end(), timer) == dueTicks_.end())
            dueTicks_.push_back(timer);
        return;
    }
    tickNow(timer);
}

void Capture::tickNow(MainTimer timer) {
    // A tick of a timer stopped meanwhile is dropped.
    switch (timer) {
    case MainTimer::Exposure:
        if (timers_.exposureTimer) exposureTick(timer);
        break;
    case MainTimer::FineExposure:
        if (timers_.fineExposureTimer) exposureTick(timer);
        break;
    case MainTimer::Wait:
        if (!timers_.waitTimer) break;
        if (isTakingDarks())
            darkWaitTick();
        else
            sequencer_.waitTick();
        break;
    case MainTimer::Countdown:
        if (!timers_.countdownTimer) break;
        if (capture_.countdownSeconds > 0) {
            --capture_.countdownSeconds;
            showCountdown();
        }
        if (capture_.countdownSeconds <= 0) {
            timers_.countdownTimer = false;
            timers_.runTimer = true;
            timersChanged();
        }
        break;
    case MainTimer::RunClock:
        if (timers_.runTimer) sequencer_.updateRunFigures();
        break;
    }
}

void Capture::exposureTick(MainTimer timer) {
    if (expTicks_ > 1) {
        --expTicks_;
        return;
    }
    // The exposure is over: the timer that fell due stops. Only the end of an exposure on the
    // coarse timer says "Reading Camera" on the Message line.
    if (timer == MainTimer::Exposure) {
        timers_.exposureTimer = false;
        message(QStringLiteral("Reading Camera"));
    } else {
        timers_.fineExposureTimer = false;
    }
    // The countdown stops and the Info window shows no time left on this exposure.
    capture_.countdownSeconds = 0;
    timers_.countdownTimer = false;
    info_.showExposureLeft(0);
    timersChanged();
    outlet_.changed();
    // End the exposure on the camera before its frame is read.
    runCamera("end exposure", driver_.endExposure(cameraSetup(state_)));
    // Read the frame; in focus mode the next focus exposure is then armed afresh, so its count is
    // not shortened by this tick.
    expTicks_ = 0;
    if (isFocusing()) {
        readFocusFrame();
        startFocusExposure();
    } else if (isTakingFullFrames()) {
        readFullFrame();
    } else if (isTakingDarks()) {
        readDark();
    }
}

void Capture::armTimer(int scaleIndex, int sliderValue) {
    const ExposureScale scale = exposureScale(scaleIndex, sliderValue);
    expTicks_ = static_cast<int16_t>(scale.ticks);
    capture_.exposureSeconds = scale.seconds;
    capture_.lastExposureSeconds = scale.interval / 1000.0 * scale.ticks;
    if (scale.timer == MainTimer::Exposure) {
        timers_.exposureTimerInterval = scale.interval;
        timers_.fineExposureTimerInterval = 0;
        timers_.exposureTimer = true;
    } else {
        timers_.fineExposureTimerInterval = scale.interval;
        timers_.exposureTimerInterval = 0;
        timers_.fineExposureTimer = true;
    }
    timers_.countdownTimer = true;
    timersChanged();
}

void Capture::startExposure() {
    runCamera("start exposure", driver_.startExposure(cameraSetup(state_)));
    if (!isTakingFullFrames())
        armTimer(run_.focusScale, run_.focusSlider);
    else
        armTimer(run_.fullFrameScale, run_.fullFrameSlider);
}

void Capture::startWait(int intervalMs) {
    timers_.waitTimerInterval = intervalMs;
    timers_.waitTimer = true;
    timersChanged();
}

void Capture::endWait() {
    timers_.waitTimer = false;
    timersChanged();
}

void Capture::startCountdown() {
    timers_.countdownTimer = true;
    timersChanged();
}

void Capture::stopTimers() {
    timers_.exposureTimer = timers_.fineExposureTimer = timers_.waitTimer = timers_.countdownTimer =
        timers_.runTimer = false;
    timersChanged();
}

void Capture::startFocusExposure() {
    capture_.focusTaken = true;
    if (!isFocusing()) {
        stopTimers();
        expTicks_ = 0;
        return;
    }
    display_.showBuffer(FrameKind::Focus);
    runCamera("start exposure", driver_.startExposure(cameraSetup(state_)));
    armTimer(run_.focusScale, run_.focusSlider);
}

// d = the elapsed time of day in seconds times 1.25 (a day counted as 108000 seconds).
void Capture::downloadTime(int startedAt) {
    int elapsed = secondsOfDay() - startedAt;
    if (elapsed < 0) elapsed += 24 * 3600; // a read across midnight
    const double d = elapsed * 1.25;
    if (d > 0) {
        capture_.lastDownloadTime = QString::number(d);
    }
    info_.showDownload(d);
}

void Capture::heartbeat() {
    run_.heartbeat = !run_.heartbeat;
}

void Capture::readFocusFrame() {
    const ProgramState& s = state_;
    // The clock is read now for the download time.
    const int started = secondsOfDay();
    // No image of this read has been saved yet (a Save This that falls due during the read saves
    // this read's image). The focus window as the boxes give it now.
    files_.newImageShown();
    const FocusWindow shown{roundToInt16(s.focusFrame.focusX), roundToInt16(s.focusFrame.focusY),
                            roundToInt16(s.focusFrame.focusHeight),
                            roundToInt16(s.focusFrame.focusWidth)};
    // The focus buffer follows the size boxes: it grows when they ask for more pixels than it
    // holds, and then the camera reads the focus window into it; it is the frame shown.
    if (static_cast<int>(s.frames.focusBuffer.pixels.size()) < shown.width * shown.height)
        focusFrame_.resizeBuffers();
    display_.showBuffer(FrameKind::Focus);
    std::vector<uint16_t>& pixels = display_.bufferToWrite(FrameKind::Focus).pixels;
    runCamera("read focus frame", driver_.readFocus(cameraSetup(state_), pixels, shown));
    afterReadout(Frame{FrameKind::Focus, pixels, shown.width, shown.height, s.camera.bin2x2 ? 2 : 1,
                       capture_.lastExposureSeconds},
                 started);
}

void Capture::readFullFrame() {
    const ProgramState& s = state_;
    const int started = secondsOfDay();
    // No image of this read has been saved yet; the read fills the full-frame buffer, which is also
    // the one shown and saved.
    files_.newImageShown();
    display_.showBuffer(FrameKind::Full);
    std::vector<uint16_t>& pixels = display_.bufferToWrite(FrameKind::Full).pixels;
    runCamera("read full frame", driver_.readFull(cameraSetup(state_), pixels));
    afterReadout(Frame{FrameKind::Full, pixels, s.frames.fullFrameWidth, s.frames.fullFrameHeight,
                       s.camera.bin2x2 ? 2 : 1, capture_.lastExposureSeconds},
                 started);
}

// The steps after every readout, in this order, on the frame as read:
//   1. the raw copy that Undo brings back is kept (full frames), or the focus aid measures the
//      star (focus frames), before anything changes the pixels; then, with "Repair Hot Pixels",
//      the dark library's hot pixels are replaced, so that what is saved and shown has none;
//   2. a run that saves raw images saves it;
//   3. the dark is subtracted, when darks are wanted;
//   4. it is stretched and shown (the stretch works on the buffer itself: hence the raw save
//      before it and the processed save after it);
//   5. a run that saves processed images saves it; a full frame no run saved is said to be so;
//   6. the download time goes on the Info window and the heartbeat box flips;
//   7. the run goes on: its next exposure, in order or interlaced, or its end when the capture
//      stopped meanwhile; a failed save stays the last word and the run waits.
void Capture::afterReadout(const Frame& frame, int startedAt) {
    const ProgramState& s = state_;
    const SetupRunValues& r = s.setupRun;
    const bool focus = frame.isFocus();
    const CaptureMode readIn = focus ? CaptureMode::Focusing : CaptureMode::FullFrame;
    SaveOutcome save;
    // 1.
    if (focus)
        focusAid_.measureFocusFrame(frame);
    else
        keepUndoCopy();
    darks_.repairHotPixelsIn(frame);
    // 2. In focus mode the run's last image ends the run. A full frame is saved by the run even
    // when a Save This that fell due during the read saved it already.
    if (r.saveImages && !r.saveProcessed) {
        if (!focus) files_.newImageShown();
        save = sequencer_.saveStep();
        if (focus && s.runs.runFilter == 0) sequencer_.endSavingRun();
    }
    // 3.
    if (s.frames.subtractDarks) darks_.subtractDarkFrom(frame);
    // 4.
    contrast_.stretchAndShow(true);
    // 5.
    if (focus) {
        // A focus frame read after focus mode stopped still saves as one: the mode is held at
        // Focusing for the save, and given back afterwards unless the save ended the run.
        const CaptureMode modeBefore = mode_;
        const bool held = modeBefore != CaptureMode::Focusing;
        if (held) setMode(CaptureMode::Focusing);
        if (r.saveProcessed && r.saveImages) {
            save = sequencer_.saveStep();
            if (s.runs.runFilter == 0) sequencer_.endSavingRun();
        }
        if (held) setMode(isFocusing() ? modeBefore : CaptureMode::Idle);
    } else if (!save.failure.isEmpty()) {
        // The save failed and the run is paused: its counters stay for the start that resumes.
    } else if (!s.files.shownImageSaved && r.saveImages && r.saveProcessed) {
        // The run's last image ends the run unless the run repeats.
        save = sequencer_.saveStep();
        if (s.runs.runFilter == 0 && isTakingFullFrames() && !r.repeatRun)
            sequencer_.endSavingRun();
    } else if (!s.files.shownImageSaved) {
        // An image left unsaved is reported; a repeating run starts over, any other stops.
        message(QStringLiteral("Image Loaded Not Saved"));
        info_.showImage(QStringLiteral("Not Saved"));
        if (r.repeatRun)
            sequencer_.resetRun();
        else
            stopCapture();
    }
    // 6. A full frame's download time is kept apart for the focus display and the full display,
    // because the run's time figures use the one for the display in use.
    downloadTime(startedAt);
    if (!focus) {
        if (run_.focusDisplay)
            capture_.downloadTimeWithFocus = capture_.lastDownloadTime;
        else
            capture_.downloadTimeFull = capture_.lastDownloadTime;
    }
    heartbeat();
    outlet_.changed();
    // 7. Focus mode goes on by itself unless a run saves its frames.
    if (focus && !r.saveImages) return;
    if (!save.failure.isEmpty()) {
        outlet_.message(1, save.failure);
    } else if (!r.interlaced && mode_ == readIn) {
        sequencer_.nextExposureInOrder();
    } else if (mode_ != readIn) {
        message(focus ? QStringLiteral("Focusmode Image run finished")
                      : QStringLiteral("Image run finished"));
        stopTimers();
        sequencer_.clearRunTimes();
    } else {
        sequencer_.nextExposureInterlaced();
    }
}

void Capture::showStartCaption() {
    RunValues& run = run_;
    run.startStop = run.focusDisplay ? StartStopLabel::StartFocusAgain : StartStopLabel::StartFull;
    outlet_.changed();
}

void Capture::showCountdown() {
    info_.showExposureLeft(capture_.countdownSeconds);
    outlet_.infoChanged();
}

// A saving run's start, with its plan, goes into the log of the night.
void Capture::logRunStart() {
    const SetupRunValues& r = state_.setupRun;
    if (!r.saveImages) return;
    QStringList quantities;
    for (const NumericText& quantity : r.quantities)
        quantities << quantity.text();
    outlet_.log(NightLog::Level::Info,
                QStringLiteral("Run started (%1): quantities %2, %3, %4, saved as %5%6")
                    .arg(isFocusing() ? QStringLiteral("focus mode") : QStringLiteral("full frame"),
                         quantities.join(QLatin1Char(' ')),
                         r.interlaced ? QStringLiteral("interlaced") : QStringLiteral("in order"),
                         r.periodicDarks ? QStringLiteral("framing darks")
                                         : QStringLiteral("no framing darks"),
                         state_.files.saveFolder, r.filePrefix));
}

void Capture::toggleStartStop() {
    const ProgramState& s = state_;
    // While darks are taken the start button stops them, as Take Darks' own button does.
    if (isTakingDarks()) {
        toggleTakeDarks();
        return;
    }
    // In the focus display the button starts and stops focus mode instead.
    if (run_.focusDisplay) {
        toggleFocusMode();
        return;
    }
    // Starting and pausing both begin with every timer stopped.
    stopTimers();
    if (!isTakingFullFrames()) {
        // Start: a run that has finished (no time left) begins afresh, a paused one continues, and
        // the run clock runs again.
        run_.startStop = StartStopLabel::StopFull;
        setMode(CaptureMode::FullFrame);
        logRunStart();
        if (s.info.runSecondsLeft == 0) sequencer_.resetRun();
        capture_.countdownSeconds = 0;
        sequencer_.updateRunFigures();
        timers_.runTimer = true;
    } else {
        // Pause: the run keeps its place, so that Start continues it.
        stopCapture(StartStopLabel::StartFull);
        message(s.setupRun.saveImages
                    ? QStringLiteral("Paused Run. Start will continue. Press Reset to restart "
                                     "the run ")
                    : QStringLiteral("Waiting"));
    }
    timersChanged();
    // With periodic darks the run's next exposure is a dark, after a start as after a pause.
    sequencer_.darkNextIfPeriodic();
    outlet_.changed();
    // A started run chooses its first exposure, in order or interlaced.
    if (isTakingFullFrames()) sequencer_.nextExposure();
}

void Capture::resumeRun() {
    const ResumeIn in = sequencer_.restoreInterruptedRun();
    if (in == ResumeIn::Nothing) return;
    // The display the run was taken in, and the start as the start button makes it, without the
    // reset of a new run: every timer stopped, the run clock running, the run's figures.
    stopTimers();
    if (run_.focusDisplay != (in == ResumeIn::Focus)) toggleFocusDisplay();
    if (in == ResumeIn::Focus) {
        setMode(CaptureMode::Focusing);
        run_.startStop = StartStopLabel::StopFocus;
    } else {
        setMode(CaptureMode::FullFrame);
        run_.startStop = StartStopLabel::StopFull;
    }
    logRunStart();
    capture_.countdownSeconds = 0;
    sequencer_.updateRunFigures();
    timers_.runTimer = true;
    timersChanged();
    outlet_.changed();
    // The next exposure of the run: the wheel to its filter, the wait, the exposure.
    sequencer_.nextExposure();
}

void Capture::toggleFocusMode() {
    const ProgramState& s = state_;
    if (isTakingDarks()) {
        toggleTakeDarks();
        return;
    }
    // Every timer stops; an exposure scale out of range falls back to seconds.
    stopTimers();
    if (run_.focusScale < 0 || run_.focusScale > 3) run_.focusScale = 1;
    // A run coming from the full display, or one that has finished, begins afresh.
    if (!run_.focusDisplay || s.info.runSecondsLeft == 0) sequencer_.resetRun();
    // Focus mode shows the focus frame.
    run_.focusDisplay = true;
    if (!isFocusing()) {
        // Start: the Message line says so and the run clock runs.
        setMode(CaptureMode::Focusing);
        logRunStart();
        run_.startStop = StartStopLabel::StopFocus;
        message(QStringLiteral("Focus Mode Started"));
        capture_.countdownSeconds = 0;
        sequencer_.updateRunFigures();
        timers_.runTimer = true;
        timersChanged();
    } else {
        stopFocusing();
        return;
    }
    outlet_.changed();
    // Focus mode without saving takes plain focus exposures; a saving run chooses its next
    // exposure, in order or interlaced.
    if (!s.setupRun.saveImages)
        startFocusExposure();
    else
        sequencer_.nextExposure();
}

// Focus mode stops; its run keeps its place, so that Start continues it.
void Capture::stopFocusing() {
    stopCapture(StartStopLabel::StartFocus);
    capture_.focusTaken = true;
    message(state_.setupRun.saveImages
                ? QStringLiteral("Paused. Start will Continue. Press Reset to restart run")
                : QStringLiteral("Focus Mode Stopped"));
}

void Capture::stopFocusMode() {
    if (isFocusing()) stopFocusing();
}

void Capture::stopCapture() {
    stopCapture(run_.focusDisplay ? StartStopLabel::StartFocusAgain : StartStopLabel::StartFull);
}

void Capture::stopCapture(StartStopLabel caption) {
    setMode(CaptureMode::Idle);
    expTicks_ = 0;
    stopTimers();
    run_.startStop = caption;
    outlet_.changed();
}

void Capture::pauseAfterFailedSave() {
    if (isRunning()) stopCapture();
}

bool Capture::isPaused() const {
    return isIdle() && state_.info.runSecondsLeft != 0;
}

bool Capture::isWaitingForWheel() const {
    return isRunning() && timers_.waitTimer &&
           (state_.wheel.wheelMoved || state_.wheel.manualPromptShown);
}

ImageTime Capture::imageTime() {
    CaptureState& c = capture_;
    const RunValues& run = run_;
    // The exposure time in seconds, for the display in use.
    const bool fullFrame = mode() == CaptureMode::FullFrame;
    c.exposureSeconds = exposureScale(fullFrame ? run.fullFrameScale : run.focusScale,
                                      fullFrame ? run.fullFrameSlider : run.focusSlider)
                            .seconds;
    // The download time last measured for the display in use (the focus and the full display each
    // keep their own); none yet counts as 0.
    NumericText& stored = run.focusDisplay ? c.downloadTimeWithFocus : c.downloadTimeFull;
    if (stored.isBlank()) stored = QStringLiteral("0");
    const double download = stored.number();
    c.lastDownloadTime = stored;
    // The time per image, download and exposure, rounded half to even.
    const double perImage = std::nearbyint(download + c.exposureSeconds);
    // A countdown not yet running starts at the exposure time: the time per image less the
    // download.
    if (c.countdownSeconds == 0 && download != perImage)
        c.countdownSeconds = static_cast<int32_t>(std::nearbyint(perImage - download));
    return {download, perImage};
}

void Capture::correctFullFrameScale() {
    if (run_.fullFrameScale < 0 || run_.fullFrameScale > 3) run_.fullFrameScale = 1;
}

void Capture::chooseExposureScale(ExposureOf which, int scaleIndex) {
    (which == ExposureOf::FullFrame ? run_.fullFrameScale : run_.focusScale) = scaleIndex;
    capture_.sliderStepSeconds = sliderStep(scaleIndex);
}

void Capture::setExposureSlider(ExposureOf which, int value) {
    (which == ExposureOf::FullFrame ? run_.fullFrameSlider : run_.focusSlider) = value;
}

void Capture::showLoadedCaptions() {
    RunValues& r = run_;
    r.startStop = r.focusDisplay ? StartStopLabel::StartFocus : StartStopLabel::StartFull;
    r.focusDisplayLabel = r.focusDisplay ? FocusDisplayLabel::FocusOff : FocusDisplayLabel::FocusOn;
}

void Capture::toggleFocusDisplay() {
    RunValues& run = run_;
    if (run.focusDisplay) {
        run.focusDisplay = false;
        run.focusDisplayLabel = FocusDisplayLabel::FocusModeOn;
        run.startStop = StartStopLabel::StartFullFrame;
        focusFrame_.hideReticle();
    } else {
        focusFrame_.showReticleAgain();
        run.focusDisplay = true;
        run.focusDisplayLabel = FocusDisplayLabel::FocusModeOff;
        run.startStop = StartStopLabel::StartFocusAgain;
    }
    outlet_.changed();
}

void Capture::keepUndoCopy() {
    display_.keepUndoCopy();
}

// --- Take Darks ---

bool Capture::darksNeedCover() const {
    const WheelType type = state_.wheel.type;
    return type != WheelType::Homeyer && type != WheelType::Cfw8;
}

void Capture::toggleTakeDarks() {
    const ProgramState& s = state_;
    if (isTakingDarks()) {
        endTakingDarks(false);
        outlet_.message(0, QStringLiteral("Take Darks stopped: no master kept"));
        return;
    }
    if (!isIdle()) {
        outlet_.message(1, QStringLiteral("Stop the capture before taking darks"));
        return;
    }
    // The frame and the exposure in use: the focus frame's in the focus display, else the full
    // frame's.
    const bool focus = run_.focusDisplay;
    const ExposureScale scale = focus ? exposureScale(run_.focusScale, run_.focusSlider)
                                      : exposureScale(run_.fullFrameScale, run_.fullFrameSlider);
    const double seconds = scale.interval / 1000.0 * scale.ticks;
    const int binning = s.camera.bin2x2 ? 2 : 1;
    Frame frame{focus ? FrameKind::Focus : FrameKind::Full,
                {},
                s.frames.fullFrameWidth,
                s.frames.fullFrameHeight,
                binning,
                seconds};
    if (focus) {
        frame.width = roundToInt16(s.focusFrame.focusWidth);
        frame.height = roundToInt16(s.focusFrame.focusHeight);
    }
    if (frame.width <= 0 || frame.height <= 0 || !s.camera.model) {
        outlet_.message(1, QStringLiteral("No frame to take darks of: choose a camera first"));
        return;
    }
    darkBuffer_.assign(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height), 0);
    // About one exposure and one readout a dark.
    const double readout = focus ? 0.5 : std::max(1.0, capture_.downloadTimeFull.number());
    darkSeries_.begin(masterKeyOf(s, frame), seconds, s.frames.darksToTake,
                      QDateTime::currentDateTimeUtc(), seconds + readout);
    outlet_.log(NightLog::Level::Info,
                QStringLiteral("Take Darks: %1 darks of %2, %3")
                    .arg(s.frames.darksToTake)
                    .arg(exposureWords(seconds), describeKey(darkSeries_.key())));
    setMode(CaptureMode::TakingDarks);
    stopTimers();
    expTicks_ = 0;
    // A motorised wheel turns to its dark position and is given time to settle; without one the
    // operator has covered the telescope.
    wheelBeforeDarks_ = s.wheel.currentFilter;
    if (!darksNeedCover()) {
        outlet_.turnWheelToDark();
        if (s.wheel.wheelMoved) {
            darkWaitLeft_ = 5;
            startWait(1000);
            return;
        }
    }
    startDarkExposure();
}

void Capture::darkWaitTick() {
    if (--darkWaitLeft_ > 0) {
        message(QStringLiteral("Waiting for filter wheel - ") + QLatin1Char(' ') +
                QString::number(darkWaitLeft_));
        return;
    }
    endWait();
    darkSeries_.showProgress();
    startDarkExposure();
}

void Capture::startDarkExposure() {
    const DarkSeriesState& series = state_.darkSeries;
    darkSeries_.exposureStarts(QDateTime::currentDateTimeUtc());
    runCamera("start exposure", driver_.startExposure(cameraSetup(state_)));
    if (series.kind == FrameKind::Focus)
        armTimer(run_.focusScale, run_.focusSlider);
    else
        armTimer(run_.fullFrameScale, run_.fullFrameSlider);
    capture_.countdownSeconds = static_cast<int32_t>(std::ceil(series.exposureSeconds));
    showCountdown();
}

void Capture::readDark() {
    const MasterKey& key = darkSeries_.key();
    if (key.kind == FrameKind::Focus) {
        const FocusWindow window{key.focusX, key.focusY, key.height, key.width};
        runCamera("read focus dark", driver_.readFocus(cameraSetup(state_), darkBuffer_, window));
    } else {
        runCamera("read dark", driver_.readFull(cameraSetup(state_), darkBuffer_));
    }
    // Stop pressed during the read has abandoned the series already.
    if (!isTakingDarks()) return;
    heartbeat();
    if (darkSeries_.add(darkBuffer_))
        endTakingDarks(true);
    else
        startDarkExposure();
}

void Capture::endTakingDarks(bool keep) {
    stopCapture();
    // The wheel goes back to the filter it stood at, before the master is kept: what became of
    // the master is the Message line's last word.
    if (!darksNeedCover() && wheelBeforeDarks_ >= 1 && wheelBeforeDarks_ <= 6 &&
        wheelBeforeDarks_ != state_.wheel.currentFilter)
        outlet_.turnWheel(wheelBeforeDarks_);
    if (keep)
        darkSeries_.finish();
    else
        darkSeries_.abandon();
    darkBuffer_ = {};
}

std::vector<SettingKey> Capture::settingKeys() {
    using S = ProgramState;
    using K = SettingKind;
    return {
        {"InterfaceSettings", "DownloadTimeFind", K::Number, 0, 0, "0", nullptr,
         [](const S& s) { return s.capture.downloadTimeWithFocus.text(); },
         [](S& s, const QString& v) { s.capture.downloadTimeWithFocus = v; }},
        {"InterfaceSettings", "DownloadTimeFull", K::Number, 0, 0, "0", nullptr,
         [](const S& s) { return s.capture.downloadTimeFull.text(); },
         [](S& s, const QString& v) { s.capture.downloadTimeFull = v; }},
    };
}

} // namespace ombrel::core
