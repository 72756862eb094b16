// The program on the screen: the core (state, settings, libraries, procedures) and the window
// registry, and the few seams through which the outside world (message boxes, the screen) is
// reached. It hears the core's news and hands it to the windows.
#pragma once

#include "app/core/Core.hpp"
#include "app/core/layout/DesktopPlatform.hpp"
#include "app/windows/Forms.hpp"

#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace ombrel::app {

struct ProgramOptions {
    QString settingsPath;          // empty: SettingsStore::defaultPath()
    QString libraryFolder;         // empty: the program's own folder
    QString programFolder;         // empty: the program's own folder
    QString logFolder;             // empty: no log is kept
    QString darkLibraryFolder;     // empty: $XDG_DATA_HOME/Ombrel/darks
    core::PlatformChoice platform; // the Qt platform in use and why (main chose it)
};

// The program's version, Qt's and the system's, as the log and the problem report give them.
QString versionText();

class Program : public core::CoreListener {
  public:
    explicit Program(const ProgramOptions& options = {});
    ~Program() override;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    core::Core core;
    const core::ProgramState& state = core.state();
    // The Qt platform in use and why; on native Wayland the desktop places the windows.
    const core::PlatformChoice platform;
    core::SettingsStore& settings = core.settings;

    // True until the start-up sequence shows the main window: touching the main window before
    // that builds it, but its load step waits for its place in the sequence.
    bool beforeMainWindow = true;

    // "Confirm Quit?" in a box titled "Exit Ombrel?": true for Yes.
    std::function<bool()> confirmQuit;
    // The settings could not be written at exit (file, reason): true to quit all the same.
    std::function<bool(const QString& file, const QString& reason)> quitWithoutSettings;
    // A file that File > Save would replace: true to replace it.
    std::function<bool(const QString& file)> confirmReplace;
    // A new run (the start button, Reset) would put away a run that Resume Run could still
    // continue: true to discard it.
    std::function<bool()> confirmDiscardRun;
    // The start button and Reset: asked first whether an interrupted run may go.
    bool mayDiscardInterruptedRun();
    // Take Darks without a motorised wheel: true once the operator has covered the telescope.
    std::function<bool()> confirmCoverTelescope;
    // The Dark Library window's Delete, of the master dark at `file`: true to delete it.
    std::function<bool(const QString& file)> confirmDeleteMaster;
    // Take Darks and Stop Darks, from Setup Run's button and the Setup menu alike: darks are only
    // started once the telescope is covered (asked when no wheel can turn to its dark position);
    // stopping asks nothing.
    void toggleTakeDarks();
    // Runs when the main window has been unloaded: the program ends.
    std::function<void()> mainWindowUnloaded;
    // The screen's size in pixels; tests put in their own.
    std::optional<QSize> screenOverride;
    QSize screenPixels() const;
    // The part of the screen windows may use, in pixels.
    QRect screenRect() const;

    // The Message line, callable from any step.
    void displayMessage(int16_t status, const QString& text) { core.displayMessage(status, text); }

    void formUnloaded(Form& form);
    // A window has just been framed by the window manager: the windows in their default places
    // are placed again with the frames' real sizes.
    void windowFramed(Form& form);

    // --- what the core tells the windows ---
    void messageShown(int16_t status, const QString& text) override;
    void stateChanged() override;
    void infoChanged() override;
    void arrangeWindows() override;
    std::optional<core::WindowPositions> windowPositions() const override;
    void timersChanged() override;
    void imageShown(bool focus, const QString& bitmapFile) override;
    void mainWindowToFront() override;

    Forms forms; // last: the windows go before the state they refer to

  private:
    bool refreshing_ = false;
    bool refreshAgain_ = false;
};

} // namespace ombrel::app
