// Exposures and readouts: focus mode (a small window read again and again) and full frames,
// the timers that end an exposure, the camera calls and the steps after every read. Driven by
// ticks and events: the windows forward the main window's timer ticks and the operator's
// buttons, and show what changed; tests advance the ticks themselves.
#pragma once

#include "app/core/CameraThread.hpp"
#include "camera/camera_driver.hpp"

#include <QMap>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace ombrel::core {

class Core;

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

// What a save folder holds of a file prefix's run numbering.
struct SavedNumbers {
    QString folder;
    QString prefix;
    int64_t highest = 0; // the highest number of any file named prefix, number, anything, ".fts"
    // Number -> the first such file with it that this program did not save.
    QMap<int64_t, QString> others;
};

class Acquisition {
  public:
    explicit Acquisition(Core& core);
    ~Acquisition();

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

    MainTimers timers;
    int16_t expTicks = 0;
    // The reticle was on when the focus display was switched off.
    bool reticleWasOn = true;

    // --- the operator's buttons ---
    void toggleStartStop();    // start, pause or stop
    void toggleFocusDisplay(); // focus display on or off
    void toggleFocusMode();    // focus mode start and stop

    // --- the main window's timers: a tick that falls due during a camera call is handled
    // after it (one per timer) ---
    void tick(MainTimer timer);

    // --- procedures ---
    void startFocusExposure();
    void readFocusFrame();
    void readFullFrame();
    void stopTimers();
    void setButtons();
    void showCountdown();
    void calcTimes();
    void setTimes();
    // Start the exposure of the current step: the wipe and the timers of the mode in use.
    void startIntegration();
    // The frames on the screen: the display bitmap files written and shown.
    void chooseTempFolder();
    void displayFullFrame();
    void displayFocusFrame();

    // --- runs: the next step, the wait, naming and saving, reset and end (Run.cpp) ---
    void readQuantities();
    void nextExposureInOrder();    // non-interlaced
    void nextExposureInterlaced(); // interlaced
    void waitBeforeTaking();
    void waitTick();
    // The save of a run image: saveInOrder, or saveInterlaced when interlaced.
    void saveStep();
    void saveInOrder();
    void saveInterlaced();
    void saveShownImage();
    bool saveRunImage(bool dark);
    void nameRunImage(bool dark);
    void resetRun();
    void endRun();
    void clearRunTimes();
    void endSavingRun();
    // The run's figures and the exposure countdown (RunStatistics.cpp).
    void updateRunFigures();
    // --- filter changes (FilterWheel.cpp) ---
    void moveWheel(int position);
    void moveToDark();
    // A Setup Run filter button: the change, and with ZOF the quantities 1 there, 0 elsewhere.
    void chooseFilter(int position);
    // The manual prompt's OK: the operator has changed the filter.
    void manualWaitOk();

    // --- the focus aid (FocusStar.cpp): the star of every focus frame as read, of the full
    // frame when the operator asks, and a fresh graph ---
    void measureFocusStar(int width, int height);
    void measureFullFrameStar();
    void resetStarGraph();

    // The copy of the frame as read that Undo brings back.
    void keepUndoCopy();

    // True while a camera call runs.
    bool busy() const { return busy_; }
    // Runs `step` now, or after the camera call that is running.
    void afterCamera(std::function<void()> step);

  private:
    void tickNow(MainTimer timer);
    void exposureTick(MainTimer timer);
    void armTimer(int scaleIndex, int sliderValue);
    void runCamera(const CameraCall& call);
    CameraSetup setup() const;
    void downloadTime(int startedAt);
    void heartbeat();
    void timersChanged();
    void message(const QString& text) const;

    Core& core_;
    CameraDriver driver_;
    RoutineSource* routines_; // the camera's and the wheel's
    std::unique_ptr<CameraRunner> runner_;
    bool busy_ = false;
    std::deque<MainTimer> dueTicks_;
    std::deque<std::function<void()>> dueSteps_;
    // Every run image saved since the program started (absolute paths): their numbers are the
    // run's own, any other file's are taken.
    QSet<QString> savedRunImages_;
    // The save folder's numbers of the file prefix, as last looked at.
    std::optional<SavedNumbers> savedNumbers_;
};

} // namespace ombrel::core
