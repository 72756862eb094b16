// Imaging runs: which exposure comes next (every image of a filter before the next filter, or
// interlaced: one image through each filter, cycle after cycle), the wheel move and the wait
// before each exposure, framing darks, naming and saving each image, the run's figures, its
// reset and its end. Runs work the same in full-frame and in focus mode; the capture's mode
// decides which buffer is saved and which exposure scale is used.
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/Contrast.hpp"
#include "app/core/ImageFiles.hpp"
#include "app/core/ProgramState.hpp"

#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace ombrel::core {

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
    // The start button's caption for the display in use, idle.
    virtual void showStartCaption() = 0;
    // The filter wheel to `position`, or to the dark position.
    virtual void moveWheel(int position) = 0;
    virtual void moveToDark() = 0;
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

class RunSequencer {
  public:
    RunSequencer(ProgramState& state, ComponentOutlet& outlet, ImageFiles& files,
                 Contrast& contrast, RunCapture& capture)
        : state_(state), outlet_(outlet), files_(files), contrast_(contrast), capture_(capture) {}

    // --- the next step (Run.cpp) ---
    void readQuantities();
    void nextExposureInOrder();    // non-interlaced
    void nextExposureInterlaced(); // interlaced
    void waitBeforeTaking();
    // A tick of the wait timer: the wait counts down, then the exposure starts.
    void waitTick();
    // The exposure of the current step: the Info window and the Message line name it.
    void startIntegration();
    // --- naming and saving ---
    // The save of a run image: saveInOrder, or saveInterlaced when interlaced.
    void saveStep();
    void saveInOrder();
    void saveInterlaced();
    // Setup Run's "Save This": the image shown, saved as the run's next.
    void saveShownImage();
    bool saveRunImage(bool dark);
    void nameRunImage(bool dark);
    // --- reset and end ---
    void resetRun();
    void endRun();
    void clearRunTimes();
    void endSavingRun();
    // The run's figures and the start of the exposure countdown (RunStatistics.cpp).
    void updateRunFigures();

  private:
    void message(const QString& text) { outlet_.message(0, text); }
    void changed() { outlet_.changed(); }

    ProgramState& state_;
    ComponentOutlet& outlet_;
    ImageFiles& files_;
    Contrast& contrast_;
    RunCapture& capture_;
    // Every run image saved since the program started (absolute paths): their numbers are the
    // run's own, any other file's are taken.
    QSet<QString> savedRunImages_;
    // The save folder's numbers of the file prefix, as last looked at.
    std::optional<SavedNumbers> savedNumbers_;
};

} // namespace ombrel::core
