// How the window manager draws a window's title: the font and the room its icon, buttons and
// padding take beside the title. Known for Openbox (its configuration and theme, read as Openbox
// reads them); for any other a measure that fits the common desktops' title bars.
#pragma once

#include <QFont>
#include <QString>

namespace ombrel::app {

struct TitleBarLook {
    QFont font;
    // Pixels of the title bar that are not the title's: icon, buttons, padding, borders.
    int extra = 96;
    // The window manager the look was read for ("Openbox"), empty when unknown.
    QString windowManager;
};

// The look for the window manager in use (asked of the X server once).
const TitleBarLook& titleBarLook();

// The width a window needs for its whole title in that look, pixels.
int titleBarWidth(const QString& title);

// --- the parts, for tests ---

// Openbox's look from its rc.xml and the theme's themerc texts: the active window's font, the
// title layout's buttons and the theme's padding and border.
TitleBarLook openboxLook(const QString& rcXml, const QString& themerc);
// Where Openbox reads its configuration and its theme: the first rc.xml of the user's and the
// system's configuration folders, and the named theme's themerc.
QString openboxConfigurationFile();
QString openboxThemeFile(const QString& themeName);
// The theme named in an rc.xml.
QString openboxThemeName(const QString& rcXml);

} // namespace ombrel::app
