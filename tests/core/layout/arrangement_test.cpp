// The arrangement arithmetic: the main window per model and binning, the places of the other
// three windows, Auto Arrange, and the Info window's fields.
#include "app/core/layout/Arrangement.hpp"

#include <gtest/gtest.h>

namespace ombrel::core {
namespace {

struct FrameCase {
    CameraModel model;
    bool binned;
    int columns, rows;
};

class MainWindowSizeTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(MainWindowSizeTest, ImageAreaIsExactlyTheFrameAndTheWindowAddsItsMargin) {
    const FrameCase c = GetParam();
    const FrameSize frame = frameSize(c.model, c.binned);
    EXPECT_EQ(frame, (FrameSize{c.columns, c.rows}));
    const QSize window = mainWindowPixels(frame, c.binned);
    EXPECT_EQ(window.width(), c.columns);
    EXPECT_EQ(window.height(), c.rows + (c.binned ? 70 : 55));
}

INSTANTIATE_TEST_SUITE_P(Models, MainWindowSizeTest,
                         ::testing::Values(FrameCase{CameraModel::Sxl8, false, 512, 512},
                                           FrameCase{CameraModel::Sxl8, true, 256, 256},
                                           FrameCase{CameraModel::Hx516, false, 660, 500},
                                           FrameCase{CameraModel::Hx516, true, 330, 250},
                                           FrameCase{CameraModel::Mx516, false, 510, 290},
                                           FrameCase{CameraModel::Mx516, true, 255, 145}));

TEST(CameraModelTest, StoredNumbersAndPortsMapBothWays) {
    EXPECT_EQ(cameraModelFrom(2), CameraModel::Hx516);
    EXPECT_FALSE(cameraModelFrom(0).has_value());
    EXPECT_FALSE(cameraModelFrom(99).has_value());
    EXPECT_EQ(cameraPortFrom(632), CameraPort::Lpt278);
    EXPECT_FALSE(cameraPortFrom(0).has_value());
    EXPECT_EQ(portCaption(CameraPort::Lpt3BC), "3BC");
    // "Fast PPI" means nothing to the SXL8.
    EXPECT_EQ(interfaceOf(CameraModel::Sxl8, true), CameraInterface::Normal);
    EXPECT_EQ(interfaceOf(CameraModel::Mx516, true), CameraInterface::Fast);
}

constexpr double T = kTwipsPerPixel;

TEST(PlacementTest, DefaultPlacesStandAroundTheMainWindow) {
    const QSizeF screen(1600 * T, 1200 * T);
    const QSizeF main(512 * T, 567 * T);
    const double info = 770;
    const QPointF m = placeMain(screen, main, info, {});
    // Main and Info centred together.
    EXPECT_DOUBLE_EQ(m.x(), (1600 - 512) / 2.0 * T);
    EXPECT_DOUBLE_EQ(m.y(), 1200 * T / 2 - (567 * T + info) / 2);
    const QRectF mainRect(m, main);
    const QSizeF side(170 * T, 507 * T);
    EXPECT_EQ(placeSetup(screen, mainRect, side, {}), QPointF(m.x() - side.width(), m.y()));
    EXPECT_EQ(placeRun(screen, mainRect, side, {}), QPointF(mainRect.right(), m.y()));
    EXPECT_EQ(placeInfo(screen, mainRect, info, {}), QPointF(m.x(), mainRect.bottom()));
}

TEST(PlacementTest, EdgesOfTheScreenWin) {
    const QSizeF screen(800 * T, 600 * T);
    const QSizeF main(660 * T, 555 * T);
    const QRectF mainRect(QPointF(T, T), main);
    const QSizeF side(170 * T, 507 * T);
    // No room left of the main window: the Setup Run window stands at 1.
    EXPECT_EQ(placeSetup(screen, mainRect, side, {}).x(), 1);
    // No room right of it: the Run window keeps to the screen's right edge.
    EXPECT_EQ(placeRun(screen, mainRect, side, {}).x(), screen.width() - side.width());
    // No room below it: the Info window sits at the screen's foot.
    EXPECT_EQ(placeInfo(screen, mainRect, 770, {}).y(), screen.height() - 770);
    // The main window and the Info window do not fit above each other: the main window at 1.
    EXPECT_EQ(placeMain(screen, main, 770, {}).y(), 1);
}

TEST(PlacementTest, AStoredTopPlacesTheWindowAndATopOfZeroMeansNone) {
    const QSizeF screen(1600 * T, 1200 * T);
    const QSizeF main(512 * T, 567 * T);
    EXPECT_EQ(placeMain(screen, main, 770, {2745, 1800}), QPointF(1800, 2745));
    // A left without a top is no stored place.
    EXPECT_EQ(placeMain(screen, main, 770, {0, 1800}), placeMain(screen, main, 770, {}));
}

TEST(PlacementTest, AutoArrangeStacksOnANarrowScreenAndIsPanicOnAWideOne) {
    const QSizeF main(512 * T, 567 * T), run(170 * T, 507 * T), setupRun(170 * T, 507 * T);
    EXPECT_FALSE(autoArrangement(QSizeF(1600 * T, 1200 * T), main, run, setupRun));
    const auto narrow = autoArrangement(QSizeF(800 * T, 600 * T), main, run, setupRun);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->main, QPointF(1, 1));
    EXPECT_EQ(narrow->run, QPointF(1 + main.width(), 1));
    EXPECT_EQ(narrow->setupRun, QPointF(1 + main.width(), 600 * T - setupRun.height()));
    EXPECT_EQ(narrow->info, QPointF(1, 1 + main.height()));
}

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
    EXPECT_EQ(l.messageLine, QRectF(0, 530, 7680, 240));
    EXPECT_EQ(l.height, 770);
    EXPECT_EQ(l.readoutStrip, QRectF(0, 0, 7680, 50));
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
    EXPECT_EQ(l.messageLine.top(), 50 + 8 * 240);
    EXPECT_EQ(l.height, 2210);
}

TEST(InfoLayoutTest, AGroupThatWouldReachTheEdgeStartsANewRow) {
    // 6470 is where D ends: a window exactly that wide moves D down, one wider keeps it.
    EXPECT_EQ(computeInfoLayout(6470, false).fields[14].top(), 290);
    EXPECT_EQ(computeInfoLayout(6471, false).fields[14].top(), 50);
}

} // namespace
} // namespace ombrel::core
