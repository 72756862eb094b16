/*
 * Shows run figures in a borderless window built from a table of twenty fields. One index ties
 * everything together: row i of the table, fields[i] and the rectangle i of the core's layout are
 * the same field, with labels at even numbers and values at odd ones. refresh() fills the values
 * from p.state.info, while showReadProgress() writes the bar and field 19 in between, until a
 * refresh finds the camera idle. Since there is no title bar, mouse moves on the Message line are
 * filtered to drag the window.
 */
#include "app/windows/InfoWindow.hpp"

#include "app/windows/Program.hpp"

#include <QMouseEvent>
#include <QPalette>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace ombrel::app {

namespace {

// One row of kFields. A row's position is the number of its field, so rows cannot be moved or
// inserted without also changing the layout and refresh(). The texts are read as Latin-1.
struct FieldDesign {
    const char* text;
    const char* name; // what a screen reader calls the field
    const char* tip;
    Qt::Alignment align;
};

// Start texts, names and tool tips of the fields 0 .. 19 ("Text1_0" .. "Text1_19"). Field 16 is
// not used.
const FieldDesign kFields[20] = {
    {"This", "This", "Details of the image currently being taken", Qt::AlignLeft},
    {"00:00:00", "Exposure remaining", "Time remaining for the current exposure in mm:ss",
     Qt::AlignLeft},
    {"of", "of", "", Qt::AlignHCenter},
    {"", "Current filter", "Current filter being used", Qt::AlignLeft},
    {"Shown", "Shown", "Which file is currently displayed?", Qt::AlignLeft},
    {"None", "Shown file", "UnSaved or the filename of the displayed file", Qt::AlignLeft},
    {"Ending", "Ending", "The Estimated run completion Time based on the computer clock.",
     Qt::AlignLeft},
    {"", "Image through this filter", "Current image through this filter", Qt::AlignLeft},
    {"Darks", "Darks", "Which Dark frames are loaded?", Qt::AlignLeft},
    {"None", "Darks loaded", "Full= Fullframe. Foc = Focusframe. Preceded by - means not loaded.",
     Qt::AlignLeft},
    {" All", "All", "Imaging Run Statistics", Qt::AlignLeft},
    {"00:00:00", "Run remaining", "Total time remaining for the run in hh:mm:ss", Qt::AlignLeft},
    {"Filter", "Filter", "Details of the image currently being taken", Qt::AlignLeft},
    {"", "Estimated end", "The Estimated run completion Time based on the computer clock.",
     Qt::AlignLeft},
    {"Saved", "Saved", "", Qt::AlignLeft},
    {"", "Images saved", "The total number of images saved", Qt::AlignRight},
    {"", "", "", Qt::AlignLeft},
    {"", "Images in the run", "The total number of images for the run", Qt::AlignLeft},
    {"DLoadT", "DLoadT", "DownloadTime in seconds for the current displayed image",
     Qt::AlignLeft},
    {"", "Download time", "Estimated Download Time in Seconds", Qt::AlignLeft},
};

// Position and size are rounded separately, so a right edge can differ by a pixel from the exact
// one: a left of 1.4 and a width of 1.4 pixels give 1 + 1 = 2, while 2.8 would round to 3.
QRect toPixels(const QRectF& twips) {
    auto px = [](double v) { return static_cast<int>(std::lround(v / kTwipsPerPixel)); };
    return QRect(px(twips.x()), px(twips.y()), px(twips.width()), px(twips.height()));
}

// Both pairs of roles are set because a line edit draws Text on Base, while a plain widget fills
// itself with Window.
void colour(QWidget* w, QColor text, QColor background) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Window, background);
    w->setPalette(palette);
}

} // namespace

InfoWindow::InfoWindow(Program& program)
    : Form(program, "Stats", QStringLiteral("Ombrel Stats")) {
    hideOnClose = true;
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAutoFillBackground(true);
    setBlackBackground();

    readoutStrip = new QWidget(this);
    readoutStrip->setObjectName(QStringLiteral("picInProg"));
    readoutStrip->setAutoFillBackground(true);
    colour(readoutStrip, Qt::green, Qt::black);
    // A child of the strip, so its geometry counts from the strip's corner and it is clipped to
    // the strip.
    progress = new QWidget(readoutStrip);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setAutoFillBackground(true);
    colour(progress, Qt::green, QColor(0, 160, 0));
    progress->hide();

    for (int i = 0; i < 20; ++i) {
        auto* field = new QLineEdit(QString::fromLatin1(kFields[i].text), this);
        field->setObjectName(QStringLiteral("Text1_%1").arg(i));
        field->setReadOnly(true);
        field->setFrame(false);
        // A read-only line edit still takes the keyboard focus by default; this keeps clicks and
        // the Tab key from giving it to the fields.
        field->setFocusPolicy(Qt::NoFocus);
        field->setToolTip(QString::fromLatin1(kFields[i].tip));
        field->setAccessibleName(QString::fromLatin1(kFields[i].name));
        field->setAlignment(kFields[i].align | Qt::AlignVCenter);
        field->setTextMargins(0, 0, 0, 0);
        // Even fields are the grey labels, odd fields the green values.
        colour(field, i % 2 == 0 ? QColor(128, 128, 128) : QColor(0, 255, 0), Qt::black);
        // Field 16 is still created so that the numbers after it keep their places. A child hidden
        // explicitly stays hidden when its window is shown.
        if (i == 16) field->hide();
        fields[static_cast<size_t>(i)] = field;
    }

    messageLine = new QLineEdit(QStringLiteral("Messages"), this);
    messageLine->setObjectName(QStringLiteral("Messages"));
    messageLine->setReadOnly(true);
    messageLine->setFrame(false);
    messageLine->setFocusPolicy(Qt::NoFocus);
    messageLine->setToolTip(QStringLiteral("Red messages are errors, Green are info."));
    messageLine->setAccessibleName(QStringLiteral("Messages"));
    colour(messageLine, QColor(0, 255, 0), Qt::black);
    // Mouse events over the line go to the line and not to the window, so eventFilter() has to
    // watch for them here.
    messageLine->installEventFilter(this);
    messageLine->setCursor(Qt::SizeAllCursor);

    QFont small = font();
    small.setPointSizeF(7);
    setFont(small);

    // As designed: the width of the SXL8's main window, fields in three rows.
    applyLayout(core::computeInfoLayout(7680, false));
}

// The window's width and height are handed on as the layout gives them, while the rectangles
// inside it go through toPixels(). The progress bar is not placed here; it takes the new strip
// size at the next showReadProgress().
void InfoWindow::applyLayout(const core::InfoLayout& layout) {
    setWidth(layout.width);
    setHeight(layout.height);
    readoutStrip->setGeometry(toPixels(layout.readoutStrip));
    for (size_t i = 0; i < 20; ++i)
        if (i != 16) fields[i]->setGeometry(toPixels(layout.fields[i]));
    messageLine->setGeometry(toPixels(layout.messageLine));
}

void InfoWindow::refresh() {
    // The value boxes are the odd ones, in the fields' order; the even ones are their labels.
    using core::InfoField;
    // Entry n goes into field 2n + 1: Filter, n = 1, into field 3 and Download, n = 9, into field
    // 19. The order therefore matters, and an eleventh entry would index past the twenty fields.
    static constexpr InfoField shown[] = {
        InfoField::ExposureLeft, InfoField::Filter,  InfoField::Shown,   InfoField::FilterCount,
        InfoField::Darks,        InfoField::RunLeft, InfoField::EndTime, InfoField::Saved,
        InfoField::RunTotal,     InfoField::Download};
    for (size_t n = 0; n < std::size(shown); ++n)
        fields[2 * n + 1]->setText(core::infoText(p.state.info, shown[n]));
    // A read has ended: its bar goes.
    if (!p.core.capture.busy()) progress->hide();
}

void InfoWindow::showReadProgress(double seconds, double expectedSeconds) {
    if (seconds < 1.0) return;
    // With a strip 400 pixels wide, 3 seconds of an expected 12 give a bar of 100 pixels. At 15 of
    // 12 the share is held at 1, and an expected time of 0 or less also fills the strip, which
    // avoids the division.
    const double share = expectedSeconds > 0 ? std::min(1.0, seconds / expectedSeconds) : 1.0;
    progress->setGeometry(0, 0, static_cast<int>(readoutStrip->width() * share),
                          readoutStrip->height());
    progress->show();
    // Rounded to whole seconds, so 3.6 reads "4 s". It takes the place of the download time until
    // the next refresh() writes that back.
    fields[19]->setText(QStringLiteral("%1 s").arg(seconds, 0, 'f', 0));
}

void InfoWindow::showMessage(int16_t status, const QString& text) {
    QPalette palette = messageLine->palette();
    // Any status but 0 is red, negative ones included.
    palette.setColor(QPalette::Text, status == 0 ? QColor(0, 255, 0) : QColor(255, 0, 0));
    messageLine->setPalette(palette);
    messageLine->setText(text);
    // A long message starts at its beginning, not at its end.
    messageLine->setCursorPosition(0);
}

void InfoWindow::setBlackBackground() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
}

bool InfoWindow::eventFilter(QObject* watched, QEvent* event) {
    // The window has no title bar: the Message line stands in for it.
    if (watched == messageLine && event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        // windowHandle() is null until the window has a native window behind it. Once
        // startSystemMove() is called the window system carries on the drag, and returning true
        // keeps the line edit from selecting text with the same movement.
        if ((move->buttons() & Qt::LeftButton) && windowHandle() != nullptr) {
            windowHandle()->startSystemMove();
            return true;
        }
    }
    return Form::eventFilter(watched, event);
}

} // namespace ombrel::app
