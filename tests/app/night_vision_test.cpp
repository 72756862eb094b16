// Night vision: nothing white or blue left on the program's windows and menus while it is on,
// and the captions and colours back when it goes off.
#include "app_fixture.hpp"

#include "app/windows/BackgroundWindow.hpp"
#include "app/windows/DarkLibraryWindow.hpp"
#include "app/windows/HistogramWindow.hpp"
#include "app/windows/InfoWindow.hpp"
#include "app/windows/MainWindow.hpp"
#include "app/windows/RunWindow.hpp"
#include "app/windows/SetupRunWindow.hpp"

#include <QImage>
#include <QMenu>
#include <QMenuBar>

namespace ombrel::app::test {
namespace {

using NightVisionTest = AppTest;

// Pixels a dark-adapted eye must not meet: near white, or blue standing out.
int brightOrBluePixels(QWidget& w) {
    // grab() paints the widget into a picture even when it is hidden, which lets the test check
    // dialogs that night vision has closed.
    const QImage picture = w.grab().toImage();
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // All three channels must be high for white, so a pure red of (255, 0, 0) passes.
            const bool white = c.red() > 160 && c.green() > 160 && c.blue() > 160;
            // Blue counts only when it is above 80 and leads both other channels by more than 30:
            // (50, 50, 81) is counted, (50, 50, 80) is not.
            const bool blue = c.blue() > 80 && c.blue() > c.red() + 30 && c.blue() > c.green() + 30;
            if (white || blue) ++count;
        }
    return count;
}

// The same menu action switches night vision on and off, so the order matters: the second trigger
// undoes the first.
TEST_F(NightVisionTest, OnLeavesNothingWhiteOrBlueAndOffBringsTheCaptionsBack) {
    Program& p = start();
    MainWindow& main = p.forms.get<MainWindow>();
    HistogramWindow& histogram = p.forms.get<HistogramWindow>();
    histogram.show();
    DarkLibraryWindow& darkLibrary = p.forms.get<DarkLibraryWindow>();
    darkLibrary.show();
    // There must be offending pixels beforehand, otherwise the zero counts below would prove
    // nothing.
    ASSERT_GT(brightOrBluePixels(p.forms.get<SetupRunWindow>()), 0) << "the designed colours";

    main.action("NightVision")->trigger();
    EXPECT_TRUE(p.state.iface.nightVision);
    EXPECT_FALSE(histogram.isVisible()) << "night vision hides the dialogs";
    EXPECT_FALSE(darkLibrary.isVisible());
    EXPECT_TRUE(p.forms.get<BackgroundWindow>().isVisible());
    EXPECT_EQ(main.windowTitle(), "");
    // The histogram and the dark library are hidden by now but are checked all the same, since
    // their colours must already be right if they are opened during the night.
    QWidget* windows[] = {&main,      &p.forms.get<SetupRunWindow>(), &p.forms.get<RunWindow>(),
                          &histogram, &p.forms.get<InfoWindow>(),     &darkLibrary};
    for (QWidget* w : windows)
        EXPECT_EQ(brightOrBluePixels(*w), 0) << w->objectName().toStdString();
    for (QMenu* menu : main.menuBar->findChildren<QMenu*>()) {
        // A menu that has never been opened may not have its full size yet. Adjusting it first
        // makes the grabbed picture cover all its entries.
        menu->adjustSize();
        EXPECT_EQ(brightOrBluePixels(*menu), 0) << menu->objectName().toStdString();
    }

    main.action("NightVision")->trigger();
    EXPECT_FALSE(p.state.iface.nightVision);
    EXPECT_FALSE(p.forms.get<BackgroundWindow>().isVisible());
    // The main window's caption was emptied above, so finding it here shows that it was restored.
    EXPECT_EQ(main.windowTitle(), "Ombrel - CCD Camera Controller");
    EXPECT_EQ(p.forms.get<SetupRunWindow>().windowTitle(), "Run Setup");
    EXPECT_EQ(p.forms.get<RunWindow>().windowTitle(), "Run");
    EXPECT_EQ(p.forms.get<InfoWindow>().windowTitle(), "Ombrel Stats");
    // The colours must return as well as the captions. This repeats the count taken before night
    // vision was switched on.
    EXPECT_GT(brightOrBluePixels(p.forms.get<SetupRunWindow>()), 0) << "the designed colours again";
}

} // namespace
} // namespace ombrel::app::test
