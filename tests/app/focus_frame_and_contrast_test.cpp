// The focus frame and contrast as the operator reaches them: arrow keys on the main window, a
// press on the full frame, the boxes counted with the mouse (no menu on the right button), the
// digit filter and checks of Min and Max, and the Image Histogram window.
#include "app_fixture.hpp"
#include "tests/support/arrange_state.hpp"

#include "app/windows/HistogramWindow.hpp"
#include "app/windows/MainWindow.hpp"
#include "app/windows/RunWindow.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>

namespace ombrel::app::test {
namespace {

using FocusFrameWindowTest = AppTest;

// sendEvent() delivers at once and straight to the target, so the events may live on the stack and
// the result can be checked on the next line. The text is the character typed; arrow keys leave it
// empty.
void pressKey(QWidget* target, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

void pressMouse(QWidget* target, QPoint at, Qt::MouseButton button) {
    // The press lists its button among those held down and the release lists none, as with a real
    // mouse.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), target->mapToGlobal(QPointF(at)),
                      button, button, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), target->mapToGlobal(QPointF(at)),
                        button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// The reticle's centre is the frame's, to the half pixel a whole-pixel place allows.
bool centredOn(const QWidget* reticle, const QWidget* frame) {
    // Done in QRectF because QRect's own centre is rounded to whole pixels: for a width of 100 at
    // 206 it gives 255 and not 256. A 22 pixel reticle on a 105 pixel frame cannot come nearer
    // than half a pixel, hence the tolerance. Both widgets need the same parent, since geometry()
    // is relative to it.
    const QPointF a = QRectF(reticle->geometry()).center(), b = QRectF(frame->geometry()).center();
    return std::abs(a.x() - b.x()) <= 0.5 && std::abs(a.y() - b.y()) <= 0.5;
}

TEST_F(FocusFrameWindowTest, ArrowKeysAndAPressOnTheFullFrameMoveTheDrawnFrameAndReticle) {
    Program& p = start();
    MainWindow& main = p.forms.get<MainWindow>();
    ASSERT_EQ(main.focusFrameImage->geometry(), QRect(206, 206, 100, 100));

    // Each arrow key moves the frame by 5 pixels along its own axis, so one Left and one Up take
    // it from 206, 206 to 201, 201.
    pressKey(&main, Qt::Key_Left);
    pressKey(&main, Qt::Key_Up);
    EXPECT_EQ(main.focusFrameImage->geometry(), QRect(201, 201, 100, 100));
    EXPECT_EQ(p.state.focusFrame.focusX, 201);
    pressKey(&main, Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(main.focusFrameImage->geometry().topLeft(), QPoint(201, 201))
        << "other keys do nothing";
    EXPECT_TRUE(centredOn(main.bullseye, main.focusFrameImage));

    pressMouse(main.fullFrameImage, QPoint(300, 200), Qt::LeftButton);
    EXPECT_EQ(main.focusFrameImage->geometry(), QRect(250, 160, 100, 100));
    EXPECT_TRUE(centredOn(main.bullseye, main.focusFrameImage));
}

TEST_F(FocusFrameWindowTest, TheRunWindowsButtonsSizeTheFrameAndTheReticle) {
    Program& p = start();
    MainWindow& main = p.forms.get<MainWindow>();
    RunWindow& run = p.forms.get<RunWindow>();
    run.enlargeFocusButton->click();
    // The frame grows about its centre: 5 pixels wider moves the left edge back by 2.5, from 206
    // to 203.5, and the centre stays at 256. The box shows the half pixel, while the drawn frame
    // has to sit on a whole one, 204.
    EXPECT_EQ(run.focusXBox->text(), "203.5");
    EXPECT_EQ(run.focusWidthBox->text(), "105");
    EXPECT_EQ(main.focusFrameImage->geometry(), QRect(204, 204, 105, 105));
    run.enlargeReticleButton->click();
    EXPECT_EQ(main.bullseye->size(), QSize(22, 22));
    run.reticleButton->click();
    EXPECT_FALSE(main.bullseye->isVisible());
    // The caption names what the next press will do, so it reads "On" while the reticle is hidden.
    EXPECT_EQ(run.reticleButton->text(), "Reticle On");
    run.defaultFocusButton->click();
    EXPECT_EQ(main.focusFrameImage->geometry(), QRect(206, 206, 100, 100));
}

TEST_F(FocusFrameWindowTest, TheRightButtonCountsABoxDownAndOpensNoMenu) {
    Program& p = start();
    RunWindow& run = p.forms.get<RunWindow>();
    run.show();
    ombrel::core::test::arrange(p.core).setupRun.countIncrement = QStringLiteral("2");
    typeInto(run.focusMoveStepBox, QStringLiteral("7"));
    bool menuOpened = false;
    for (int press = 0; press < 2; ++press) {
        pressMouse(run.focusMoveStepBox, QPoint(5, 5), Qt::RightButton);
        // A menu that opens would wait for a choice: close it, and remember that it came.
        QTimer::singleShot(0, [&menuOpened] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                menuOpened = true;
                popup->close();
            }
        });
        // A mouse press sent straight to a widget brings no context menu event with it, so that
        // event is sent separately.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5),
                               run.focusMoveStepBox->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(run.focusMoveStepBox, &menu);
        // Without a menu nothing has run the timer yet; it is run here, so that it does not linger
        // into the next pass.
        QApplication::processEvents();
    }
    EXPECT_EQ(run.focusMoveStepBox->text(), "5");
    EXPECT_FALSE(menuOpened);
}

TEST_F(FocusFrameWindowTest, MinAndMaxTakeDigitsOnlyAndRefuseLimitsTheWrongWayRound) {
    Program& p = start();
    RunWindow& run = p.forms.get<RunWindow>();
    run.show();
    run.stretchMaxBox->setFocus();
    pressKey(run.stretchMaxBox, Qt::Key_A, QStringLiteral("a"));
    EXPECT_TRUE(sawMessage(1, QStringLiteral("Only numbers are allowed for quantities")));
    EXPECT_EQ(run.stretchMaxBox->text(), "100");

    typeInto(run.stretchMinBox, QStringLiteral("10"));
    run.stretchMaxBox->clear();
    // clear() does not emit textEdited, which Qt keeps for edits by the user, so it is emitted by
    // hand to let the window see the box as emptied by the operator.
    Q_EMIT run.stretchMaxBox->textEdited(QString());
    run.stretchMaxBox->setFocus();
    // With Min at 10, the single digit 3 is already too low. The check comes with the key itself
    // and does not wait for the box to lose the focus.
    pressKey(run.stretchMaxBox, Qt::Key_3, QStringLiteral("3"));
    EXPECT_TRUE(sawMessage(1, QStringLiteral("Max cannot be less than the min")));
    EXPECT_EQ(run.stretchMaxBox->text(), "0") << "Max becomes the remembered Max";
}

TEST_F(FocusFrameWindowTest, TheHistogramWindowShowsTheCountsAndItsLevels) {
    Program& p = start();
    MainWindow& main = p.forms.get<MainWindow>();
    // With the focus display off the histogram counts the full frame, which is the buffer filled
    // next.
    ombrel::core::test::arrange(p.core).run.focusDisplay = false;
    // Every pixel is set to 60 * 256 = 15360, and a band covers 256 levels, so all of them fall
    // into band 60. This comes before the window is opened, so that its counts are of this
    // picture.
    std::fill(ombrel::core::test::arrange(p.core).frames.fullBuffer.pixels.begin(),
              ombrel::core::test::arrange(p.core).frames.fullBuffer.pixels.end(), 60 * 256);
    main.action("Lin")->trigger();
    HistogramWindow* histogram = p.forms.loaded<HistogramWindow>();
    ASSERT_NE(histogram, nullptr);
    EXPECT_TRUE(histogram->isVisible());
    EXPECT_GT(p.state.histogram.histCounts[60], 1000);

    histogram->whiteLevelBar->setValue(120);
    EXPECT_EQ(histogram->whiteLevelBox->text(), "120");
    // 400 lies beyond the top of the range, so box and bar must both come back to 300.
    typeInto(histogram->blackLevelBox, QStringLiteral("400"));
    EXPECT_EQ(histogram->blackLevelBox->text(), "300");
    EXPECT_EQ(histogram->blackLevelBar->value(), 300);

    // Band 60's bar, green and full height (its count passes 1000), at x 70 of 320.
    const QImage drawn = histogram->Histopic->grab().toImage();
    // The place is scaled to the picture's width because a grab may have more pixels than the
    // widget has units: in a picture 640 wide, x 70 of 320 is column 140.
    const int x = static_cast<int>(70.0 * drawn.width() / 320);
    int green = 0;
    for (int y = 0; y < drawn.height(); ++y)
        if (drawn.pixelColor(x, y) == QColor(0, 255, 0)) ++green;
    // The height is multiplied before it is divided, so whole-number division does not cut the
    // limit short.
    EXPECT_GT(green, drawn.height() * 8 / 10);

    histogram->cancelButton->click();
    // Cancel has to hide the window and also clear the state's note that it is shown.
    EXPECT_FALSE(histogram->isVisible());
    EXPECT_FALSE(p.state.histogram.shown);
}

} // namespace
} // namespace ombrel::app::test
