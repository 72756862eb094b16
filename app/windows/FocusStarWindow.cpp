/*
 * Shows the core's star record as large digits, a peak line and a graph, with two buttons that
 * hand their work to the core's focusAid. The panel holds a reference to the record and keeps no
 * measurements itself: refresh renews the spoken description and asks for a repaint, and the
 * painting then reads whatever the record holds at that moment. Both the words and the picture
 * tell apart a record with no frame yet from one whose last frame had no star.
 */
#include "app/windows/FocusStarWindow.hpp"

#include "app/windows/Program.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ombrel::app {

namespace {

const QColor kGreen(0, 255, 0);
const QColor kDimGreen(0, 120, 0);
const QColor kWarning(255, 0, 0);

// Changes a copy of the widget's palette and sets it back. A child widget does not fill its own
// background by default, so without autoFillBackground the black would not be painted.
void blackAndGreen(QWidget* w) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, kGreen);
    palette.setColor(QPalette::Button, Qt::black);
    palette.setColor(QPalette::ButtonText, kGreen);
    w->setPalette(palette);
    w->setAutoFillBackground(true);
}

QString pixels(double value) {
    return QString::number(value, 'f', 2);
}

} // namespace

// The record is held by reference, so it must outlive the panel.
StarPanel::StarPanel(QWidget* parent, const core::StarWatch& watch)
    : QWidget(parent), watch_(watch) {
    setObjectName(QStringLiteral("starPanel"));
    setAccessibleName(QStringLiteral("Focus star"));
    blackAndGreen(this);
}

QString StarPanel::summary() const {
    // The order matters: before the first frame there is no last star either, and testing `last`
    // first would report "No star" for a record that was never measured.
    if (watch_.frames == 0) return QStringLiteral("No frame measured");
    if (!watch_.last) return QStringLiteral("No star");
    const core::StarMeasurement& m = *watch_.last;
    // The two-string arg fills %1 and %2 together; each later arg fills the lowest number left, so
    // the peak must come before the SNR.
    QString text = QStringLiteral("HFD %1 px, FWHM %2 px, peak %3, SNR %4")
                       .arg(pixels(m.hfd), pixels(m.fwhm))
                       .arg(m.peak)
                       .arg(m.snr, 0, 'f', 0);
    if (m.saturated) text += QStringLiteral(", saturated");
    if (watch_.best) text += QStringLiteral(", best HFD %1 px").arg(pixels(watch_.best->hfd));
    return text;
}

void StarPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::black);
    const int w = width();
    const int digitsHeight = 44;

    // The two widths in large digits, their names small above them.
    QFont small = font();
    small.setPointSizeF(7);
    QFont big = font();
    big.setPixelSize(28);
    big.setBold(true);
    // Draws one column, name above value. In a panel 240 wide the columns start at 4 and 124. The
    // lambda changes the painter's font and pen, so the code after it sets its own.
    const auto number = [&](int left, const QString& name, const QString& value) {
        painter.setFont(small);
        painter.setPen(kDimGreen);
        painter.drawText(QRect(left, 0, w / 2, 12), Qt::AlignLeft | Qt::AlignTop, name);
        painter.setFont(big);
        painter.setPen(kGreen);
        painter.drawText(QRect(left, 10, w / 2, digitsHeight - 10),
                         Qt::AlignLeft | Qt::AlignVCenter, value);
    };
    const bool star = watch_.last.has_value();
    number(4, QStringLiteral("HFD px"), star ? pixels(watch_.last->hfd) : QStringLiteral("--"));
    number(w / 2 + 4, QStringLiteral("FWHM px"),
           star ? pixels(watch_.last->fwhm) : QStringLiteral("--"));

    // The peak, and the warning when it reaches the camera's full scale.
    painter.setFont(small);
    // One rectangle serves both texts: the peak is aligned left in it and the warning right.
    const QRect peakLine(4, digitsHeight, w - 8, 14);
    if (!star) {
        painter.setPen(kDimGreen);
        painter.drawText(peakLine, Qt::AlignLeft | Qt::AlignVCenter,
                         watch_.frames == 0 ? QStringLiteral("No frame measured")
                                            : QStringLiteral("No star"));
    } else {
        painter.setPen(kGreen);
        painter.drawText(peakLine, Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Peak %1   SNR %2")
                             .arg(watch_.last->peak)
                             .arg(watch_.last->snr, 0, 'f', 0));
        if (watch_.last->saturated) {
            painter.setPen(kWarning);
            painter.drawText(peakLine, Qt::AlignRight | Qt::AlignVCenter,
                             QStringLiteral("SATURATED"));
        }
    }

    // The graph: HFD against the frame, the last hundred frames, from 0 to above the largest.
    const QRectF plot(24, digitsHeight + 18, w - 30, height() - digitsHeight - 22);
    painter.setPen(kDimGreen);
    painter.drawRect(plot);
    if (watch_.graph.empty()) return;
    double top = 0;
    for (const auto& point : watch_.graph)
        top = std::max(top, point.hfd);
    // Ten per cent of headroom keeps the curve off the upper edge: a largest HFD of 4.0 gives a
    // scale of 4.4. The floor of 1.0 also keeps the division by `top` valid when the values are
    // all zero.
    top = std::max(1.0, top * 1.1);
    const int lastFrame = watch_.graph.back().frame;
    // The window of frames ends at the newest point. If kFrames is 100, a last frame of 250 gives
    // 151 as the first and a span of 99; a last frame of 40 starts at 1.
    const int firstFrame = std::max(1, lastFrame - static_cast<int>(core::StarWatch::kFrames) + 1);
    // At least 1, so that a graph whose only frame is frame 1 does not divide by zero; as a double
    // it also keeps the division in `at` from truncating.
    const double span = std::max(1, lastFrame - firstFrame);
    // Maps a frame and its HFD to a point of the plot. Qt's y grows downwards, so the height is
    // taken off the bottom; the clamp holds a value above the scale at the top edge.
    const auto at = [&](int frame, double hfd) {
        return QPointF(plot.left() + (frame - firstFrame) / span * plot.width(),
                       plot.bottom() - std::clamp(hfd / top, 0.0, 1.0) * plot.height());
    };
    painter.drawText(QRectF(0, plot.top() - 6, 22, 12), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(top, 'f', 1));
    painter.drawText(QRectF(0, plot.bottom() - 6, 22, 12), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("0"));
    QPainterPath line;
    // Points are placed by frame number, not by index, so a frame absent from the graph leaves its
    // gap in x and the line runs straight across it.
    for (const auto& point : watch_.graph) {
        if (point.frame < firstFrame) continue;
        if (line.elementCount() == 0)
            line.moveTo(at(point.frame, point.hfd));
        else
            line.lineTo(at(point.frame, point.hfd));
    }
    painter.setPen(QPen(kGreen, 1.5));
    painter.drawPath(line);
    // The best since the reset: a level line, and a ring where it was taken when still shown.
    if (watch_.best) {
        const double y = at(firstFrame, watch_.best->hfd).y();
        painter.setPen(QPen(kDimGreen, 1, Qt::DashLine));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        // The best may be older than the frames shown: with frames 151 to 250 on show, a best from
        // frame 120 keeps its level line but gets no ring.
        if (watch_.best->frame >= firstFrame) {
            painter.setPen(QPen(kGreen, 1.5));
            painter.drawEllipse(at(watch_.best->frame, watch_.best->hfd), 4, 4);
        }
    }
}

FocusStarWindow::FocusStarWindow(Program& program)
    : Form(program, "FocusStar", QStringLiteral("Focus Star")) {
    hideOnClose = true;
    setWindowFlags(Qt::Tool);
    blackAndGreen(this);
    starPanel = new StarPanel(this, p.state.star);
    starPanel->setGeometry(0, 0, 240, 190);
    resetGraph = makeButton(this, "resetGraph", QStringLiteral("Reset"), QRect(4, 194, 70, 23),
                            QStringLiteral("Start the graph and the best value afresh"));
    measureFull = makeButton(
        this, "measureFull", QStringLiteral("Measure Full Frame"), QRect(78, 194, 158, 23),
        QStringLiteral("Measure the brightest star of the full frame on show"));
    setFixedSize(240, 221);
    fitCaptions();
    core::Core& core = p.core;
    onClick(resetGraph, [&core] { core.focusAid.resetGraph(); });
    onClick(measureFull, [&core] { core.focusAid.measureFullFrame(); });
    refresh();
}

// Painted digits mean nothing to a screen reader, so the same facts are set as the description.
// update only schedules the painting.
void FocusStarWindow::refresh() {
    starPanel->setAccessibleDescription(starPanel->summary());
    starPanel->update();
}

} // namespace ombrel::app
