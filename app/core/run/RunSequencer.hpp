// Imaging runs: which exposure comes next (every image of a filter before the next filter, or
// interlaced: one image through each filter, cycle after cycle), the wheel move and the wait
// before each exposure, framing darks, naming and saving each image, the run's figures, its
// reset and its end. Runs work the same in full-frame and in focus mode; the capture's mode
// decides which buffer is saved and which exposure scale is used.
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/ProgramState.hpp"
#include "app/core/contrast/Contrast.hpp"
#include "app/core/files/ImageFiles.hpp"
#include "app/core/frames/FrameDisplay.hpp"
#include "app/core/info/InfoFigures.hpp"
#include "app/core/run/RunJournal.hpp"
#include "app/core/wheel/FilterWheel.hpp"

#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace ombrel::core {

// What one image of a run takes, in seconds: its download, and the time per image (download and
// exposure, rounded half to even).
struct ImageTime {
    double download = 0;
    double perImage = 0;
};

// What a run asks of the capture: its timers, the camera's exposure and the wheel.
class RunCapture {
  public:
    virtual ~RunCapture() = default;
    // Every timer of the main window stops.
    virtual void stopTimers() = 0;
    // The exposure being counted is dropped: the next one is armed afresh.
    virtual void dropExposure() = 0;
    // The exposure of the run's current step starts on the camera, timed on the focus scale, or
    // on the full-frame scale when capture is in full frame.
    virtual void startExposure() = 0;
    // The wait before an exposure: the wait timer ticks every `intervalMs`, or stops.
    virtual void startWait(int intervalMs) = 0;
    virtual void endWait() = 0;
    // The exposure countdown on the Info window runs.
    virtual void startCountdown() = 0;
    // The countdown back to nothing: the next one starts at the exposure time.
    virtual void clearCountdown() = 0;
    // The time one image takes in the display in use, from the exposure and the download time
    // last measured there; a countdown not yet running starts at the exposure time.
    virtual ImageTime imageTime() = 0;
    // A full-frame exposure scale out of range falls back to seconds.
    virtual void correctFullFrameScale() = 0;
    // What the camera does: focus mode, full frames or nothing.
    virtual CaptureMode mode() const = 0;
    // The capture stops: the camera idle, every timer off, the start button offering a start.
    virtual void stopCapture() = 0;
    // The time of day in whole seconds.
    virtual int timeOfDay() const = 0;
};

// What a save folder holds of a file prefix's run numbering.
struct SavedNumbers {
    QString folder;
    QString prefix;
    int64_t highest = 0; // the highest number of any file named prefix, number, anything, ".fts"
    // Number -> the first such file with it that this program did not save.
    QMap<int64_t, QString> others;
};

// Where a resumed run goes on: nowhere (refused), in full frames or in focus frames.
enum class ResumeIn { Nothing, FullFrame, Focus };

class RunSequencer {
  public:
    RunSequencer(ProgramState& state, InfoFigures& info, ComponentOutlet& outlet,
                 FrameDisplay& display, ImageFiles& files, Contrast& contrast, RunCapture& capture,
                 FilterWheel& wheel, RunJournal& journal)
        : state_(state), runs_(state.runs), setupRun_(state.setupRun), info_(info), outlet_(outlet),
          display_(display), files_(files), contrast_(contrast), capture_(capture), wheel_(wheel),
          journal_(journal) {}

    // --- the next step (RunSequencer.cpp) ---
    void readQuantities();
    void nextExposureInOrder();    // non-interlaced
    void nextExposureInterlaced(); // interlaced
    // The next exposure, in order or interlaced as the plan says.
    void nextExposure();
    void waitBeforeTaking();
    // A tick of the wait timer: the wait counts down, then the exposure starts.
    void waitTick();
    // The exposure of the current step: the Info window and the Message line name it.
    void startIntegration();
    // --- naming and saving ---
    // The save of a run image after a readout: saveInOrder, or saveInterlaced when interlaced.
    SaveOutcome saveStep();
    // `byHand`: Setup Run's Save This, which takes the next name but does not move the run on.
    SaveOutcome saveInOrder(bool byHand = false);
    SaveOutcome saveInterlaced();
    // Setup Run's "Save This": the image shown, saved as the run's next.
    void saveShownImage();
    SaveOutcome saveRunImage(bool dark);
    // A step of the run saved with its run stamp in the header (see RunJournal.hpp).
    SaveOutcome saveStampedImage(const RunCounters& before, bool dark);
    void nameRunImage(bool dark);
    // --- reset and end ---
    void resetRun();
    // With periodic darks the run's next exposure is a dark (a start, a pause).
    // After a failed save the run takes that image again, dark or light, and no dark besides.
    void darkNextIfPeriodic() {
        if (!retakeAfterFailedSave_) runs_.darkPending = setupRun_.periodicDarks;
        retakeAfterFailedSave_ = false;
    }
    // The run's next image is of the first filter (the start-up).
    void backToFirstFilter() { runs_.runFilter = 1; }
    // The "wait once" still to come (the start-up).
    void waitOnceAgain() { runs_.waitedOnce = false; }
    void endRun();
    void clearRunTimes();
    void endSavingRun();
    // The run's figures and the start of the exposure countdown (RunSequencerFigures.cpp).
    void updateRunFigures();

    // --- an interrupted run (RunSequencerJournal.cpp) ---
    // At start-up: the journal of a run that did not end, said on the Message line (green when
    // it can be resumed, red with the reason when not). The journal stays either way.
    void lookForInterruptedRun();
    // A journal of an interrupted run is there, neither resumed nor replaced since the start.
    bool interruptedRunPending() const { return interruptedPending_; }
    // ... and it can be resumed now (the same camera and binning, its folder there).
    bool interruptedRunResumable() const;
    // A start now would begin a new saving run, whose first image replaces that journal.
    bool startReplacesInterruptedRun() const;
    // The operator chose a new run: the interrupted run's journal goes.
    void discardInterruptedRun();
    // Resume Run: the sequencer set to where the journal says, files that did not reach the
    // disk taken again. Where the capture goes on, or Nothing (said in red) when refused.
    ResumeIn restoreInterruptedRun();
    // Setup Run's Reset: the run starts again and its journal goes.
    void resetRunAndJournal();

  private:
    // The run's journal begun, before its first image is saved: its plan, a new identity, no
    // image yet. Nothing when it is begun already.
    void beginJournal();
    // The journal after an image saved, or removed when the image ended the run.
    void journalSavedImage(const RunCounters& before, bool dark);
    void writeJournal();
    void journalRunEnded();
    RunCounters counters() const;
    // A run image's save failed: the counters back to where they stood when it was chosen.
    void takeAgainAfterFailedSave();
    void setCounters(const RunCounters& counters);
    // Images the run saved after the journal's last write (a crash between the two), added to
    // `journal` as the stamps in their headers say; their names.
    QStringList adoptImagesSavedAfter(RunJournalContents& journal) const;
    // Temporary files a crash left (of the journal, of saves in the save folder in force and in
    // the interrupted run's), removed and said in the log of the night.
    void removeCrashLeftovers();
    // Why the interrupted run cannot be resumed now; "" when it can.
    QString whyNotResumable() const;
    void refuseResume(const QString& why);

    void message(const QString& text) { outlet_.message(0, text); }
    void changed() { outlet_.changed(); }

    const ProgramState& state_;
    RunProgress& runs_;
    SetupRunValues& setupRun_;
    InfoFigures& info_;
    ComponentOutlet& outlet_;
    FrameDisplay& display_;
    ImageFiles& files_;
    Contrast& contrast_;
    RunCapture& capture_;
    FilterWheel& wheel_;
    RunJournal& journal_;
    // The journal of the run under way, from its first saved image; none before.
    std::optional<RunJournalContents> journalRun_;
    // The run's counters as they stood when its exposure under way was chosen: a save that fails
    // puts them back, so that the run, continued, takes that image again under its own name.
    RunCounters atChoice_;
    bool retakeAfterFailedSave_ = false; // until the start that continues the run
    // The journal found at start-up: its contents, or why it cannot be used.
    RunJournal::Reading interrupted_;
    bool interruptedPending_ = false;
    // Every run image saved since the program started (absolute paths): their numbers are the
    // run's own, any other file's are taken.
    QSet<QString> savedRunImages_;
    // The save folder's numbers of the file prefix, as last looked at.
    std::optional<SavedNumbers> savedNumbers_;
};

} // namespace ombrel::core
