// Sizing and placing the four windows, the Info window's layout, Panic and Auto Arrange.
#include "app_fixture.hpp"

#include "app/BG.hpp"
#include "app/FocusMode.hpp"
#include "app/FullFrame.hpp"
#include "app/MainMenu.hpp"
#include "app/ScreenStuff.hpp"
#include "app/Stats.hpp"

namespace ombrel::app::test {
namespace {

using ArrangementTest = AppTest;

TEST(InfoLayoutTest, WideWindowFillsRowsGroupByGroup) {
    const InfoLayout l = computeInfoLayout(7680, false);
    // Groups A to D on the first row, ending at 6470.
    EXPECT_EQ(l.fields[10], QRectF(0, 50, 615, 240));
    EXPECT_EQ(l.fields[0].left(), 1315);
    EXPECT_EQ(l.fields[12].left(), 2630);
    EXPECT_EQ(l.fields[17].right(), 6470);
    EXPECT_EQ(l.fields[17].top(), 50);
    // E starts the second row; F and G follow on it.
    EXPECT_EQ(l.fields[6], QRectF(0, 290, 615, 240));
    EXPECT_EQ(l.fields[8].topLeft(), QPointF(1315, 290));
    EXPECT_EQ(l.fields[18].topLeft(), QPointF(2630, 290));
    EXPECT_EQ(l.fields[5], QRectF(4560, 290, 1560, 285));
    // The Message line is the third row, as wide as the window.
    EXPECT_EQ(l.Messages, QRectF(0, 530, 7680, 240));
    EXPECT_EQ(l.height, 770);
    EXPECT_EQ(l.picInProg, QRectF(0, 0, 7680, 50));
}

TEST(InfoLayoutTest, BinnedWindowPutsEveryGroupOnItsOwnRow) {
    const InfoLayout l = computeInfoLayout(3840, true);
    // A in the first row, G in the eighth.
    const int firstOfGroup[] = {10, 0, 12, 14, 6, 8, 18};
    const int row[] = {0, 1, 2, 3, 4, 5, 7};
    for (int g = 0; g < 7; ++g) {
        EXPECT_EQ(l.fields[firstOfGroup[g]].left(), 0) << g;
        EXPECT_EQ(l.fields[firstOfGroup[g]].top(), 50 + 240 * row[g]) << g;
    }
    EXPECT_EQ(l.fields[5].left(), 615 + 700 + 615);
    EXPECT_EQ(l.Messages.top(), 50 + 8 * 240);
    EXPECT_EQ(l.height, 2210);
}

TEST(InfoLayoutTest, AGroupThatWouldReachTheEdgeStartsANewRow) {
    // 6470 is where D ends: a window exactly that wide moves D down, one wider keeps it.
    EXPECT_EQ(computeInfoLayout(6470, false).fields[14].top(), 290);
    EXPECT_EQ(computeInfoLayout(6471, false).fields[14].top(), 50);
}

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
    MainMenu& main = p.forms.get<MainMenu>();
    Stats& info = p.forms.get<Stats>();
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
    MainMenu& main = p.forms.get<MainMenu>();
    FocusMode& setupRun = p.forms.get<FocusMode>();
    FullFrame& run = p.forms.get<FullFrame>();
    Stats& info = p.forms.get<Stats>();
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
    MainMenu& main = p.forms.get<MainMenu>();
    EXPECT_EQ(main.Top(), 1500);
    EXPECT_EQ(main.Left(), 3000);
    EXPECT_EQ(p.forms.get<FullFrame>().Left(), 12000);
    main.Panic_Click(0);
    EXPECT_EQ(main.Left(), (24000 - 7680) / 2.0);
    EXPECT_EQ(p.forms.get<FullFrame>().Left(), main.Left() + 7680);
    EXPECT_EQ(p.state.mainLeft, "3000");
}

TEST_F(ArrangementTest, ATopOfZeroSelectsTheDefaultWhateverTheLeft) {
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    store("InterfaceSettings", "mainTop", "0");
    store("InterfaceSettings", "mainLeft", "5000");
    Program& p = start();
    EXPECT_EQ(p.forms.get<MainMenu>().Left(), (24000 - 7680) / 2.0);
}

TEST_F(ArrangementTest, AutoArrangeOnANarrowScreenStacksTheSetupRunWindowUnderTheRunWindow) {
    screen = QSize(700, 1000); // 10500 twips wide: main + Run + Setup Run do not fit
    Program& p = start();
    MainMenu& main = p.forms.get<MainMenu>();
    FocusMode& setupRun = p.forms.get<FocusMode>();
    FullFrame& run = p.forms.get<FullFrame>();
    Stats& info = p.forms.get<Stats>();
    autoArrange(p);
    EXPECT_EQ(main.Left(), 1);
    EXPECT_EQ(main.Top(), 1);
    EXPECT_EQ(run.Left(), 1 + 7680);
    EXPECT_EQ(run.Top(), 1);
    EXPECT_EQ(setupRun.Left(), run.Left());
    EXPECT_EQ(setupRun.Top(), 15000 - 7605);
    EXPECT_EQ(info.Top(), 1 + 8505);
    EXPECT_EQ(info.Left(), 1);
    ASSERT_NE(p.forms.loaded<BG>(), nullptr);
    EXPECT_TRUE(p.forms.loaded<BG>()->isVisible());
}

TEST_F(ArrangementTest, AutoArrangeOnAWideScreenIsPanic) {
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    store("InterfaceSettings", "mainTop", "1500");
    store("InterfaceSettings", "mainLeft", "3000");
    Program& p = start();
    autoArrange(p);
    EXPECT_EQ(p.state.mainTop, "0");
    EXPECT_EQ(p.forms.get<MainMenu>().Left(), (24000 - 7680) / 2.0);
    EXPECT_EQ(p.forms.loaded<BG>(), nullptr);
}

TEST_F(ArrangementTest, MinimisingHidesTheCompanionsAndRestoringShowsThemAgain) {
    Program& p = start();
    MainMenu& main = p.forms.get<MainMenu>();
    main.setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(p.forms.get<Stats>().isVisible());
    EXPECT_FALSE(p.forms.get<FullFrame>().isVisible());
    EXPECT_FALSE(p.forms.get<FocusMode>().isVisible());
    main.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(p.forms.get<Stats>().isVisible());
    EXPECT_TRUE(p.forms.get<FullFrame>().isVisible());
    EXPECT_TRUE(p.forms.get<FocusMode>().isVisible());
}

} // namespace
} // namespace ombrel::app::test
