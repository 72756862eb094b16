// The focus aid's window: opened from the Run window, it measures the full frame on show when
// asked, shows HFD, FWHM and the peak (with the saturation warning) green on black, and starts
// afresh on Reset.
#include "app_fixture.hpp"
#include "tests/support/arrange_state.hpp"

#include "app/windows/FocusStarWindow.hpp"
#include "app/windows/RunWindow.hpp"

#include <QImage>

#include <cmath>

namespace ombrel::app::test {
namespace {

using FocusStarTest = AppTest;

// A Gaussian star of this FWHM, point-sampled, over a flat background, in the full frame as read
// (the Undo copy, which the stretch leaves alone), clipped at `top`.
void putStar(core::ProgramState& s, double fwhm, double height, double top) {
    const int columns = s.frames.fullBuffer.columns, rows = s.frames.fullBuffer.rows;
    // An ASSERT in a helper leaves only the helper, so the calling test goes on after a failure
    // here. The bounds make sure there is a real frame to draw on, with room for the whole star
    // around its middle.
    ASSERT_GT(columns, 100);
    ASSERT_GT(rows, 100);
    // Sizes the copy to exactly one value per pixel of the full frame, so the indexed writes below
    // stay inside it whatever it held before.
    s.frames.undoBuffer.pixels.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0);
    // A Gaussian's FWHM is 2.3548 times its sigma, so an FWHM of 3.0 gives a sigma of about 1.27
    // pixels.
    const double sigma = fwhm / 2.3548;
    // The halves are integer divisions, and the fractions then put the centre off the pixel grid:
    // 512 columns give 255.8. The measurement must therefore cope with a star that is not centred
    // on a pixel.
    const double row = rows / 2 + 0.3, column = columns / 2 - 0.2;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const double d2 = (r - row) * (r - row) + (c - column) * (c - column);
            const double v = 1200.0 + height * std::exp(-d2 / (2 * sigma * sigma));
            // The clip comes before the cast, so a value above `top` becomes a flat plateau and
            // does not overflow the 16 bits. A height of 20000 peaks below 21200 and stays
            // unclipped under 65535.
            s.frames.undoBuffer.pixels[static_cast<size_t>(r) * columns + c] =
                static_cast<uint16_t>(std::min(v, top));
        }
}

// How many pixels of the panel are mostly of this colour.
int countColour(const QImage& image, bool (*is)(QColor)) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += is(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}
// The limits leave room for the softened edges of drawn text: a pixel counts once its green is
// clearly dominant, not only when it is pure green.
bool green(QColor c) {
    return c.green() > 150 && c.red() < 60 && c.blue() < 60;
}
bool red(QColor c) {
    return c.red() > 150 && c.green() < 60 && c.blue() < 60;
}

// Follows one window through its states: nothing measured, a clean star, a saturated star, then
// Reset. The steps build on each other, since the graph size checked near the end counts both
// measurements.
TEST_F(FocusStarTest, OpensFromTheRunWindowMeasuresTheFullFrameAndResets) {
    Program& p = start();
    RunWindow& run = p.forms.get<RunWindow>();
    ASSERT_NE(run.focusAidButton, nullptr);
    EXPECT_EQ(run.focusAidButton->accessibleName(), "Focus Star");
    run.focusAidButton->click();
    FocusStarWindow* star = p.forms.loaded<FocusStarWindow>();
    ASSERT_NE(star, nullptr);
    EXPECT_TRUE(star->isVisible());
    EXPECT_EQ(star->objectName(), "FocusStar");
    EXPECT_EQ(star->starPanel->accessibleDescription(), "No frame measured");

    // The star is written straight into the core's buffer, so no exposure is needed before the
    // button is pressed.
    putStar(ombrel::core::test::arrange(p.core), 3.0, 20000.0, 65535.0);
    star->measureFull->click();
    ASSERT_TRUE(p.state.star.last.has_value());
    EXPECT_NEAR(p.state.star.last->fwhm, 3.0, 0.3);
    // For a Gaussian the circle holding half the flux has the FWHM as its diameter, so both
    // figures must come out near 3.0.
    EXPECT_NEAR(p.state.star.last->hfd, 3.0, 0.3);
    const QString shown = star->starPanel->accessibleDescription();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("HFD %1 px, FWHM %2 px")
                                     .arg(p.state.star.last->hfd, 0, 'f', 2)
                                     .arg(p.state.star.last->fwhm, 0, 'f', 2)))
        << shown.toStdString();
    EXPECT_FALSE(shown.contains("saturated"));
    const QImage calm = star->starPanel->grab().toImage();
    // A pixel in the bottom left corner stands for the background, away from the text and the
    // graph.
    EXPECT_EQ(calm.pixelColor(1, calm.height() - 1), QColor(Qt::black));
    EXPECT_GT(countColour(calm, green), 50);
    EXPECT_EQ(countColour(calm, red), 0);

    // With a height of 200000 the star reaches 65535 out to about 1.9 pixels from its centre.
    // Several pixels are therefore clipped, which must bring up the warning in the text and in red
    // on the panel.
    putStar(ombrel::core::test::arrange(p.core), 3.0, 200000.0, 65535.0);
    star->measureFull->click();
    ASSERT_TRUE(p.state.star.last.has_value());
    EXPECT_TRUE(star->starPanel->accessibleDescription().contains("saturated"));
    EXPECT_GT(countColour(star->starPanel->grab().toImage(), red), 20);
    // One point for each of the two measurements: the second adds to the graph and does not
    // replace the first.
    EXPECT_EQ(p.state.star.graph.size(), 2u);

    star->resetGraph->click();
    EXPECT_EQ(p.state.star.frames, 0);
    EXPECT_TRUE(p.state.star.graph.empty());
    EXPECT_EQ(star->starPanel->accessibleDescription(), "No frame measured");
}

TEST_F(FocusStarTest, AFrameWithoutAStarSaysSo) {
    Program& p = start();
    p.forms.get<RunWindow>().focusAidButton->click();
    FocusStarWindow& star = *p.forms.loaded<FocusStarWindow>();
    // Fills the buffer with a flat 1200 and keeps its size, so there is a full frame to measure
    // but nothing stands out of it.
    ombrel::core::test::arrange(p.core).frames.undoBuffer.pixels.assign(
        ombrel::core::test::arrange(p.core).frames.undoBuffer.pixels.size(), 1200);
    star.measureFull->click();
    // A measurement that finds no star still counts as a frame. That is how "No star" differs from
    // "No frame measured", which is shown when the count is 0.
    EXPECT_EQ(p.state.star.frames, 1);
    EXPECT_FALSE(p.state.star.last.has_value());
    EXPECT_EQ(star.starPanel->accessibleDescription(), "No star");
}

} // namespace
} // namespace ombrel::app::test
