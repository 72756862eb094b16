#include "app/windows/TitleBar.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ombrel::app {

namespace {

QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// One value of a themerc ("padding.width: 3"); the fallback when it is not there.
int themeNumber(const QString& themerc, const QString& key, int fallback) {
    for (const QString& line : themerc.split(QLatin1Char('\n'))) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0 || line.left(colon).trimmed() != key) continue;
        bool ok = false;
        const int value = line.mid(colon + 1).trimmed().toInt(&ok);
        if (ok && value >= 0 && value < 100) return value;
    }
    return fallback;
}

struct RcTheme {
    QString name;
    QString layout = QStringLiteral("NLIMC");
    QString fontName = QStringLiteral("sans");
    double fontSize = 8;
    bool bold = true;
    bool italic = false;
};

// The <theme> part of an rc.xml, with Openbox's own defaults for what it leaves out.
RcTheme readRcTheme(const QString& rcXml) {
    RcTheme theme;
    QXmlStreamReader xml(rcXml);
    QStringList path;
    QString fontPlace;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            path.append(xml.name().toString());
            if (path.size() >= 2 && path.last() == QLatin1String("font"))
                fontPlace = xml.attributes().value(QLatin1String("place")).toString();
        } else if (token == QXmlStreamReader::EndElement) {
            if (!path.isEmpty()) path.removeLast();
        } else if (token == QXmlStreamReader::Characters && !xml.isWhitespace()) {
            if (path.size() < 3 || path[path.size() - 2] == QLatin1String("openbox_config"))
                continue;
            const QString text = xml.text().toString().trimmed();
            const QString& element = path.last();
            const bool inTheme = path.size() >= 3 && path[1] == QLatin1String("theme");
            if (!inTheme) continue;
            if (path.size() == 3 && element == QLatin1String("name")) theme.name = text;
            if (path.size() == 3 && element == QLatin1String("titleLayout")) theme.layout = text;
            const bool activeFont = path.size() == 4 && path[2] == QLatin1String("font") &&
                                    fontPlace == QLatin1String("ActiveWindow");
            if (!activeFont) continue;
            if (element == QLatin1String("name")) theme.fontName = text;
            if (element == QLatin1String("size")) theme.fontSize = text.toDouble();
            if (element == QLatin1String("weight"))
                theme.bold = text.compare(QLatin1String("bold"), Qt::CaseInsensitive) == 0;
            if (element == QLatin1String("slant"))
                theme.italic = text.compare(QLatin1String("normal"), Qt::CaseInsensitive) != 0;
        }
    }
    if (!(theme.fontSize > 0 && theme.fontSize < 100)) theme.fontSize = 8;
    return theme;
}

// The name of the window manager, as it announces itself on the root window
// (_NET_SUPPORTING_WM_CHECK, then _NET_WM_NAME of the window it names); empty when not on X11.
QString windowManagerName() {
    auto* x11 = qGuiApp == nullptr ? nullptr
                                   : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return {};
    xcb_connection_t* c = x11->connection();
    auto atom = [c](const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::strlen(name), name), nullptr),
            &std::free);
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    };
    auto property = [c](xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
        return std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>(
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 256), nullptr),
            &std::free);
    };
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t wmName = atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (check == XCB_ATOM_NONE || screen == nullptr) return {};
    auto root = property(screen->root, check, XCB_ATOM_WINDOW);
    if (!root || xcb_get_property_value_length(root.get()) < 4) return {};
    const xcb_window_t wm = *static_cast<const xcb_window_t*>(xcb_get_property_value(root.get()));
    auto name = property(wm, wmName, utf8);
    if (!name) return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                             xcb_get_property_value_length(name.get()));
}

// Where no window manager's look is known: a bold title a little larger than the program's text
// (the common desktops draw 9 to 11 point bold titles) and room for an icon and three buttons.
TitleBarLook commonLook() {
    TitleBarLook look;
    look.font = QApplication::font();
    look.font.setBold(true);
    if (look.font.pointSizeF() > 0) look.font.setPointSizeF(std::max(look.font.pointSizeF(), 11.0));
    look.extra = 96;
    return look;
}

} // namespace

QString openboxThemeName(const QString& rcXml) {
    return readRcTheme(rcXml).name;
}

TitleBarLook openboxLook(const QString& rcXml, const QString& themerc) {
    const RcTheme theme = readRcTheme(rcXml);
    TitleBarLook look;
    look.windowManager = QStringLiteral("Openbox");
    look.font = QFont(theme.fontName);
    look.font.setPointSizeF(theme.fontSize);
    look.font.setBold(theme.bold);
    look.font.setItalic(theme.italic);
    // Openbox's title bar: a border each side, then padding + 1 before and after the row of
    // elements; each button about as wide as the font is high, with padding + 1 after it; the
    // window icon 2 pixels wider. Openbox centres the title on the whole bar, so the title has
    // room only as far as the wider of the two sides' elements leaves it on both.
    const int padding = themeNumber(themerc, QStringLiteral("padding.width"), 3);
    const int border = themeNumber(themerc, QStringLiteral("border.width"), 1);
    const int button = std::max(QFontMetrics(look.font).height() - 1, 8);
    int side[2] = {border + padding + 1, border + padding + 1};
    int at = 0;
    for (const QChar element : theme.layout.toUpper()) {
        if (element == QLatin1Char('L')) at = 1;
        if (!QStringLiteral("NDSIMC").contains(element)) continue;
        side[at] += button + padding + 1 + (element == QLatin1Char('N') ? 2 : 0);
    }
    // A few pixels for the text's own bearings.
    look.extra = 2 * std::max(side[0], side[1]) + 4;
    return look;
}

QString openboxConfigurationFile() {
    QStringList folders{QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)};
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    folders += dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        const QString file = folder + QStringLiteral("/openbox/rc.xml");
        if (QFileInfo(file).isFile()) return file;
    }
    return {};
}

QString openboxThemeFile(const QString& themeName) {
    if (themeName.isEmpty() || themeName.contains(QLatin1Char('/'))) return {};
    QStringList folders{QDir::homePath() + QStringLiteral("/.themes"),
                        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                            QStringLiteral("/themes")};
    const QString dirs =
        qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders.append(dir + QStringLiteral("/themes"));
    for (const QString& folder : folders) {
        const QString file =
            folder + QLatin1Char('/') + themeName + QStringLiteral("/openbox-3/themerc");
        if (QFileInfo(file).isFile()) return file;
    }
    return {};
}

const TitleBarLook& titleBarLook() {
    static const TitleBarLook look = [] {
        if (windowManagerName().compare(QLatin1String("Openbox"), Qt::CaseInsensitive) == 0) {
            const QString rc = readText(openboxConfigurationFile());
            return openboxLook(rc, readText(openboxThemeFile(openboxThemeName(rc))));
        }
        return commonLook();
    }();
    return look;
}

int titleBarWidth(const QString& title) {
    const TitleBarLook& look = titleBarLook();
    return static_cast<int>(std::ceil(QFontMetricsF(look.font).horizontalAdvance(title))) +
           look.extra;
}

} // namespace ombrel::app
