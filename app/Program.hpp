// Everything the program is made of, in one object that each window holds a reference to: the
// program state, the Settings store, the libraries, the window registry, and the few seams
// through which the outside world (message boxes, the screen) is reached.
#pragma once

#include "app/Forms.hpp"
#include "app/Libraries.hpp"
#include "app/ProgramState.hpp"
#include "app/SettingsStore.hpp"

#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace ombrel::app {

struct ProgramOptions {
    QString settingsPath;  // empty: SettingsStore::defaultPath()
    QString libraryFolder; // empty: the program's own folder
    QString programFolder; // empty: the program's own folder
};

class Program {
  public:
    explicit Program(const ProgramOptions& options = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    ProgramState state;
    SettingsStore settings;
    Libraries libraries;
    // The folder the program's files would go in by default (where the program lies).
    QString programFolder;

    // True until the start-up sequence shows the main window: touching the main window before
    // that builds it, but its load step waits for its place in the sequence.
    bool beforeMainWindow = true;

    // "Confirm Quit?" in a box titled "Exit Ombrel?": true for Yes.
    std::function<bool()> confirmQuit;
    // Sees every message given to the Message line (tests).
    std::function<void(int16_t status, const QString& text)> messageObserver;
    // Runs when the main window has been unloaded: the program ends.
    std::function<void()> mainWindowUnloaded;
    // The screen's size in pixels; tests put in their own.
    std::optional<QSize> screenOverride;
    QSize screenPixels() const;

    // The Message line, callable from any step (the main window's displayMessage).
    void displayMessage(int16_t status, const QString& text);

    void formUnloaded(Form& form);

    Forms forms; // last: the windows go before the state they refer to
};

} // namespace ombrel::app
