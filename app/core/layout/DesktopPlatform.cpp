/*
 * Finds out which display servers answer and picks Qt's platform from that. The facts are read
 * first, from the arguments, the environment and trial connections; the choice is then a pure
 * function of those facts, and applying it sets an environment variable. That variable has to be
 * set before the application object exists, because Qt reads it while starting. An explicit
 * request by the operator ends the search before any connection is tried.
 */
#include "app/core/layout/DesktopPlatform.hpp"

#include <QDir>
#include <QLibraryInfo>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <xcb/xcb.h>

#include <csignal>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ombrel::core {

QString desktopPlacesWindowsNote() {
    return QStringLiteral("The Wayland desktop places the windows: Interface Arrange can only "
                          "size them.");
}

PlatformChoice choosePlatform(const DesktopFacts& facts) {
    PlatformChoice choice;
    if (!facts.asked.isEmpty()) {
        // Qt accepts a list of platforms separated by semicolons: "xcb;wayland" is judged by its
        // first entry, xcb. The platform field stays empty, so the request reaches Qt untouched.
        const QString first = facts.asked.section(QLatin1Char(';'), 0, 0).trimmed();
        choice.reason = QStringLiteral("%1, as asked (%2)").arg(first, facts.askedThrough);
        choice.desktopPlacesWindows = first.startsWith(QLatin1String("wayland"));
        return choice;
    }
    // Tested ahead of Wayland, so a desktop that offers both runs through X, where the program can
    // place its windows.
    if (facts.xReachable) {
        choice.platform = QStringLiteral("xcb");
        choice.reason =
            facts.wayland
                ? QStringLiteral("xcb, through the Wayland desktop's X server (XWayland), where "
                                 "the program places its windows itself")
                : QStringLiteral("xcb, on the X server");
        return choice;
    }
    if (facts.wayland && facts.waylandPlugin) {
        choice.platform = QStringLiteral("wayland");
        choice.reason = QStringLiteral("wayland, the only desktop there (no X server answers): "
                                       "the desktop places the windows");
        choice.desktopPlacesWindows = true;
        return choice;
    }
    // The platform is left empty here, and applyPlatformChoice then changes nothing.
    choice.reason = facts.wayland ? QStringLiteral("Qt's own choice: a Wayland desktop without "
                                                   "Qt's Wayland plugin (qt6-wayland) and no X "
                                                   "server answers")
                                  : QStringLiteral("Qt's own choice: neither an X server nor a "
                                                   "Wayland desktop answers");
    return choice;
}

namespace {

// True when a stream socket at this address takes a connection within a second.
bool connects(const sockaddr* address, socklen_t length, int family) {
    // Non-blocking, so that a host that does not reply cannot hold up the start: connect returns
    // at once and poll below sets the limit.
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool ok = ::connect(fd, address, length) == 0;
    if (!ok && errno == EINPROGRESS) {
        pollfd watch{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        // Poll returning 1 says that the attempt has finished, not that it succeeded; SO_ERROR
        // tells a refusal from a connection.
        ok = ::poll(&watch, 1, 1000) == 1 &&
             ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    ::close(fd);
    return ok;
}

// A local socket by path; an abstract one when the path starts with '@'.
bool localConnects(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must be shorter than the field, which leaves room for the closing zero that the
    // cleared structure supplies.
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    // An abstract name is delimited by its length alone, with a zero byte in place of the '@'. A
    // file path also counts its closing zero, hence the extra 1: "/tmp/.X11-unix/X0" has 17
    // characters and counts 18.
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    if (path.startsWith('@'))
        address.sun_path[0] = '\0';
    else
        length += 1;
    return connects(reinterpret_cast<const sockaddr*>(&address), length, AF_UNIX);
}

// DISPLAY as X clients read it: [host]:number[.screen], a local socket when the host is empty
// or "unix", else TCP port 6000 + number.
bool xServerAnswers(const QByteArray& display) {
    // For "localhost:10.0" the host is localhost and the number 10, so the port is 6010. Taking
    // the last colon leaves any earlier ones to the host.
    const int colon = display.lastIndexOf(':');
    if (colon < 0) return false;
    const QByteArray host = display.left(colon);
    bool ok = false;
    const int number = display.mid(colon + 1).split('.').value(0).toInt(&ok);
    if (!ok || number < 0) return false;
    if (host.startsWith('/')) return localConnects(host);
    if (host.isEmpty() || host == "unix") {
        const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
        // The abstract socket is tried first, then the one in the file system; either is enough.
        return localConnects('@' + path) || localConnects(path);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray port = QByteArray::number(6000 + number);
    if (::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0) return false;
    bool answers = false;
    // A host name can resolve to several addresses; they are tried in turn until one connects,
    // each for up to a second.
    for (addrinfo* a = found; a != nullptr && !answers; a = a->ai_next)
        answers = connects(a->ai_addr, a->ai_addrlen, a->ai_family);
    ::freeaddrinfo(found);
    return answers;
}

// The X server takes a client: the whole connection set-up (with its authorization) succeeds.
// Tried in a child process, so that a server that never answers costs two seconds at most and
// nothing of the attempt stays in this process.
bool xServerAccepts(const QByteArray& display) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        // xcb_connect returns an object even on failure, so the error has to be asked for. The
        // child leaves through _exit, which skips the exit handlers and buffered output it
        // inherited from the parent.
        xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
        ::_exit(xcb_connection_has_error(connection) != 0 ? 1 : 0);
    }
    int status = 0;
    // 200 rounds of 10 milliseconds make the two seconds. A child still running after that is
    // killed and then waited for, so no zombie process remains.
    for (int waited = 0; waited < 200; ++waited) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        // A child ended by a signal counts as a refusal, just like an exit code of 1.
        if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR) return false;
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

bool waylandAnswers() {
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    // The Wayland client library's own default name. A name that is not an absolute path is looked
    // up in the runtime folder, and without that folder the answer is no.
    if (name.isEmpty()) name = "wayland-0";
    if (name.startsWith('/')) return localConnects(name);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && localConnects(runtime + '/' + name);
}

bool waylandPluginInstalled() {
    // Folders named in the environment are searched along with Qt's own, since Qt loads plugins
    // from both.
    QStringList folders = QString::fromLocal8Bit(qgetenv("QT_PLUGIN_PATH"))
                              .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders.append(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    for (const QString& folder : folders)
        if (!QDir(folder + QStringLiteral("/platforms"))
                 .entryList({QStringLiteral("libqwayland-*.so")}, QDir::Files)
                 .isEmpty())
            return true;
    return false;
}

} // namespace

DesktopFacts readDesktopFacts(const QStringList& arguments) {
    DesktopFacts facts;
    // Starts at 1 to skip the program's name. The loop runs to the end, so the last -platform
    // wins, and one without a value after it is ignored.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if ((a == QLatin1String("-platform") || a == QLatin1String("--platform")) &&
            i + 1 < arguments.size()) {
            facts.asked = arguments[i + 1];
            facts.askedThrough = QStringLiteral("-platform");
        }
    }
    // The command line goes before the environment, as it does in Qt.
    if (facts.asked.isEmpty() && !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        facts.asked = qEnvironmentVariable("QT_QPA_PLATFORM");
        facts.askedThrough = QStringLiteral("QT_QPA_PLATFORM");
    }
    // The remaining facts keep their defaults here, so they say nothing about the desktop once a
    // platform was asked for.
    if (!facts.asked.isEmpty()) return facts;
    facts.wayland = waylandAnswers();
    const QByteArray display = qgetenv("DISPLAY");
    // The order matters: the plain connection test comes first, so a child process is started just
    // for a server that is listening.
    facts.xReachable = !display.isEmpty() && xServerAnswers(display) && xServerAccepts(display);
    facts.waylandPlugin = waylandPluginInstalled();
    return facts;
}

void applyPlatformChoice(const PlatformChoice& choice) {
    if (!choice.platform.isEmpty()) qputenv("QT_QPA_PLATFORM", choice.platform.toLatin1());
}

} // namespace ombrel::core
