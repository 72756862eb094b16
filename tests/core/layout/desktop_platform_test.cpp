// The Qt platform the program starts on: the operator's choice, else X11 wherever an X server
// answers (XWayland on a Wayland desktop), else native Wayland with the note that the desktop
// places the windows; and the facts as read from the environment and live sockets.
#include "app/core/layout/DesktopPlatform.hpp"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace ombrel::core {
namespace {

struct ChoiceCase {
    const char* name;
    DesktopFacts facts;
    const char* platform;
    bool desktopPlacesWindows;
    const char* reasonHas;
};

class PlatformChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PlatformChoiceTest, PlatformReasonAndNote) {
    const ChoiceCase& c = GetParam();
    const PlatformChoice choice = choosePlatform(c.facts);
    EXPECT_EQ(choice.platform, QString::fromLatin1(c.platform));
    EXPECT_EQ(choice.desktopPlacesWindows, c.desktopPlacesWindows);
    EXPECT_TRUE(choice.reason.contains(QString::fromLatin1(c.reasonHas)))
        << choice.reason.toStdString();
}

DesktopFacts facts(const char* asked, bool wayland, bool x, bool plugin = true) {
    DesktopFacts f;
    f.asked = QString::fromLatin1(asked);
    f.askedThrough = f.asked.isEmpty() ? QString() : QStringLiteral("QT_QPA_PLATFORM");
    f.wayland = wayland;
    f.xReachable = x;
    f.waylandPlugin = plugin;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, PlatformChoiceTest,
    ::testing::Values(
        // The operator's choice stands, whatever the desktop offers.
        ChoiceCase{"AskedX11OnWayland", facts("xcb", true, true), "", false, "xcb, as asked"},
        ChoiceCase{"AskedWaylandWithXWayland", facts("wayland", true, true), "", true,
                   "wayland, as asked (QT_QPA_PLATFORM)"},
        ChoiceCase{"AskedWaylandListFirst", facts("wayland-egl;xcb", true, true), "", true,
                   "wayland-egl, as asked"},
        ChoiceCase{"AskedOffscreen", facts("offscreen", false, false), "", false,
                   "offscreen, as asked"},
        // No choice: X11 wherever an X server answers.
        ChoiceCase{"WaylandWithXWayland", facts("", true, true), "xcb", false, "XWayland"},
        ChoiceCase{"X11Desktop", facts("", false, true), "xcb", false, "on the X server"},
        ChoiceCase{"X11DesktopWithoutWaylandPlugin", facts("", false, true, false), "xcb", false,
                   "on the X server"},
        ChoiceCase{"WaylandOnly", facts("", true, false), "wayland", true, "no X server answers"},
        ChoiceCase{"WaylandOnlyWithoutPlugin", facts("", true, false, false), "", false,
                   "qt6-wayland"},
        ChoiceCase{"Nothing", facts("", false, false), "", false, "neither"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// Sets environment variables for one test and puts them back after.
class Environment {
  public:
    void set(const char* name, const QByteArray& value) {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char* name) {
        remember(name);
        qunsetenv(name);
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

  private:
    void remember(const char* name) {
        if (saved_.count(name) != 0) return;
        saved_[name] =
            qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    std::map<std::string, std::optional<QByteArray>> saved_;
};

// A listening local socket at `path`, or a bound one that does not listen.
int localSocket(const QByteArray& path, bool listening) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (listening) {
        EXPECT_EQ(::listen(fd, 4), 0);
    }
    return fd;
}

class DesktopFactsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        env.unset("QT_QPA_PLATFORM");
        env.set("XDG_RUNTIME_DIR", folder.path().toLocal8Bit());
        env.set("WAYLAND_DISPLAY", "wayland-test");
        env.unset("DISPLAY");
    }
    void TearDown() override {
        for (int fd : fds)
            ::close(fd);
    }
    QByteArray path(const char* name) const { return folder.filePath(name).toLocal8Bit(); }

    QTemporaryDir folder;
    Environment env;
    std::vector<int> fds;
};

TEST_F(DesktopFactsTest, AWaylandSocketCountsOnlyWhenItAnswers) {
    EXPECT_FALSE(readDesktopFacts({}).wayland) << "no socket";
    fds.push_back(localSocket(path("wayland-test"), false));
    EXPECT_FALSE(readDesktopFacts({}).wayland) << "a socket left behind, nobody listening";
    env.set("WAYLAND_DISPLAY", "wayland-live");
    fds.push_back(localSocket(path("wayland-live"), true));
    EXPECT_TRUE(readDesktopFacts({}).wayland);
    env.set("WAYLAND_DISPLAY", path("wayland-live"));
    EXPECT_TRUE(readDesktopFacts({}).wayland) << "an absolute WAYLAND_DISPLAY";
}

// A server that takes connections and then refuses the client, as an X server does that wants
// an authorization the client lacks (XWayland of a desktop session without XAUTHORITY): the
// program must not take it for an X server it can use, for Qt would abort there.
void refuseClients(int listening, const std::atomic<bool>& stop) {
    while (!stop) {
        pollfd watch{listening, POLLIN, 0};
        if (::poll(&watch, 1, 50) != 1) continue;
        const int client = ::accept(listening, nullptr, nullptr);
        if (client < 0) return;
        char request[12];
        if (::read(client, request, sizeof request) > 0) {
            static const char reason[] = "No protocol specified\0\0\0"; // 21 bytes, padded
            unsigned char reply[8 + 24] = {0, 21, 11, 0, 0, 0, 6, 0};
            std::memcpy(reply + 8, reason, 24);
            (void)::write(client, reply, sizeof reply);
        }
        ::close(client);
    }
}

TEST_F(DesktopFactsTest, AnXServerCountsOnlyWhenItTakesTheClient) {
    for (const char* bad : {"", "nonsense", ":x", "unix:-1"}) {
        env.set("DISPLAY", bad);
        EXPECT_FALSE(readDesktopFacts({}).xReachable) << bad;
    }

    const int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    fds.push_back(tcp);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    ASSERT_EQ(::getsockname(tcp, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const int port = ntohs(address.sin_port);
    ASSERT_GE(port, 6000);
    env.set("DISPLAY", "127.0.0.1:" + QByteArray::number(port - 6000) + ".0");
    EXPECT_FALSE(readDesktopFacts({}).xReachable) << "bound but not listening";
    ASSERT_EQ(::listen(tcp, 4), 0);
    EXPECT_FALSE(readDesktopFacts({}).xReachable) << "listening but never answering";
    std::atomic<bool> stop{false};
    std::thread server(refuseClients, tcp, std::cref(stop));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(readDesktopFacts({}).xReachable) << "answering with a refusal";
    EXPECT_LT(clock.elapsed(), 1500) << "the refusal is taken as such, not waited out";
    stop = true;
    server.join();

    // A real X server takes the client. On a display number of its own, well above those a
    // desktop's servers take: a lower one may be free of lock files and still have its abstract
    // socket held by another server (a compositor's XWayland, which wants an authorization),
    // which the client would then reach instead.
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) GTEST_SKIP() << "no Xvfb to try a real X server";
    QProcess server2;
    QByteArray display;
    for (int attempt = 0; attempt < 10 && display.isEmpty(); ++attempt) {
        const int number = 300 + static_cast<int>((::getpid() + 37 * attempt) % 600);
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        server2.setProgram(xvfb);
        server2.setArguments({QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"),
                              QString::number(pipeEnds[1]), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        server2.setChildProcessModifier([fd = pipeEnds[1]] { ::fcntl(fd, F_SETFD, 0); });
        server2.start();
        ASSERT_TRUE(server2.waitForStarted());
        ::close(pipeEnds[1]);
        // The number once the server is ready; nothing when it could not have the display.
        char said[16] = {};
        const ssize_t got = ::read(pipeEnds[0], said, sizeof said - 1);
        ::close(pipeEnds[0]);
        if (got > 0) {
            display = ":" + QByteArray(said).trimmed();
        } else {
            server2.kill();
            server2.waitForFinished();
        }
    }
    ASSERT_FALSE(display.isEmpty()) << "Xvfb found no free display";
    env.set("DISPLAY", display);
    EXPECT_TRUE(readDesktopFacts({}).xReachable) << display.constData();
    server2.terminate(); // it removes its socket and lock file as it goes
    server2.waitForFinished();
}

TEST_F(DesktopFactsTest, TheOperatorsChoiceComesFromTheCommandLineBeforeTheEnvironment) {
    env.set("QT_QPA_PLATFORM", "wayland");
    DesktopFacts f = readDesktopFacts({QStringLiteral("ombrel")});
    EXPECT_EQ(f.asked, QStringLiteral("wayland"));
    EXPECT_EQ(f.askedThrough, QStringLiteral("QT_QPA_PLATFORM"));
    f = readDesktopFacts(
        {QStringLiteral("ombrel"), QStringLiteral("-platform"), QStringLiteral("xcb")});
    EXPECT_EQ(f.asked, QStringLiteral("xcb"));
    EXPECT_EQ(f.askedThrough, QStringLiteral("-platform"));
    env.set("QT_QPA_PLATFORM", "");
    EXPECT_TRUE(readDesktopFacts({QStringLiteral("ombrel")}).asked.isEmpty())
        << "an empty QT_QPA_PLATFORM is no choice";
}

} // namespace
} // namespace ombrel::core
