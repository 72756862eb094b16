/*
 * Sizes the main window and places it together with the Setup Run, Run and Info windows. The
 * positions are computed by functions of the core, in twips, from the screen, the window sizes and
 * the stored places; the code here gathers those inputs and moves the windows. The main window
 * comes first, because the others are placed against its rectangle and the Info window's layout
 * follows its width. autoArrange() works differently: it takes the places from one joint
 * calculation and falls back to arrangeAfresh() when there is none.
 */
#include "app/windows/WindowArrangement.hpp"

#include <algorithm>

#include "app/windows/BackgroundWindow.hpp"
#include "app/windows/InfoWindow.hpp"
#include "app/windows/MainWindow.hpp"
#include "app/windows/Program.hpp"
#include "app/windows/RunWindow.hpp"
#include "app/windows/SetupRunWindow.hpp"

namespace ombrel::app {

namespace {

QSizeF screenTwips(const Program& p) {
    const QSize px = p.screenPixels();
    return QSizeF(px.width() * kTwipsPerPixel, px.height() * kTwipsPerPixel);
}

QSizeF outer(const Form& window) {
    return QSizeF(window.widthTwips(), window.heightTwips());
}

QRectF outerRect(const Form& window) {
    return QRectF(window.leftTwips(), window.topTwips(), window.widthTwips(), window.heightTwips());
}

// Takes top before left, the reverse of the order in QRectF. Both are plain numbers, so a swapped
// pair would compile unnoticed.
core::StoredPlace stored(const core::NumericText& top, const core::NumericText& left) {
    return {top.number(), left.number()};
}

bool binned(const Program& p) {
    return p.state.camera.bin2x2;
}

} // namespace

// Runs every step whatever is stored, unlike placeDefaults(). Sizing has to precede placing, since
// placeMainWindow() reads the main window's width and height.
void arrangeWindows(Program& p) {
    sizeMainWindow(p);
    placeMainWindow(p);
    placeSetupWindow(p);
    placeRunWindow(p);
    placeInfoWindow(p);
    p.displayMessage(0, QStringLiteral("Click and drag here to move the Info Window"));
}

// A stored top of 0 counts as no stored place, and the left is not looked at: top 0 with left 3000
// is placed again, top 300 with left 0 is left alone.
void placeDefaults(Program& p) {
    const core::ProgramState& s = p.state;
    if (s.layout.mainTop.number() == 0) placeMainWindow(p);
    if (s.layout.setupRunTop.number() == 0) placeSetupWindow(p);
    if (s.layout.runWindowTop.number() == 0) placeRunWindow(p);
    if (s.layout.infoTop.number() == 0) placeInfoWindow(p);
}

void sizeMainWindow(Program& p) {
    MainWindow& main = p.forms.get<MainWindow>();
    const bool bin = binned(p);
    // Without a camera model the image keeps its present size, and the steps below still run with
    // that size.
    if (const auto model = p.state.camera.model) {
        const core::FrameSize frame = core::frameSize(*model, bin);
        main.fullFrameImage->resize(frame.columns, frame.rows);
    }
    p.core.frameDisplay.shownFullFrameSize(main.fullFrameImage->width(),
                                           main.fullFrameImage->height());
    // The image area is exactly the frame; the window is never narrower than its menu bar,
    // so that no menu hides on a small binned frame. The window manager's frame comes on top.
    QSize client = core::mainWindowPixels(
        core::FrameSize{main.fullFrameImage->width(), main.fullFrameImage->height()}, bin);
    // Only the width is raised: a client 320 wide under a menu bar that wants 400 becomes 400,
    // with its height unchanged.
    client.setWidth(std::max(client.width(), main.menuBar->sizeHint().width()));
    main.setFixedSize(client);
}

void placeMainWindow(Program& p) {
    const core::ProgramState& s = p.state;
    MainWindow& main = p.forms.get<MainWindow>();
    // The Info window's height for the main window's width, before it is laid out.
    const double infoHeight = core::computeInfoLayout(main.widthTwips(), binned(p)).height;
    main.moveTo(core::placeMain(screenTwips(p), outer(main), infoHeight,
                                stored(s.layout.mainTop, s.layout.mainLeft)));
    p.core.focusFrame.centre();
}

void placeSetupWindow(Program& p) {
    const core::ProgramState& s = p.state;
    MainWindow& main = p.forms.get<MainWindow>();
    SetupRunWindow& window = p.forms.get<SetupRunWindow>();
    // The window is shown before its size is read for placeSetup(), and placeRunWindow() and
    // placeInfoWindow() keep the same order.
    window.show();
    p.core.focusFrame.shownAt(main.focusFrameImage->x(), main.focusFrameImage->y());
    window.moveTo(core::placeSetup(screenTwips(p), outerRect(main), outer(window),
                                   stored(s.layout.setupRunTop, s.layout.setupRunLeft)));
    p.core.changed();
}

void placeRunWindow(Program& p) {
    const core::ProgramState& s = p.state;
    MainWindow& main = p.forms.get<MainWindow>();
    RunWindow& window = p.forms.get<RunWindow>();
    window.show();
    window.moveTo(core::placeRun(screenTwips(p), outerRect(main), outer(window),
                                 stored(s.layout.runWindowTop, s.layout.runWindowLeft)));
}

void placeInfoWindow(Program& p) {
    const core::ProgramState& s = p.state;
    MainWindow& main = p.forms.get<MainWindow>();
    InfoWindow& info = p.forms.get<InfoWindow>();
    // The layout is applied first because placeInfo() is given the window's height, which would
    // otherwise be that of the previous layout.
    layoutInfoWindow(p);
    info.show();
    info.moveTo(core::placeInfo(screenTwips(p), outerRect(main), info.heightTwips(),
                                stored(s.layout.infoTop, s.layout.infoLeft)));
    info.setBlackBackground();
}

// Uses the same calculation as placeMainWindow(), so the height reserved there matches as long as
// the main window's width and the binning have not changed in between.
void layoutInfoWindow(Program& p) {
    InfoWindow& info = p.forms.get<InfoWindow>();
    info.applyLayout(core::computeInfoLayout(p.forms.get<MainWindow>().widthTwips(), binned(p)));
}

void autoArrange(Program& p) {
    MainWindow& main = p.forms.get<MainWindow>();
    RunWindow& run = p.forms.get<RunWindow>();
    SetupRunWindow& setupRun = p.forms.get<SetupRunWindow>();
    InfoWindow& info = p.forms.get<InfoWindow>();
    // The result is empty when there is no arrangement to apply. The function then returns early,
    // without showing the background window.
    const auto places =
        core::autoArrangement(screenTwips(p), outer(main), outer(run), outer(setupRun));
    // When the default arrangement fits, the windows go back to it.
    if (!places) {
        p.core.windowLayout.arrangeAfresh();
        return;
    }
    // On a narrow screen the Setup Run window goes under the Run window.
    main.moveTo(places->main);
    run.moveTo(places->run);
    setupRun.moveTo(places->setupRun);
    info.moveTo(places->info);
    // The black background window fills the screen, and the four windows are shown on top of it.
    p.forms.get<BackgroundWindow>().showMaximized();
    // The list's type is spelled out because the four pointers have different types, from which
    // the compiler could not deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{&main, &run, &setupRun, &info})
        showOnTop(*w);
}

} // namespace ombrel::app
