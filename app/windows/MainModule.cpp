#include "app/windows/MainModule.hpp"

#include "app/windows/MainWindow.hpp"
#include "app/windows/Program.hpp"

namespace ombrel::app {

void Main(Program& p) {
    core::Core& core = p.core;
    // Start-up, in this order: the program's own starting values first, so that what the settings
    // hold replaces them.
    core.initialState();
    // The stored settings; on a first run the defaults are written, with the marker that says the
    // store has been set up.
    core.loadSettings();
    // The wheel boxes of the Filter Transport window follow the stored wheel type.
    core.filterTransport.loadStored();
    // The bitmap header that every frame shown on screen is drawn with.
    core.buildBmpHeaderTemplate();
    // The busy-wait delays the camera and the wheel need, measured on this machine's clock.
    core.camera.calibrateDelays();
    // The main window; its load step runs now even if an earlier step already built it.
    p.beforeMainWindow = false;
    const bool built = p.forms.loaded<MainWindow>() != nullptr;
    MainWindow& main = p.forms.get<MainWindow>();
    if (built) main.load();
    main.show();
    // The operator's first line: which camera, real or simulated, any trouble with the stored
    // settings, and on a native Wayland desktop that the desktop places the windows.
    core.reportStartup(p.platform.desktopPlacesWindows ? core::desktopPlacesWindowsNote()
                                                       : QString());
    // A run that did not end: how far it got and that Resume Run continues it, or why not.
    core.runSequencer.lookForInterruptedRun();
}

} // namespace ombrel::app
