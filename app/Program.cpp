/*
 * Wires together the parts that the windows share and gives them a few common services. The
 * constructor settles the paths, using defaults where an option is empty, and connects library
 * messages to the main window's Message line. Screen size and quitting go through replaceable
 * members, so a caller can put in its own.
 */
#include "app/Program.hpp"

#include "app/MainMenu.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace ombrel::app {

static QString ownFolder() {
    const QString dir = QCoreApplication::applicationDirPath();
    return dir.isEmpty() ? QStringLiteral(".") : dir;
}

// The members are built in the order of their declaration, so forms comes after libraries. The
// message callback uses forms and must therefore not run until construction is over.
Program::Program(const ProgramOptions& options)
    : settings(options.settingsPath.isEmpty() ? SettingsStore::defaultPath()
                                              : options.settingsPath),
      libraries(options.libraryFolder.isEmpty() ? ownFolder() : options.libraryFolder,
                [this](const QString& text) { displayMessage(1, text); }),
      programFolder(options.programFolder.isEmpty() ? ownFolder() : options.programFolder),
      forms(*this) {
    confirmQuit = [] {
        return QMessageBox::question(nullptr, QStringLiteral("Exit Ombrel?"),
                                     QStringLiteral("Confirm Quit?"),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
}

Program::~Program() = default;

// An override wins, then the primary screen; with no screen at all a fixed size keeps the placing
// code working.
QSize Program::screenPixels() const {
    if (screenOverride) return *screenOverride;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->geometry().size();
    return QSize(1024, 768);
}

// Because get builds a missing window, a message sent early in the start-up can create the main
// window.
void Program::displayMessage(int16_t status, const QString& text) {
    forms.get<MainMenu>().displayMessage(status, text);
}

// Called with any form, but only the main window's unloading has an effect, and only if a handler
// is set.
void Program::formUnloaded(Form& form) {
    if (dynamic_cast<MainMenu*>(&form) != nullptr)
        if (mainWindowUnloaded) mainWindowUnloaded();
}

} // namespace ombrel::app
