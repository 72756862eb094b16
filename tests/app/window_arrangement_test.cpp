// Sizing and placing the four windows, the Info window's layout, Panic and Auto Arrange.
#include "app_fixture.hpp"

#include "app/windows/BackgroundWindow.hpp"
#include "app/windows/SetupRunWindow.hpp"
#include "app/windows/RunWindow.hpp"
#include "app/windows/MainWindow.hpp"
#include "app/windows/WindowArrangement.hpp"
#include "app/windows/InfoWindow.hpp"

namespace ombrel::app::test {
namespace {

using ArrangementTest = AppTest;

struct WindowCase {
    const char* type;
    const char* bin;
    double mainWidth, mainHeight, infoHeight;
};

class MainWindowSizeTest : public AppTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(MainWindowSizeTest, MainWindowFitsTheFrameAndTheInfoWindowItsFields) {
    const WindowCase c = GetParam();
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    store("CameraSettings", "CameraType", c.type);
    store("CameraSettings", "Bin2x2", c.bin);
    Program& p = start();
    MainWindow& main = p.forms.get<MainWindow>();
    InfoWindow& info = p.forms.get<InfoWindow>();
    EXPECT_EQ(main.Width(), c.mainWidth);
    EXPECT_EQ(main.Height(), c.mainHeight);
    EXPECT_EQ(main.frameGeometry().size(), QSize(int(c.mainWidth / 15), int(c.mainHeight / 15)));
    EXPECT_EQ(info.Width(), c.mainWidth);
    EXPECT_EQ(info.Height(), c.infoHeight);
    EXPECT_EQ(main.Image1->pos(), QPoint(0, 8));
}

INSTANTIATE_TEST_SUITE_P(Cameras, MainWindowSizeTest,
                         ::testing::Values(WindowCase{"1", "0", 512 * 15, 567 * 15, 770},
                                           WindowCase{"1", "1", 256 * 15, 326 * 15, 2210},
                                           WindowCase{"2", "0", 660 * 15, 555 * 15, 770},
                                           WindowCase{"3", "1", 255 * 15, 215 * 15, 2210}));

TEST_F(ArrangementTest, DefaultPlacementAroundTheMainWindow) {
    screen = QSize(1600, 1200); // 24000 x 18000 twips
    Program& p = start();
    MainWindow& main = p.forms.get<MainWindow>();
    SetupRunWindow& setupRun = p.forms.get<SetupRunWindow>();
    RunWindow& run = p.forms.get<RunWindow>();
    InfoWindow& info = p.forms.get<InfoWindow>();
    // Main and Info windows centred together.
    EXPECT_EQ(main.Left(), (24000 - 7680) / 2.0);
    EXPECT_EQ(main.Top(), 9000 - (8505 + 770) / 2.0);
    EXPECT_EQ(setupRun.Width(), 1950);
    EXPECT_EQ(setupRun.Height(), 7605);
    EXPECT_EQ(setupRun.Top(), main.Top());
    EXPECT_EQ(setupRun.Left(), main.Left() - 1950);
    EXPECT_EQ(run.Top(), main.Top());
    EXPECT_EQ(run.Left(), main.Left() + 7680);
    EXPECT_EQ(info.Top(), main.Top() + 8505);
    EXPECT_EQ(info.Left(), main.Left());
}

TEST_F(ArrangementTest, StoredPositionsAreUsedAndPanicForgetsTheTops) {
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    store("InterfaceSettings", "mainTop", "1500");
    store("InterfaceSettings", "mainLeft", "3000");
    store("InterfaceSettings", "intTop", "600");
    store("InterfaceSettings", "intLeft", "12000");
    Program& p = start();
    MainWindow& main = p.forms.get<MainWindow>();
    EXPECT_EQ(main.Top(), 1500);
    EXPECT_EQ(main.Left(), 3000);
    EXPECT_EQ(p.forms.get<RunWindow>().Left(), 12000);
    main.Panic_Click(0);
    EXPECT_EQ(main.Left(), (24000 - 7680) / 2.0);
    EXPECT_EQ(p.forms.get<RunWindow>().Left(), main.Left() + 7680);
    EXPECT_EQ(p.state.mainLeft, "3000");
}

TEST_F(ArrangementTest, ATopOfZeroSelectsTheDefaultWhateverTheLeft) {
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    store("InterfaceSettings", "mainTop", "0");
    store("InterfaceSettings", "mainLeft", "5000");
    Program& p = start();
    EXPECT_EQ(p.forms.get<MainWindow>().Left(), (24000 - 7680) / 2.0);
}

TEST_F(ArrangementTest, AutoArrangeOnANarrowScreenStacksTheSetupRunWindowUnderTheRunWindow) {
    screen = QSize(700, 1000); // 10500 twips wide: main + Run + Setup Run do not fit
    Program& p = start();
    MainWindow& main = p.forms.get<MainWindow>();
    SetupRunWindow& setupRun = p.forms.get<SetupRunWindow>();
    RunWindow& run = p.forms.get<RunWindow>();
    InfoWindow& info = p.forms.get<InfoWindow>();
    autoArrange(p);
    EXPECT_EQ(main.Left(), 1);
    EXPECT_EQ(main.Top(), 1);
    EXPECT_EQ(run.Left(), 1 + 7680);
    EXPECT_EQ(run.Top(), 1);
    EXPECT_EQ(setupRun.Left(), run.Left());
    EXPECT_EQ(setupRun.Top(), 15000 - 7605);
    EXPECT_EQ(info.Top(), 1 + 8505);
    EXPECT_EQ(info.Left(), 1);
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
    EXPECT_EQ(p.state.mainTop, "0");
    EXPECT_EQ(p.forms.get<MainWindow>().Left(), (24000 - 7680) / 2.0);
    EXPECT_EQ(p.forms.loaded<BackgroundWindow>(), nullptr);
}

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
