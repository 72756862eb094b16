/*
 * Draws the histogram and passes the operator's level changes and button clicks to core.contrast.
 * Values go round in a loop: a control tells the core, and refresh() copies p.state.histogram back
 * into the boxes and bars. The bars are set with their signals blocked, so the copy does not
 * return to the core as a new entry. Hiding the window while the state still says shown counts as
 * Cancel, so any other way of closing it has to clear that flag first.
 */
#include "app/windows/HistogramWindow.hpp"

#include "app/windows/Program.hpp"

#include <QPainter>

#include <algorithm>

namespace ombrel::app {

namespace {

// One pixel across per band: the 256 bands and the marker room fill the width.
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 220;

QScrollBar* makeLevelBar(QWidget* parent, const char* name, const QString& spoken, int start,
                         QRect geometry) {
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setAccessibleName(spoken);
    bar->setRange(0, 300);
    // The range comes before the value because a scroll bar clamps to its current range, 0 to 99
    // by default: 255 set first would end up as 99.
    bar->setPageStep(10);
    bar->setValue(start);
    bar->setGeometry(geometry);
    return bar;
}

} // namespace

HistogramPicture::HistogramPicture(Program& program, QWidget* parent)
    : QWidget(parent), p(program) {
    setObjectName(QStringLiteral("Histopic"));
    setAccessibleName(QStringLiteral("Histogram"));
    // Qt paints the palette's black behind the picture before paintEvent() runs, but does so for a
    // child widget only with this flag set. paintEvent() itself draws nothing but lines.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
}

void HistogramPicture::paintEvent(QPaintEvent*) {
    const core::HistogramValues& h = p.state.histogram;
    QPainter painter(this);
    // From here on the drawing is in units of 320 by 1100. At the 320 by 220 pixels this window
    // gives the picture, one unit across is one pixel and five units down are one pixel, so a
    // count of 500 makes a bar 100 pixels high.
    painter.scale(width() / 320.0, height() / 1100.0);
    QPen pen(Qt::white);
    pen.setCosmetic(true); // one screen pixel wide whatever the scale
    pen.setWidth(1);
    const auto line = [&](QColor colour, double x1, double y1, double x2, double y2) {
        pen.setColor(colour);
        painter.setPen(pen);
        painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    };
    // The frame: the axis, the base line and a tick every 16 bands (a long one every 32); red
    // instead of white under night vision.
    const QColor frame = p.state.iface.nightVision ? QColor(255, 0, 0) : QColor(Qt::white);
    line(frame, 10, 10, 10, 1000);
    line(frame, 10, 1000, 310, 1000);
    for (int k = 0; k <= 18; ++k)
        line(frame, 10 + 16 * k, 1000, 10 + 16 * k, k % 2 == 0 ? 1030 : 1020);
    // The bars, each band's count up to 1000.
    const QColor green(0, 255, 0);
    for (int b = 0; b <= 255; ++b) {
        // Band 0 stands at x 10 and band 255 at x 265. A count of 5000 is cut to 1000 and reaches
        // y 0; an empty band draws nothing.
        const int n = std::min<int32_t>(h.histCounts[static_cast<size_t>(b)], 1000);
        if (n > 0) line(green, b + 10, 1000, b + 10, 1000 - n);
    }
    // The markers, arrows below the base line: black point red, white point green.
    const auto marker = [&](QColor colour, int x) {
        line(colour, x, 1040, x, 1095);
        line(colour, x, 1040, x - 3, 1070);
        line(colour, x, 1040, x + 3, 1070);
    };
    // Two zeros mean there are no markers to draw; if just one is 0, both are still drawn. The
    // marker values are used directly as picture coordinates, without the 10 that is added to a
    // band number.
    if (h.blackMarker != 0 || h.whiteMarker != 0) {
        marker(QColor(255, 0, 0), h.blackMarker);
        marker(green, h.whiteMarker);
    }
}

HistogramWindow::HistogramWindow(Program& program)
    : Form(program, "Histogram", QStringLiteral("Image Histogram")) {
    closesOnEscape = true;
    hideOnClose = true;
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    Histopic = new HistogramPicture(p, this);
    Histopic->setGeometry(10, 10, kPictureWidth, kPictureHeight);
    makeLabel(this, "Label3", QStringLiteral("Set stretch points"), QRect(10, 236, 200, 16));
    makeLabel(this, "Label1", QStringLiteral("Black"), QRect(10, 258, 40, 16));
    blackLevelBar =
        makeLevelBar(this, "Scrollblack", QStringLiteral("Black"), 0, QRect(52, 258, 170, 17));
    makeLabel(this, "Label4", QStringLiteral("Black Level"), QRect(228, 258, 64, 16));
    blackLevelBox = makeText(this, "Blacklevel", QStringLiteral("Black Level"), QStringLiteral("0"),
                             QRect(294, 256, 36, 19));
    makeLabel(this, "Label2", QStringLiteral("White"), QRect(10, 282, 40, 16));
    whiteLevelBar =
        makeLevelBar(this, "Scrollwhite", QStringLiteral("White"), 255, QRect(52, 282, 170, 17));
    makeLabel(this, "Label5", QStringLiteral("White Level"), QRect(228, 282, 64, 16));
    whiteLevelBox =
        makeText(this, "Whitelevel", QStringLiteral("White Level"), QStringLiteral("255"),
                 QRect(294, 280, 36, 19), QStringLiteral("Scroll or type the white level"));
    okButton = makeButton(this, "Command1", QStringLiteral("Ok"), QRect(10, 310, 96, 25));
    autoButton = makeButton(this, "Auto", QStringLiteral("Auto"), QRect(122, 310, 96, 25));
    cancelButton = makeButton(this, "Command2", QStringLiteral("Cancel"), QRect(234, 310, 96, 25));
    setFixedSize(340, 345);
    fitCaptions();

    core::Core& core = p.core;
    // Connected after the bars have their starting values, so building the window sends nothing to
    // the core. The lambdas refer to the Core itself and not to the local name, so they stay valid
    // after the constructor returns, as long as the core outlives the window.
    connect(blackLevelBar, &QScrollBar::valueChanged, this,
            [&core](int value) { core.contrast.setBlackLevel(value); });
    connect(whiteLevelBar, &QScrollBar::valueChanged, this,
            [&core](int value) { core.contrast.setWhiteLevel(value); });
    onEdited(blackLevelBox, [&core](const QString& text) { core.contrast.blackLevelEdited(text); });
    onEdited(whiteLevelBox, [&core](const QString& text) { core.contrast.whiteLevelEdited(text); });
    onClick(okButton, [&core] { core.contrast.histogramOk(); });
    onClick(autoButton, [&core] { core.contrast.histogramAuto(); });
    onClick(cancelButton, [&core] { core.contrast.histogramCancel(); });
    // Replaces the designed 0 and 255 with the levels the state holds.
    refresh();
}

void HistogramWindow::refresh() {
    const core::HistogramValues& h = p.state.histogram;
    showValue(blackLevelBox, h.blackLevelText);
    showValue(whiteLevelBox, h.whiteLevelText);
    const auto showLevel = [](QScrollBar* bar, int level) {
        if (bar->value() == level) return;
        // Without the blocker setValue() would emit valueChanged, and a mere refresh would call
        // setBlackLevel() or setWhiteLevel().
        const QSignalBlocker blocker(bar);
        bar->setValue(level);
    };
    showLevel(blackLevelBar, h.blackLevel);
    showLevel(whiteLevelBar, h.whiteLevel);
    // The flag is already false here, so the hideEvent() this causes does not cancel. The picture
    // is then no longer visible and its repaint is skipped.
    if (!h.shown && isVisible()) hide();
    if (isVisible()) Histopic->update();
}

void HistogramWindow::hideEvent(QHideEvent* event) {
    Form::hideEvent(event);
    // Closed by its close box or Escape: as Cancel.
    if (p.state.histogram.shown) p.core.contrast.histogramCancel();
}

} // namespace ombrel::app
