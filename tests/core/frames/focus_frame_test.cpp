// The focus frame's moves, stops, sizes and the reticle on it, on each model's frame, binned and
// not. Positions are main-window pixels: the full frame's image starts 8 pixels down.
#include "app/core/Core.hpp"
#include "tests/support/arrange_state.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace ombrel::core {
namespace {

// Drives the focus frame through a real Core and checks the numbers it leaves behind. SetUp builds
// a fresh Core on a temporary folder, picks the 512 by 512 SXL8 frame and restores the default
// box, so the tests start at 206, 206 with a size of 100. Tests then write the state directly
// through test::arrange, call a FocusFrame method and read back the stored position, the focus
// buffer or the reticle. Stored positions are doubles that may end in .5, while drawn() gives the
// whole-pixel box, so the two are checked separately.
class FocusFrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed ASSERT here ends SetUp, and GoogleTest then skips the test body, so no test
        // runs with a null core.
        ASSERT_TRUE(dir.isValid());
        CoreOptions options;
        options.settingsPath = dir.path() + "/Ombrel.ini";
        options.programFolder = dir.path();
        core = std::make_unique<Core>(options);
        core->initialState();
        core->loadSettings();
        core->camera.selectModel(CameraModel::Sxl8);
        // Comes after selectModel because the default position depends on the frame size: (512 -
        // 100) / 2 = 206.
        core->focusFrame.setDefault();
    }

    FocusFrameValues& frame() { return test::arrange(*core).focusFrame; }
    // Writes the fields directly, so no stop applies and a test can start from a position that a
    // move would not leave, such as x = 408.
    void place(double x, double y) {
        test::arrange(*core).focusFrame.focusX = x;
        test::arrange(*core).focusFrame.focusY = y;
    }
    FocusFrame::Place drawn() const { return core->focusFrame.place(); }

    // Declared before core so that it is destroyed after it: the settings folder outlives the Core
    // that was given its path.
    QTemporaryDir dir;
    std::unique_ptr<Core> core;
};

TEST_F(FocusFrameTest, CentreAndDefaultPutA100By100FrameInTheMiddle) {
    EXPECT_EQ(test::arrange(*core).focusFrame.focusX, 206);
    EXPECT_EQ(test::arrange(*core).focusFrame.focusY, 206);
    EXPECT_EQ(test::arrange(*core).focusFrame.focusWidth, 100);
    place(3, 40);
    // Centring works from the current size: (512 - 50) / 2 = 231. The same sum serves both axes,
    // so the vertical result does not include the 8-pixel image offset.
    test::arrange(*core).focusFrame.focusWidth = 50;
    test::arrange(*core).focusFrame.focusHeight = 50;
    core->focusFrame.centre();
    EXPECT_EQ(test::arrange(*core).focusFrame.focusX, 231);
    EXPECT_EQ(test::arrange(*core).focusFrame.focusY, 231);
    core->focusFrame.setDefault();
    EXPECT_EQ(test::arrange(*core).focusFrame.focusX, 206);
    EXPECT_EQ(test::arrange(*core).focusFrame.focusWidth, 100);
    EXPECT_EQ(test::arrange(*core).frames.focusBuffer.pixels.size(), 100u * 100u);
}

TEST_F(FocusFrameTest, MovesTakeTheWholeStepOrStopAtTheirSide) {
    struct Case {
        const char* name;
        void (FocusFrame::*move)();
        double x;
        double y;
        double xAfter;
        double yAfter;
    };
    // The step is 5 and the box 100. Left: 4 - 5 = -1, so x stops at 1. Right: 408 + 100 + 5 = 513
    // passes 512, so x becomes 512 - 100 - 5 = 407, one pixel back from where it began; from 406
    // the sum is 511 and the whole step is taken. Down: 407 + 100 + 5 = 512 already counts as
    // reaching the bottom and gives 512 - 100 + 8 = 420. Left from 203.5 starts at the drawn 204
    // and gives 199, while right adds 5 to the stored value.
    const Case cases[] = {
        {"left", &FocusFrame::moveLeft, 100, 100, 95, 100},
        {"left to the stop", &FocusFrame::moveLeft, 4, 100, 1, 100},
        {"right", &FocusFrame::moveRight, 100, 100, 105, 100},
        {"right: ends past the image", &FocusFrame::moveRight, 408, 100, 407, 100},
        {"right: still inside by less than 5", &FocusFrame::moveRight, 406, 100, 411, 100},
        {"up", &FocusFrame::moveUp, 100, 100, 100, 95},
        {"up to the stop", &FocusFrame::moveUp, 100, 12, 100, 10},
        {"down", &FocusFrame::moveDown, 100, 100, 100, 105},
        {"down: reaches the bottom", &FocusFrame::moveDown, 100, 407, 100, 420},
        {"a half pixel: left starts from the drawn edge", &FocusFrame::moveLeft, 203.5, 203.5, 199,
         203.5},
        {"a half pixel: right from the box", &FocusFrame::moveRight, 203.5, 203.5, 208.5, 203.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both coordinates are set anew for each case, so no row depends on where the previous one
        // ended.
        place(c.x, c.y);
        (core->focusFrame.*c.move)();
        EXPECT_EQ(test::arrange(*core).focusFrame.focusX, c.xAfter);
        EXPECT_EQ(test::arrange(*core).focusFrame.focusY, c.yAfter);
    }
}

TEST_F(FocusFrameTest, TheStopsFollowEachModelsFrameBinnedOrNot) {
    struct Case {
        CameraModel model;
        bool binned;
        int fullFrameWidth, fullFrameHeight;
    };
    const Case cases[] = {
        {CameraModel::Sxl8, false, 512, 512},  {CameraModel::Sxl8, true, 256, 256},
        {CameraModel::Hx516, false, 660, 500}, {CameraModel::Hx516, true, 330, 250},
        {CameraModel::Mx516, false, 510, 290}, {CameraModel::Mx516, true, 255, 145}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fullFrameWidth << " x " << c.fullFrameHeight);
        core->camera.setBin2x2(c.binned);
        core->camera.selectModel(c.model);
        // ASSERT rather than EXPECT, because the stops expected below are all computed from these
        // dimensions.
        ASSERT_EQ(test::arrange(*core).frames.fullFrameWidth, c.fullFrameWidth);
        ASSERT_EQ(test::arrange(*core).frames.fullFrameHeight, c.fullFrameHeight);
        test::arrange(*core).focusFrame.focusWidth = 40;
        test::arrange(*core).focusFrame.focusHeight = 40;
        // A step larger than any of these frames makes each single move overshoot and land on its
        // stop. The setting is text, hence the quotes.
        test::arrange(*core).focusFrame.focusMoveStep = "1000";
        core->focusFrame.centre();
        core->focusFrame.moveRight();
        EXPECT_EQ(test::arrange(*core).focusFrame.focusX, c.fullFrameWidth - 40 - 5);
        core->focusFrame.moveDown();
        EXPECT_EQ(test::arrange(*core).focusFrame.focusY, c.fullFrameHeight - 40 + 8);
        core->focusFrame.moveLeft();
        EXPECT_EQ(test::arrange(*core).focusFrame.focusX, 1);
        core->focusFrame.moveUp();
        EXPECT_EQ(test::arrange(*core).focusFrame.focusY, 10);
        // A click near the bottom-right corner: flush with the bottom, 5 pixels from the right.
        core->focusFrame.placeAt(c.fullFrameWidth - 1, c.fullFrameHeight - 1);
        EXPECT_EQ(test::arrange(*core).focusFrame.focusX, c.fullFrameWidth - 40 - 5);
        EXPECT_EQ(test::arrange(*core).focusFrame.focusY, c.fullFrameHeight - 40 + 8);
    }
}

TEST_F(FocusFrameTest, GrowingAboutTheCentreGivesHalfPixelsDrawnAtTheEvenNeighbour) {
    core->focusFrame.enlarge();
    EXPECT_EQ(test::arrange(*core).focusFrame.focusWidth, 105);
    EXPECT_EQ(test::arrange(*core).focusFrame.focusHeight, 105);
    // Half of the 5-pixel growth goes to each side: 206 - 2.5 = 203.5. Halves are exact in a
    // double, so plain equality is enough here.
    EXPECT_EQ(test::arrange(*core).focusFrame.focusX, 203.5);
    EXPECT_EQ(drawn().left, 204);
    EXPECT_EQ(drawn().top, 204);
    EXPECT_EQ(drawn().width, 105);
    EXPECT_EQ(test::arrange(*core).frames.focusBuffer.pixels.size(), 105u * 105u);
    core->focusFrame.enlarge();
    // The second growth starts from the stored 203.5, not the drawn 204: 203.5 - 2.5 = 201.5.
    // Starting from the drawn edge would let the centre drift.
    EXPECT_EQ(test::arrange(*core).focusFrame.focusX, 201.5);
    EXPECT_EQ(drawn().left, 202);
    EXPECT_EQ(test::arrange(*core).focusFrame.focusWidth, 110);
}

TEST_F(FocusFrameTest, ARefusedGrowStillEmptiesTheFocusBuffers) {
    place(410, 100); // 410 + 100 + 5 > 512
    // A non-zero fill makes the clearing visible; a buffer that was already zero would pass the
    // last check without proving anything.
    std::fill(test::arrange(*core).frames.focusBuffer.pixels.begin(),
              test::arrange(*core).frames.focusBuffer.pixels.end(), 77);
    core->focusFrame.enlarge();
    EXPECT_EQ(test::arrange(*core).focusFrame.focusWidth, 100);
    EXPECT_EQ(test::arrange(*core).focusFrame.focusX, 410);
    EXPECT_TRUE(std::all_of(test::arrange(*core).frames.focusBuffer.pixels.begin(),
                            test::arrange(*core).frames.focusBuffer.pixels.end(),
                            [](uint16_t p) { return p == 0; }));
}

TEST_F(FocusFrameTest, TheSmallestFrameIs2By2) {
    test::arrange(*core).focusFrame.focusWidth = 6;
    test::arrange(*core).focusFrame.focusHeight = 6;
    core->focusFrame.shrink();
    EXPECT_EQ(test::arrange(*core).focusFrame.focusWidth, 6) << "6 - 5 = 1 is refused";
    // 7 - 5 = 2 is the smallest size accepted. The left edge moves in by half the step, 100 + 2.5
    // = 102.5, and the buffer shrinks to 2 × 2 = 4 values.
    test::arrange(*core).focusFrame.focusWidth = 7;
    test::arrange(*core).focusFrame.focusHeight = 7;
    place(100, 100);
    core->focusFrame.shrink();
    EXPECT_EQ(test::arrange(*core).focusFrame.focusWidth, 2);
    EXPECT_EQ(test::arrange(*core).focusFrame.focusHeight, 2);
    EXPECT_EQ(test::arrange(*core).focusFrame.focusX, 102.5);
    EXPECT_EQ(test::arrange(*core).frames.focusBuffer.pixels.size(), 4u);
}

TEST_F(FocusFrameTest, AClickPlacesTheFrameAroundThePressedPoint) {
    // Half the box is subtracted first: 0 - 50 is held at 0 across, and 0 - 50 + 10 = -40 is held
    // at 10 down. A click can therefore reach x = 0, whereas moveLeft stops at 1.
    core->focusFrame.placeAt(0, 0);
    EXPECT_EQ(test::arrange(*core).focusFrame.focusX, 0);
    EXPECT_EQ(test::arrange(*core).focusFrame.focusY, 10);
    core->focusFrame.placeAt(300, 200);
    EXPECT_EQ(test::arrange(*core).focusFrame.focusX, 250);
    EXPECT_EQ(test::arrange(*core).focusFrame.focusY, 160); // 200 - 50 + 10
}

TEST_F(FocusFrameTest, TheReticleStaysCentredAndWithinTheFrame) {
    // Compares centres with the drawn box, not the stored position, since that is the box the
    // reticle has to match on screen. Dividing by 2.0 keeps the half pixel of odd sizes such as 17
    // and 105, which integer division would drop.
    const auto centred = [this] {
        const FocusFrame::Place f = drawn();
        const FocusFrameValues& r = frame();
        return r.reticleLeft + r.reticleSize / 2.0 == f.left + f.width / 2.0 &&
               r.reticleTop + r.reticleSize / 2.0 == f.top + f.height / 2.0;
    };
    EXPECT_TRUE(centred());
    core->focusFrame.moveLeft();
    EXPECT_TRUE(centred());
    core->focusFrame.enlarge();
    EXPECT_TRUE(centred());
    core->focusFrame.placeAt(100, 100);
    EXPECT_TRUE(centred());

    EXPECT_EQ(test::arrange(*core).focusFrame.reticleSize, 17);
    // More calls than are needed to reach the limit, so the surplus ones must leave the size
    // alone. The limit is tested before growing, which is why the last step may end past the
    // frame, at 107 against 105.
    for (int i = 0; i < 40; ++i)
        core->focusFrame.enlargeReticle();
    EXPECT_EQ(test::arrange(*core).focusFrame.reticleSize, 107)
        << "grows while smaller than the 105-pixel frame";
    EXPECT_TRUE(centred());
    for (int i = 0; i < 40; ++i)
        core->focusFrame.shrinkReticle();
    EXPECT_EQ(test::arrange(*core).focusFrame.reticleSize, 2)
        << "shrinks while larger than the step";

    core->focusFrame.toggleReticle();
    EXPECT_FALSE(test::arrange(*core).focusFrame.reticle);
    core->focusFrame.toggleReticle();
    EXPECT_TRUE(test::arrange(*core).focusFrame.reticle);
}

} // namespace
} // namespace ombrel::core
