// ombrel: the camera-control program. No command line and no configuration file: everything
// comes from the Settings store.
#include "app/windows/MainModule.hpp"
#include "app/windows/Program.hpp"

#include "app/core/layout/DesktopPlatform.hpp"

#include <QApplication>

int main(int argc, char** argv) {
    // The platform first: on a Wayland desktop with XWayland the program goes through X11, where
    // it can place its windows.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const ombrel::core::PlatformChoice platform =
        ombrel::core::choosePlatform(ombrel::core::readDesktopFacts(arguments));
    ombrel::core::applyPlatformChoice(platform);
    QApplication application(argc, argv);
    // Programs started from this one choose their own platform.
    if (!platform.platform.isEmpty()) qunsetenv("QT_QPA_PLATFORM");
    QApplication::setApplicationName(QStringLiteral("Ombrel"));
    QApplication::setOrganizationName(QStringLiteral("Ombrel"));
    // The desktop entry's id: under Wayland the compositor finds the window's icon through it.
    QGuiApplication::setDesktopFileName(QStringLiteral(OMBREL_DESKTOP_ID));
    // The program ends when its main window is unloaded, not when the last window hides.
    QApplication::setQuitOnLastWindowClosed(false);

    ombrel::app::ProgramOptions options;
    options.logFolder = ombrel::core::NightLog::defaultFolder();
    options.platform = platform;
    ombrel::app::Program program(options);
    program.core.nightLog.sayCrashes();
    program.mainWindowUnloaded = [] { QCoreApplication::quit(); };
    ombrel::app::Main(program);
    return QApplication::exec();
}
