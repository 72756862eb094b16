// ombrel: the camera-control program. No command line and no configuration file: everything
// comes from the Settings store.
#include "app/windows/MainModule.hpp"
#include "app/windows/Program.hpp"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ombrel"));
    QApplication::setOrganizationName(QStringLiteral("Ombrel"));
    // The desktop entry's id: under Wayland the compositor finds the window's icon through it.
    QGuiApplication::setDesktopFileName(QStringLiteral(OMBREL_DESKTOP_ID));
    // The program ends when its main window is unloaded, not when the last window hides.
    QApplication::setQuitOnLastWindowClosed(false);

    ombrel::app::ProgramOptions options;
    options.logFolder = ombrel::core::NightLog::defaultFolder();
    ombrel::app::Program program(options);
    program.core.nightLog.sayCrashes();
    program.mainWindowUnloaded = [] { QCoreApplication::quit(); };
    ombrel::app::Main(program);
    return QApplication::exec();
}
