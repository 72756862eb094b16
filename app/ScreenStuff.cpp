/*
 * Sizes the main window to the camera's frame and places the other windows around it. Window
 * positions and sizes are in twips, while the image control and the screen are measured in pixels,
 * so kTwipsPerPixel joins the two. Each place function uses a stored position if its top is not 0
 * and otherwise works one out from the main window and the screen. That is why arrangeWindows must
 * size and place the main window first. autoArrange ignores the stored positions on a narrow
 * screen.
 */
#include "app/ScreenStuff.hpp"

#include "app/BG.hpp"
#include "app/FocusMode.hpp"
#include "app/FullFrame.hpp"
#include "app/MainMenu.hpp"
#include "app/Program.hpp"
#include "app/Stats.hpp"

#include <cmath>

namespace ombrel::app {

namespace {

struct Screen {
    double width;  // twips
    double height; // twips
};

Screen screenOf(const Program& p) {
    const QSize px = p.screenPixels();
    return {px.width() * kTwipsPerPixel, px.height() * kTwipsPerPixel};
}

// The check box itself is the source here; ProgramState holds no copy of it.
bool binned(Program& p) {
    return p.forms.get<FocusMode>().Bin2x2->isChecked();
}

} // namespace

// For an unknown type the outputs are left untouched, so the caller must look at the result before
// using them. Binning halves both sides: type 2 gives 660 by 500, or 330 by 250 when binned.
bool frameSize(int cameraType, bool binned, int& columns, int& rows) {
    switch (cameraType) {
    case 1:
        columns = 512, rows = 512;
        break;
    case 2:
        columns = 660, rows = 500;
        break;
    case 3:
        columns = 510, rows = 290;
        break;
    default:
        return false;
    }
    if (binned) {
        columns /= 2;
        rows /= 2;
    }
    return true;
}

// The order matters: the last three steps read the main window's place and size, which the first
// two set.
void arrangeWindows(Program& p) {
    sizeMainWindow(p);
    placeMainWindow(p);
    placeSetupWindow(p);
    placeRunWindow(p);
    placeInfoWindow(p);
    p.displayMessage(0, QStringLiteral("Click and drag here to move the Info Window"));
}

void sizeMainWindow(Program& p) {
    MainMenu& main = p.forms.get<MainMenu>();
    const bool bin = binned(p);
    int columns = 0, rows = 0;
    // With an unknown camera type the image keeps its present size.
    if (frameSize(p.state.CameraType, bin, columns, rows)) main.Image1->resize(columns, rows);
    // Read back from the control and not from columns and rows, which are 0 for an unknown type.
    p.state.xMax = static_cast<int16_t>(main.Image1->width());
    p.state.yMax = static_cast<int16_t>(main.Image1->height());
    main.setWidth(main.Image1->width() * kTwipsPerPixel);
    // The window is taller than its image by 55 pixels, or 70 when binned: a 512-row frame gives
    // 567 pixels, a binned one 256 + 70 = 326.
    main.setHeight((main.Image1->height() + (bin ? 70 : 55)) * kTwipsPerPixel);
}

void placeMainWindow(Program& p) {
    const ProgramState& s = p.state;
    MainMenu& main = p.forms.get<MainMenu>();
    const Screen screen = screenOf(p);
    // A top of 0 stands for no stored position, and the stored left is then ignored too.
    if (leadingNumber(s.mainTop) == 0) {
        const double infoHeight = p.forms.get<Stats>().Height();
        main.setLeft((screen.width - main.Width()) / 2);
        // Centres the main and Info windows as one block. With a screen 12000 high, a main window
        // of 8000 and an Info window of 1000, the top is 6000 - 4500 = 1500, which leaves 1500
        // free below. If the two do not fit, the main window goes to the top edge.
        if (screen.height > main.Height() + infoHeight)
            main.setTop(screen.height / 2 - (main.Height() + infoHeight) / 2);
        else
            main.setTop(1);
    } else {
        main.setTop(leadingNumber(s.mainTop));
        main.setLeft(leadingNumber(s.mainLeft));
    }
    p.forms.get<FullFrame>().centerFocus_Click();
}

void placeSetupWindow(Program& p) {
    const ProgramState& s = p.state;
    MainMenu& main = p.forms.get<MainMenu>();
    FocusMode& window = p.forms.get<FocusMode>();
    const Screen screen = screenOf(p);
    window.show();
    FullFrame& run = p.forms.get<FullFrame>();
    // Copies Image2's position as it stands now, so the main window has to be sized and placed
    // before this.
    run.FocusXPos->setText(QString::number(main.Image2->x()));
    run.FocusYPos->setText(QString::number(main.Image2->y()));
    if (leadingNumber(s.focTop) == 0) {
        if (screen.height > main.Top() + window.Height())
            window.setTop(main.Top());
        else
            window.setTop(screen.height / 2 - window.Height() / 2);
        // Goes to the left of the main window. If that would start at or beyond the screen's left
        // edge, it starts at 1 and may overlap: a main left of 3000 and a width of 4000 give
        // -1000, so 1 is used.
        const double left = main.Left() - window.Width();
        window.setLeft(left > 0 ? left : 1);
    } else {
        window.setTop(leadingNumber(s.focTop));
        window.setLeft(leadingNumber(s.focLeft));
    }
}

void placeRunWindow(Program& p) {
    const ProgramState& s = p.state;
    MainMenu& main = p.forms.get<MainMenu>();
    FullFrame& window = p.forms.get<FullFrame>();
    const Screen screen = screenOf(p);
    window.show();
    if (leadingNumber(s.intTop) == 0) {
        if (screen.height > main.Top() + window.Height())
            window.setTop(main.Top());
        else
            window.setTop(screen.height / 2 - window.Height() / 2);
        // Goes to the right of the main window if there is room; otherwise it lies against the
        // screen's right edge and covers part of the main window.
        if (screen.width > main.Left() + main.Width() + window.Width())
            window.setLeft(main.Left() + main.Width());
        else
            window.setLeft(screen.width - window.Width());
    } else {
        window.setTop(leadingNumber(s.intTop));
        window.setLeft(leadingNumber(s.intLeft));
    }
}

void placeInfoWindow(Program& p) {
    const ProgramState& s = p.state;
    MainMenu& main = p.forms.get<MainMenu>();
    Stats& info = p.forms.get<Stats>();
    const Screen screen = screenOf(p);
    // The layout sets the window's height, which the placing below reads, so it must come first.
    layoutInfoWindow(p);
    info.show();
    if (leadingNumber(s.statTop) == 0) {
        info.setWidth(main.Width());
        // Sits directly below the main window, or on the bottom edge of the screen when there is
        // no room for it there.
        if (screen.height > main.Top() + main.Height() + info.Height())
            info.setTop(main.Top() + main.Height());
        else
            info.setTop(screen.height - info.Height());
        info.setLeft(main.Left());
    } else {
        info.setTop(leadingNumber(s.statTop));
        info.setLeft(leadingNumber(s.statLeft));
    }
    info.setBlackBackground();
}

void layoutInfoWindow(Program& p) {
    Stats& info = p.forms.get<Stats>();
    const double width = p.forms.get<MainMenu>().Width();
    info.applyLayout(computeInfoLayout(width, binned(p)));
}

void autoArrange(Program& p) {
    MainMenu& main = p.forms.get<MainMenu>();
    FullFrame& run = p.forms.get<FullFrame>();
    FocusMode& setupRun = p.forms.get<FocusMode>();
    Stats& info = p.forms.get<Stats>();
    const Screen screen = screenOf(p);
    // 1. the default arrangement fits
    if (screen.width > std::round(main.Width() + run.Width() + setupRun.Width())) {
        main.Panic_Click(0);
        return;
    }
    // 2. a narrow screen: the Setup Run window goes under the Run window
    main.setLeft(1);
    main.setTop(1);
    run.setLeft(main.Left() + main.Width());
    run.setTop(1);
    setupRun.setLeft(run.Left());
    // Measured up from the bottom of the screen, so on a low screen it can overlap the Run window
    // above it.
    setupRun.setTop(screen.height - setupRun.Height());
    info.setTop(main.Top() + main.Height());
    info.setLeft(1);
    // 3.
    p.forms.get<BG>().showMaximized();
    // Each raise puts a window above those before it, so the Info window ends on top.
    for (QWidget* w : std::initializer_list<QWidget*>{&main, &run, &setupRun, &info}) {
        w->show();
        w->raise();
    }
}

} // namespace ombrel::app
