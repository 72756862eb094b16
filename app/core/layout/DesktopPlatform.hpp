// Which of Qt's platforms the program runs on. It arranges its four windows itself, which a
// Wayland client cannot do: on a Wayland desktop that also offers an X server (XWayland) it runs
// through X11, unless the operator chose a platform. Decided before the application object is
// built, from the environment and the command line; the night log says what was chosen and why.
#pragma once

#include <QString>
#include <QStringList>

namespace ombrel::core {

// What the desktop offers, read before Qt starts.
struct DesktopFacts {
    // The platform the operator asked for (-platform or QT_QPA_PLATFORM), as given; empty for
    // none.
    QString asked;
    // Where the choice came from, for the log ("-platform", "QT_QPA_PLATFORM").
    QString askedThrough;
    // A Wayland compositor's socket is there.
    bool wayland = false;
    // An X server (DISPLAY) takes a client: it answers and the set-up, with its authorization,
    // succeeds.
    bool xReachable = false;
    // Qt's Wayland platform plugin is installed.
    bool waylandPlugin = true;
};

struct PlatformChoice {
    // The platform to set (QT_QPA_PLATFORM); empty: leave Qt's own choice alone.
    QString platform;
    // For the log: the platform and why.
    QString reason;
    // The windows go where the desktop puts them (native Wayland): said once on the Message line.
    bool desktopPlacesWindows = false;
};

PlatformChoice choosePlatform(const DesktopFacts& facts);

// The facts of this process: its arguments, the environment, the sockets they name.
DesktopFacts readDesktopFacts(const QStringList& arguments);

// Applies the choice before the application object is built.
void applyPlatformChoice(const PlatformChoice& choice);

// What the Message line says once on a native Wayland desktop.
QString desktopPlacesWindowsNote();

} // namespace ombrel::core
