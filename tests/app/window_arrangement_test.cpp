// Sizing and placing the four windows, the Info window's layout, Panic and Auto Arrange.
#include "app_fixture.hpp"

#include "app/windows/BackgroundWindow.hpp"
#include "app/windows/CameraSetupWindow.hpp"
#include "app/windows/SetupRunWindow.hpp"
#include "app/windows/RunWindow.hpp"
#include "app/windows/MainWindow.hpp"
#include "app/windows/WindowArrangement.hpp"
#include "app/windows/InfoWindow.hpp"

namespace ombrel::app::test {
namespace {

using ArrangementTest = AppTest;

// Positions are whole pixels: a computed place may land up to a pixel (15 twips) away.
constexpr double kPixel = 15;

// Sizes here use two units: columns, rows and margin are pixels, infoHeight is twips at 15 to the
// pixel. The margin is what the main window's height adds to the frame's rows.
struct WindowCase {
    const char* type;
    const char* bin;
    int columns, rows, margin;
    double infoHeight;
};

class MainWindowSizeTest : public AppTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(MainWindowSizeTest, ImageAreaIsTheFrameAndTheInfoWindowIsAsWideAsTheMainWindow) {
    const WindowCase c = GetParam();
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    store("CameraSettings", "CameraType", c.type);
    store("CameraSettings", "Bin2x2", c.bin);
    Program& p = start();
    MainWindow& main = p.forms.get<MainWindow>();
    InfoWindow& info = p.forms.get<InfoWindow>();
    EXPECT_EQ(main.fullFrameImage->size(), QSize(c.columns, c.rows));
    EXPECT_EQ(main.fullFrameImage->pos(), QPoint(0, 8));
    // Never narrower than the menu bar: a small binned frame hides no menu.
    EXPECT_EQ(main.size(), QSize(std::max(c.columns, main.menuBar->sizeHint().width()),
                                 c.rows + c.margin));
    EXPECT_GE(main.width(), main.menuBar->sizeHint().width());
    EXPECT_EQ(p.state.frames.fullFrameWidth, c.columns);
    EXPECT_EQ(p.state.frames.fullFrameHeight, c.rows);
    // Both widths come from whole pixels and must match exactly. The height is compared within a
    // pixel because 770 twips is 51.33 pixels, and the nearest whole pixel gives 765.
    EXPECT_EQ(info.widthTwips(), main.widthTwips());
    EXPECT_NEAR(info.heightTwips(), c.infoHeight, kPixel);
}

// Unbinned frames have a margin of 55 and binned ones 70, so the main window is 512 + 55 = 567
// pixels high in the first case and 256 + 70 = 326 in the second.
INSTANTIATE_TEST_SUITE_P(Cameras, MainWindowSizeTest,
                         ::testing::Values(WindowCase{"1", "0", 512, 512, 55, 770},
                                           WindowCase{"1", "1", 256, 256, 70, 2210},
                                           WindowCase{"2", "0", 660, 500, 55, 770},
                                           WindowCase{"3", "1", 255, 145, 70, 2210}));

TEST_F(ArrangementTest, DefaultPlacementAroundTheMainWindow) {
    // The screen size must be set before start(), which already places the windows.
    screen = QSize(1600, 1200); // 24000 x 18000 twips
    Program& p = start();
    MainWindow& main = p.forms.get<MainWindow>();
    SetupRunWindow& setupRun = p.forms.get<SetupRunWindow>();
    RunWindow& run = p.forms.get<RunWindow>();
    InfoWindow& info = p.forms.get<InfoWindow>();
    // Main and Info windows centred together.
    EXPECT_NEAR(main.leftTwips(), (24000 - main.widthTwips()) / 2.0, kPixel);
    // 9000 is half the screen's height in twips. The main and Info windows are centred as one
    // block, so the main window's top lies half their joint height above the middle.
    EXPECT_NEAR(main.topTwips(), 9000 - (main.heightTwips() + info.heightTwips()) / 2.0, kPixel);
    // The companions are placed from the main window's final position, already rounded to pixels,
    // so these comparisons are exact where the centring above needs a tolerance.
    EXPECT_EQ(setupRun.topTwips(), main.topTwips());
    EXPECT_EQ(setupRun.leftTwips(), main.leftTwips() - setupRun.widthTwips());
    EXPECT_EQ(run.topTwips(), main.topTwips());
    EXPECT_EQ(run.leftTwips(), main.leftTwips() + main.widthTwips());
    EXPECT_EQ(info.topTwips(), main.topTwips() + main.heightTwips());
    EXPECT_EQ(info.leftTwips(), main.leftTwips());
}

TEST_F(ArrangementTest, StoredPositionsAreUsedAndPanicForgetsTheTops) {
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    // The stored places are in twips and multiples of 15: 1500 is 100 pixels and 3000 is 200. They
    // survive the conversion to pixels unchanged, which is why they can be compared exactly.
    store("InterfaceSettings", "mainTop", "1500");
    store("InterfaceSettings", "mainLeft", "3000");
    store("InterfaceSettings", "intTop", "600");
    store("InterfaceSettings", "intLeft", "12000");
    Program& p = start();
    MainWindow& main = p.forms.get<MainWindow>();
    EXPECT_EQ(main.topTwips(), 1500);
    EXPECT_EQ(main.leftTwips(), 3000);
    EXPECT_EQ(p.forms.get<RunWindow>().leftTwips(), 12000);
    // The new arrangement centres the main window although the state still holds the left of 3000,
    // as the last check shows. Only the top is forgotten, and that alone is enough to bring back
    // the default place.
    main.arrangeWindowsAfresh(0);
    EXPECT_NEAR(main.leftTwips(), (24000 - main.widthTwips()) / 2.0, kPixel);
    EXPECT_EQ(p.forms.get<RunWindow>().leftTwips(), main.leftTwips() + main.widthTwips());
    EXPECT_EQ(p.state.layout.mainLeft.text(), "3000");
}

// The top is the switch for the stored place: 0 means that none is stored, and a left of 5000
// beside it is then ignored.
TEST_F(ArrangementTest, ATopOfZeroSelectsTheDefaultWhateverTheLeft) {
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    store("InterfaceSettings", "mainTop", "0");
    store("InterfaceSettings", "mainLeft", "5000");
    Program& p = start();
    MainWindow& main = p.forms.get<MainWindow>();
    EXPECT_NEAR(main.leftTwips(), (24000 - main.widthTwips()) / 2.0, kPixel);
}

TEST_F(ArrangementTest, AutoArrangeOnANarrowScreenStacksTheSetupRunWindowUnderTheRunWindow) {
    // The screen is also 1000 x 15 = 15000 twips high. The Setup Run window is expected to stand
    // on that lower edge, in the same column as the Run window.
    screen = QSize(700, 1000); // 10500 twips wide: main + Run + Setup Run do not fit
    Program& p = start();
    MainWindow& main = p.forms.get<MainWindow>();
    SetupRunWindow& setupRun = p.forms.get<SetupRunWindow>();
    RunWindow& run = p.forms.get<RunWindow>();
    InfoWindow& info = p.forms.get<InfoWindow>();
    autoArrange(p);
    // The target is 1 twip, which is less than a pixel, so the window really lands on a whole
    // pixel near it and the tolerance is needed.
    EXPECT_NEAR(main.leftTwips(), 1, kPixel);
    EXPECT_NEAR(main.topTwips(), 1, kPixel);
    EXPECT_NEAR(run.leftTwips(), 1 + main.widthTwips(), kPixel);
    EXPECT_NEAR(run.topTwips(), 1, kPixel);
    EXPECT_EQ(setupRun.leftTwips(), run.leftTwips());
    EXPECT_NEAR(setupRun.topTwips(), 15000 - setupRun.heightTwips(), kPixel);
    EXPECT_NEAR(info.topTwips(), 1 + main.heightTwips(), kPixel);
    EXPECT_NEAR(info.leftTwips(), 1, kPixel);
    // loaded() is asked and not get(), so that the check tells whether arranging brought up the
    // background. The pointer is tested first because the next line uses it.
    ASSERT_NE(p.forms.loaded<BackgroundWindow>(), nullptr);
    EXPECT_TRUE(p.forms.loaded<BackgroundWindow>()->isVisible());
}

TEST_F(ArrangementTest, AutoArrangeOnAWideScreenIsPanic) {
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    store("InterfaceSettings", "mainTop", "1500");
    store("InterfaceSettings", "mainLeft", "3000");
    Program& p = start();
    autoArrange(p);
    // A remembered top of 0 is the sign of the default arrangement, so the stored 1500 must be
    // gone from the state as well as from the screen.
    EXPECT_EQ(p.state.layout.mainTop.text(), "0");
    MainWindow& main = p.forms.get<MainWindow>();
    EXPECT_NEAR(main.leftTwips(), (24000 - main.widthTwips()) / 2.0, kPixel);
    EXPECT_EQ(p.forms.loaded<BackgroundWindow>(), nullptr);
}

// A new model in Camera Setup: the windows stand around the new frame, wherever they stood.
TEST_F(ArrangementTest, ChangingTheCameraRearrangesAroundTheNewFrame) {
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    store("InterfaceSettings", "mainTop", "1500");
    store("InterfaceSettings", "mainLeft", "3000");
    store("InterfaceSettings", "intTop", "1500");
    // The Run window starts at 10725, which is 3000 + 515 x 15, just right of a main window 512
    // pixels wide. A frame of 660 columns would reach 3000 + 9900 = 12900 and cover it if the
    // windows stayed where they were.
    store("InterfaceSettings", "intLeft", "10725");
    store("InterfaceSettings", "statTop", "10000");
    store("InterfaceSettings", "statLeft", "3000");
    Program& p = start();
    MainWindow& main = p.forms.get<MainWindow>();
    RunWindow& run = p.forms.get<RunWindow>();
    InfoWindow& info = p.forms.get<InfoWindow>();
    // The models are chosen one after the other in the same program, so the second change starts
    // from the arrangement left by the first and not from the stored places.
    for (QRadioButton* model : {p.forms.get<CameraSetupWindow>().hx516Option,
                                p.forms.get<CameraSetupWindow>().mx516Option}) {
        operate(model, true);
        EXPECT_EQ(main.fullFrameImage->size(),
                  QSize(p.state.frames.fullFrameWidth, p.state.frames.fullFrameHeight));
        // The Run window clear of the main window, the Info window right under it.
        EXPECT_GE(run.leftTwips(), main.leftTwips() + main.widthTwips())
            << model->text().toStdString();
        EXPECT_EQ(info.topTwips(), main.topTwips() + main.heightTwips())
            << model->text().toStdString();
        EXPECT_EQ(info.widthTwips(), main.widthTwips());
    }
    EXPECT_EQ(p.state.layout.mainTop.text(), "0");
}

// No event loop runs between the change of state and the checks, so the companions have to be
// hidden and shown within the change itself, not later from a timer or a queued call.
TEST_F(ArrangementTest, MinimisingHidesTheCompanionsAndRestoringShowsThemAgain) {
    Program& p = start();
    MainWindow& main = p.forms.get<MainWindow>();
    main.setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(p.forms.get<InfoWindow>().isVisible());
    EXPECT_FALSE(p.forms.get<RunWindow>().isVisible());
    EXPECT_FALSE(p.forms.get<SetupRunWindow>().isVisible());
    main.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(p.forms.get<InfoWindow>().isVisible());
    EXPECT_TRUE(p.forms.get<RunWindow>().isVisible());
    EXPECT_TRUE(p.forms.get<SetupRunWindow>().isVisible());
}

} // namespace
} // namespace ombrel::app::test
