// The program without its windows: the state, the Settings store, the libraries, the Message
// line and the procedures that change them. The windows show what is here and hand the
// operator's input in; tests drive it with no screen at all.
#pragma once

#include "app/core/ProgramState.hpp"
#include "app/core/ShownTexts.hpp"
#include "app/core/camera/CameraConnection.hpp"
#include "app/core/camera/Libraries.hpp"
#include "app/core/capture/Capture.hpp"
#include "app/core/contrast/Contrast.hpp"
#include "app/core/files/DirectorySetup.hpp"
#include "app/core/files/ImageFiles.hpp"
#include "app/core/frames/Darks.hpp"
#include "app/core/frames/FocusFrame.hpp"
#include "app/core/frames/FrameDisplay.hpp"
#include "app/core/info/InfoFigures.hpp"
#include "app/core/interface/InterfaceSetup.hpp"
#include "app/core/interface/NumberBoxes.hpp"
#include "app/core/layout/WindowLayout.hpp"
#include "app/core/log/NightLog.hpp"
#include "app/core/log/ProblemReport.hpp"
#include "app/core/run/RunJournal.hpp"
#include "app/core/run/RunPlan.hpp"
#include "app/core/run/RunSequencer.hpp"
#include "app/core/settings/SettingsStore.hpp"
#include "app/core/wheel/FilterTransport.hpp"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ombrel::core {

// The four windows' current positions in twips, as a save stores them.
struct WindowPositions {
    double infoTop = 0, infoLeft = 0, mainTop = 0, mainLeft = 0;
    double setupRunTop = 0, setupRunLeft = 0, runWindowTop = 0, runWindowLeft = 0;
};

// What the core asks of whoever shows it (the windows; a recorder in tests).
class CoreListener {
  public:
    virtual ~CoreListener() = default;
    // The Message line changed.
    virtual void messageShown(int16_t /*status*/, const QString& /*text*/) {}
    // Something in the state that windows show has changed: show it again.
    virtual void stateChanged() {}
    // Only the Info window's figures changed (by default, as any change).
    virtual void infoChanged() { stateChanged(); }
    // Size and place the four windows for the current frame (the stored tops of 0 choose the
    // default places).
    virtual void arrangeWindows() {}
    // Where the four windows are now; nothing when there are no windows.
    virtual std::optional<WindowPositions> windowPositions() const { return std::nullopt; }
    // The main window's timers changed (which run, their intervals).
    virtual void timersChanged() {}
    // A display bitmap was written: the full frame (focus false) or the focus frame.
    virtual void imageShown(bool /*focus*/, const QString& /*bitmapFile*/) {}
    // Bring the main window to the front (after a stretch).
    virtual void mainWindowToFront() {}
};

struct CoreOptions {
    QString settingsPath;      // empty: SettingsStore::defaultPath()
    QString journalPath;       // empty: run.json beside the settings (RunJournal::besideSettings)
    QString libraryFolder;     // the folder of the camera libraries
    QString programFolder;     // the program's own folder
    QString logFolder;         // where the log of each start goes; empty: no log is kept
    QString darkLibraryFolder; // where master darks are kept; empty: none are (tests)
};

namespace test {
struct Arrange;
}

class Core : private ComponentOutlet {
  public:
    explicit Core(const CoreOptions& options);
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // The log of this start (first, so that every component may write to it until the end).
    NightLog nightLog;

  private:
    // The state, one part per component: each component is the one writer of its part.
    ProgramState state_;

  public:
    // The state as the windows show it.
    const ProgramState& state() const { return state_; }
    SettingsStore settings;
    // Help > Save Problem Report: this start's log and the last, the settings, the port probe.
    ProblemReport problemReport{nightLog, settings, *this};
    Libraries libraries;
    QString programFolder;
    // The Directory Setup window's open and save folders being chosen.
    DirectorySetup directorySetup{state_, *this, programFolder};
    // How the windows are dressed: picture buttons, the background, night vision.
    InterfaceSetup interfaceSetup{state_, *this};
    // The run plan's options (their check boxes' steps).
    RunPlan runPlan{state_, *this};
    // Which wheel, on which port, and the filter rows it gives.
    FilterTransport filterTransport{state_, *this, runPlan};
    // The Info window's figures, each said by the component that knows it.
    InfoFigures infoFigures{state_};
    // The master darks kept on disk from night to night.
    DarkLibrary darkLibrary{libraries, *this};
    // The darks kept and their subtraction.
    Darks darks{state_, infoFigures, darkLibrary, *this};
    // Take Darks' darks, combined into a master for the library.
    DarkSeries darkSeries{state_, darkLibrary, infoFigures, *this};
    // The focus frame, its buffers and the reticle.
    FocusFrame focusFrame{state_, [this] { changed(); }};
    // The four windows' places and the frame they were arranged for.
    WindowLayout windowLayout{state_, *this};
    // The shown frame as a display bitmap, drawn by the windows.
    FrameDisplay frameDisplay{state_, *this, libraries, directorySetup};
    // The camera: model, port, simulator, binning, the delays; the port layer told.
    CameraConnection camera{state_, libraries, frameDisplay, windowLayout, *this};
    // The histogram, the stretch, Auto and ZF, invert and undo.
    Contrast contrast{state_, libraries, frameDisplay, *this};
    // The key filters of the number and file-name boxes, and the boxes counted with the mouse.
    NumberBoxes numberBoxes{state_, runPlan, focusFrame, contrast, *this};
    // FITS files: saving the shown frame, loading one, the header cards.
    ImageFiles imageFiles{state_, libraries, frameDisplay, focusFrame, infoFigures, *this};
    // What the run under way has saved, kept on disk so that an interrupted run can resume.
    RunJournal runJournal;
    // The focus aid: the star of each frame measured, the HFD graph.
    FocusAid focusAid{state_, darkLibrary, *this};
    // Exposures, readouts and the main window's timers.
    Capture capture{state_, infoFigures, *this,    libraries,  frameDisplay, focusFrame,
                    darks,  darkSeries,  contrast, imageFiles, focusAid,     runSequencer};
    // The filter wheel turned to a filter, through the capture's camera thread.
    FilterWheel filterWheel{state_, infoFigures, runPlan, *this, capture};
    // Runs: the next exposure, the wait, naming and saving each image, the run's figures.
    RunSequencer runSequencer{state_,   infoFigures, *this,       frameDisplay, imageFiles,
                              contrast, capture,     filterWheel, runJournal};

    void setListener(CoreListener* listener) { listener_ = listener; }

    // --- the Message line ---
    // Status 0 green (information), 1 and 3 red (errors); any other status changes nothing.
    void displayMessage(int16_t status, const QString& text);
    int16_t messageStatus() const { return messageStatus_; }
    QString messageText() const { return messageText_; }
    // Sees every message shown (tests).
    std::function<void(int16_t status, const QString& text)> messageObserver;

    // --- start-up ---
    // The first step of the start-up: the state's start values.
    void initialState();
    // First run (no marker in the store): writes the first-run values. Otherwise reads the whole
    // store into the state, checking every value; a box whose value changes runs its step.
    void loadSettings();
    void buildBmpHeaderTemplate();
    // What went wrong while loading the settings (out-of-range values, a junk file): said once
    // more at the end of the start-up, so that it is the line the operator finds.
    QStringList settingsProblems() const { return settingsProblems_; }
    // The last message of a start-up: the settings' problems (red) if any, and the camera, with
    // `note` after the camera's line when all is well.
    void reportStartup(const QString& note = {});
    // The start-up's steps once the main window is there: capture idle with the focus buffers
    // sized by the focus boxes, the Info window cleared, the settings read again (the first-run
    // marker is set by now), the wheel applied and the stored camera selected.
    void mainWindowLoaded();

    // --- the Settings store ---
    // Writes every key; a failure is shown in red with the file and the reason.
    bool saveSettings();

    // --- the filter transport ---
    // The Filter Transport window's OK: the wheel type from its boxes, the store saved, the
    // port layer told, the window closed.
    void filterTransportOk();

    // Windows show the state again.
    void changed() override;
    void infoChanged() override;
    void timersChanged() override;
    void frameDrawn(bool focus, const QString& bitmapFile) override;

  private:
    void message(int16_t status, const QString& text) override { displayMessage(status, text); }
    void log(NightLog::Level level, const QString& text) override { nightLog.write(level, text); }
    void mainWindowToFront() override;
    void displayFullFrame() override { frameDisplay.displayFullFrame(); }
    void displayFocusFrame() override { frameDisplay.displayFocusFrame(); }
    void displayFocusBuffer() override;
    void pauseCapture() override;
    void stopFocusMode() override { capture.stopFocusMode(); }
    CaptureMode captureMode() const override { return capture.mode(); }
    void arrangeWindows() override;
    void leaveFocusDisplay() override { capture.toggleFocusDisplay(); }
    void focusDisplayOn() override { capture.focusDisplayOn(); }
    void forgetExposure() override { capture.forgetExposure(); }
    void turnWheel(int position) override { filterWheel.moveTo(position); }
    void turnWheelToDark() override { filterWheel.moveToDark(); }

    void firstRun();
    void readStored();
    void message(const QString& text, int16_t status = 0) { displayMessage(status, text); }

    // Tests and benchmarks arrange a case's state directly.
    friend struct test::Arrange;

    CoreListener* listener_ = nullptr;
    int16_t messageStatus_ = 0;
    QString messageText_ = QStringLiteral("Messages");
    QStringList settingsProblems_;
    QString logProblem_; // why no log is kept, said once at the end of the start-up
    bool loading_ = false;
};

} // namespace ombrel::core
