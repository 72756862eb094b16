#include "app/windows/MainModule.hpp"

#include "app/windows/MainWindow.hpp"
#include "app/windows/Program.hpp"

namespace ombrel::app {

void Main(Program& p) {
    core::Core& core = p.core;
    // 1.
    core.initialState();
    // 2.
    core.loadSettings();
    // 3.
    core.loadStoredWheel();
    // 4.
    core.buildBmpHeaderTemplate();
    // 5.
    core.calibrateDelays();
    // 6. the main window; its load step runs now even if an earlier step already built it
    p.beforeMainWindow = false;
    const bool built = p.forms.loaded<MainWindow>() != nullptr;
    MainWindow& main = p.forms.get<MainWindow>();
    if (built) main.load();
    main.show();
    // The operator's first line: which camera, real or simulated, and any trouble with the
    // stored settings.
    core.reportStartup();
}

} // namespace ombrel::app
