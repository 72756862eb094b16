// Exposures and readouts: focus mode (a small window read again and again) and full frames,
// the timers that end an exposure, the camera calls and the steps after every read. Driven by
// ticks and events: the windows forward the main window's timer ticks and the operator's
// buttons, and show what changed; tests advance the ticks themselves.
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/ProgramState.hpp"
#include "app/core/camera/CameraNames.hpp"
#include "app/core/camera/Libraries.hpp"
#include "app/core/capture/CameraThread.hpp"
#include "app/core/contrast/Contrast.hpp"
#include "app/core/darklibrary/DarkSeries.hpp"
#include "app/core/files/ImageFiles.hpp"
#include "app/core/focus/FocusAid.hpp"
#include "app/core/frames/Darks.hpp"
#include "app/core/frames/FocusFrame.hpp"
#include "app/core/frames/Frame.hpp"
#include "app/core/frames/FrameDisplay.hpp"
#include "app/core/run/RunSequencer.hpp"
#include "app/core/settings/SettingsTable.hpp"
#include "app/core/wheel/FilterWheel.hpp"

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace ombrel::core {

// The main window's timers: which run, and at what interval (ms).
struct MainTimers {
    bool exposureTimer = false;
    bool fineExposureTimer = false;
    bool waitTimer = false;
    bool countdownTimer = false;
    bool runTimer = false;
    int exposureTimerInterval = 1000;
    int fineExposureTimerInterval = 0;
    int waitTimerInterval = 5000;
    friend bool operator==(const MainTimers&, const MainTimers&) = default;
};

enum class MainTimer { Exposure, FineExposure, Wait, Countdown, RunClock };

// One row of the exposure-scale table: the scale list's index and the slider's value give the
// timer, its interval, the ticks to count and the exposure in whole seconds.
struct ExposureScale {
    MainTimer timer;
    int interval; // ms
    int ticks;
    int seconds; // rounded half to even
};
ExposureScale exposureScale(int scaleIndex, int sliderValue);
// What one step of the slider is worth in its scale's unit: a minute on Minutes, else seconds.
float sliderStep(int scaleIndex);

// Which exposure a scale list or slider sets: the full frame's or the focus frame's.
enum class ExposureOf { FullFrame, Focus };

class Capture : public RunCapture, public CameraCalls {
  public:
    // The Settings store keys of this component's part of the state.
    static std::vector<SettingKey> settingKeys();

    // The run sequencer is only kept here: it is built after the capture, which it is given.
    Capture(ProgramState& state, InfoFigures& info, ComponentOutlet& outlet, Libraries& libraries,
            FrameDisplay& display, FocusFrame& focusFrame, Darks& darks, DarkSeries& darkSeries,
            Contrast& contrast, ImageFiles& files, FocusAid& focusAid, RunSequencer& sequencer);
    ~Capture();

    // Where camera calls run (a worker thread in the program; the asking thread in tests).
    void setRunner(std::unique_ptr<CameraRunner> runner);
    CameraRunner& runner() { return *runner_; }
    // Where the camera routines come from (the program's libraries; a recorder in tests).
    void setRoutineSource(RoutineSource& source) {
        driver_.setSource(source);
        routines_ = &source;
    }
    // The time of day in whole seconds (tests put in their own clock).
    std::function<int()> secondsOfDay;

    // --- the phase: what the camera does for the operator; only the capture changes it ---
    CaptureMode mode() const override { return mode_; }
    bool isIdle() const { return mode_ == CaptureMode::Idle; }
    bool isFocusing() const { return mode_ == CaptureMode::Focusing; }
    bool isTakingFullFrames() const { return mode_ == CaptureMode::FullFrame; }
    // Focus mode or full frames under way.
    bool isRunning() const { return mode_ != CaptureMode::Idle; }
    // Idle with a run part-way, which the start button continues rather than begins afresh.
    bool isPaused() const;
    // Under way and waiting before an exposure for a motorised wheel to settle or for the
    // operator to turn a manual one.
    bool isWaitingForWheel() const;

    // The main window's timers and the ticks left of the exposure being counted.
    const MainTimers& timers() const { return timers_; }
    int exposureTicksLeft() const { return expTicks_; }

    // --- the exposure: the scale list's choice (0 Minutes, 1 Seconds, 2 10ths, 3 100ths), which
    // also sets what one step of the sliders shows, and the slider's value ---
    // The exposure slider moves a second a step, whatever the scale shows (the start-up).
    void resetSliderStep() { capture_.sliderStepSeconds = 1; }
    void chooseExposureScale(ExposureOf which, int scaleIndex);
    void setExposureSlider(ExposureOf which, int value);
    // The start and focus-display buttons' captions when the Run window is loaded.
    void showLoadedCaptions();

    // --- the operator's buttons ---
    void toggleStartStop();    // start, pause or stop
    void toggleFocusDisplay(); // focus display on or off
    void toggleFocusMode();    // focus mode start and stop
    // Resume Run: the interrupted run goes on where its journal says, as after a start.
    void resumeRun();
    // Take Darks: darks of the frame (focus or full, as the display is) and exposure in use,
    // combined into a master for the dark library; while they are taken, Stop, which keeps
    // nothing of them. A motorised wheel turns to its dark position first and back after.
    void toggleTakeDarks();
    bool isTakingDarks() const { return mode_ == CaptureMode::TakingDarks; }
    // Without a motorised wheel the operator covers the telescope before Take Darks starts.
    bool darksNeedCover() const;

    // --- the main window's timers: a tick that falls due during a camera call is handled
    // after it (one per timer) ---
    void tick(MainTimer timer);

    // --- procedures ---
    void startFocusExposure();
    void readFocusFrame();
    void readFullFrame();
    // The copy of the frame as read that Undo brings back.
    void keepUndoCopy();
    void stopTimers() override;
    // Every stop of focus mode or full frames: the camera idle, every timer off, the exposure
    // under way dropped, and the start button offering `caption` (by default the start for the
    // display in use, "Start Focus " or "Start Full").
    void stopCapture() override;
    void stopCapture(StartStopLabel caption);
    // The histogram's Ok: focus mode, when it runs, stops as its button stops it.
    void stopFocusMode();
    // A save failed: a capture under way stops where it is, its run keeping its place.
    void pauseAfterFailedSave();
    // The start button's caption for the display in use: "Start Focus " or "Start Full".
    void showStartCaption();
    void showCountdown();

    // --- what a run asks of the capture ---
    void dropExposure() override { expTicks_ = 0; }
    void startExposure() override;
    void startWait(int intervalMs) override;
    void endWait() override;
    void startCountdown() override;
    // The focus frame shown over the full frame, the buttons' captions as they are.
    void focusDisplayOn() { run_.focusDisplay = true; }
    // The exposure of the image shown is not known (a loaded image).
    void forgetExposure() { capture_.lastExposureSeconds = -1; }
    void clearCountdown() override { capture_.countdownSeconds = 0; }
    ImageTime imageTime() override;
    void correctFullFrameScale() override;
    int timeOfDay() const override { return secondsOfDay(); }

    // --- what the filter wheel asks of the capture ---
    RoutineSource& routines() override { return *routines_; }
    void runCamera(const char* what, const CameraCall& call) override;

    // True while a camera call runs.
    bool busy() const { return busy_; }
    // Runs `step` now, or after the camera call that is running.
    void afterCamera(std::function<void()> step);

  private:
    // The steps after a readout, on the frame as read.
    void afterReadout(const Frame& frame, int startedAt);
    // Take Darks: the next exposure, a dark read, the wheel's settling, the end kept or not.
    void startDarkExposure();
    void readDark();
    void darkWaitTick();
    void endTakingDarks(bool keep);
    // The one setter of the phase.
    void setMode(CaptureMode mode) { mode_ = mode; }
    void tickNow(MainTimer timer);
    void exposureTick(MainTimer timer);
    void armTimer(int scaleIndex, int sliderValue);
    void downloadTime(int startedAt);
    void heartbeat();
    void logRunStart();
    void stopFocusing();
    void timersChanged();
    void message(const QString& text) const;

    const ProgramState& state_;
    CaptureState& capture_;
    RunValues& run_;
    InfoFigures& info_;
    ComponentOutlet& outlet_;
    FrameDisplay& display_;
    FocusFrame& focusFrame_;
    Darks& darks_;
    DarkSeries& darkSeries_;
    Contrast& contrast_;
    ImageFiles& files_;
    FocusAid& focusAid_;
    RunSequencer& sequencer_;
    CameraDriver driver_;
    RoutineSource* routines_; // the camera's and the wheel's
    std::unique_ptr<CameraRunner> runner_;
    CaptureMode mode_ = CaptureMode::Idle;
    MainTimers timers_;
    int16_t expTicks_ = 0;
    bool busy_ = false;
    std::deque<MainTimer> dueTicks_;
    std::deque<std::function<void()>> dueSteps_;
    // Take Darks: the buffer a dark is read into, the wheel's position to go back to, the
    // seconds left for the wheel to settle.
    std::vector<uint16_t> darkBuffer_;
    int wheelBeforeDarks_ = 0;
    int darkWaitLeft_ = 0;
};

} // namespace ombrel::core
