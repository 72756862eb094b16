/*
 * Builds the frameless Info window and works out where its fields go. computeInfoLayout turns a
 * width and the binned flag into rectangles in twips without touching any widget; applyLayout then
 * converts them to pixels and moves the widgets. The constructor creates the widgets first and
 * applies a starting layout, and later layouts reuse the same widgets. Field numbers tie together
 * the design table, the groups, the layout and Text1, so they must agree in all four.
 */
#include "app/Stats.hpp"

#include "app/Program.hpp"

#include <QMouseEvent>
#include <QPalette>
#include <QWindow>

#include <cmath>

namespace ombrel::app {

namespace {

struct FieldDesign {
    const char* text;
    double width;
    const char* tip;
    Qt::Alignment align;
};

// Start texts, widths (twips) and tool tips of Text1(0) .. Text1(19). Field 16 is not used.
const FieldDesign kFields[20] = {
    {"This", 615, "Details of the image currently being taken", Qt::AlignLeft},
    {"00:00:00", 700, "Time remaining for the current exposure in mm:ss", Qt::AlignLeft},
    {"of", 350, "", Qt::AlignHCenter},
    {"", 500, "Current filter being used", Qt::AlignLeft},
    {"Shown", 615, "Which file is currently displayed?", Qt::AlignLeft},
    {"None", 1560, "UnSaved or the filename of the displayed file", Qt::AlignLeft},
    {"Ending", 615, "The Estimated run completion Time based on the computer clock.",
     Qt::AlignLeft},
    {"", 1060, "Current image through this filter", Qt::AlignLeft},
    {"Darks", 615, "Which Dark frames are loaded?", Qt::AlignLeft},
    {"None", 700, "Full= Fullframe. Foc = Focusframe. Preceded by - means not loaded.",
     Qt::AlignLeft},
    {" All", 615, "Imaging Run Statistics", Qt::AlignLeft},
    {"00:00:00", 700, "Total time remaining for the run in hh:mm:ss", Qt::AlignLeft},
    {"Filter", 615, "Details of the image currently being taken", Qt::AlignLeft},
    {"", 700, "The Estimated run completion Time based on the computer clock.", Qt::AlignLeft},
    {"Saved", 615, "", Qt::AlignLeft},
    {"", 350, "The total number of images saved", Qt::AlignRight},
    {"", 0, "", Qt::AlignLeft},
    {"", 350, "The total number of images for the run", Qt::AlignLeft},
    {"DLoadT", 615, "DownloadTime in seconds for the current displayed image", Qt::AlignLeft},
    {"", 700, "Estimated Download Time in Seconds", Qt::AlignLeft},
};

constexpr double kRowHeight = 240;
constexpr double kStripHeight = 50;

// The four taller fields are those of the last group in kGroups.
double fieldHeight(int index) {
    return index == 4 || index == 5 || index == 18 || index == 19 ? 285 : kRowHeight;
}

// Groups in the order they are laid out. The fields of one group always share a row, so a caption
// is not parted from its value. Field 16 is in no group and gets no rectangle.
const std::vector<std::vector<int>> kGroups = {{10, 11}, {0, 1}, {12, 3, 7},    {14, 15, 2, 17},
                                               {6, 13},  {8, 9}, {18, 19, 4, 5}};

// Position and size are rounded separately, each to the nearest pixel.
QRect toPixels(const QRectF& twips) {
    auto px = [](double v) { return static_cast<int>(std::lround(v / kTwipsPerPixel)); };
    return QRect(px(twips.x()), px(twips.y()), px(twips.width()), px(twips.height()));
}

// Line edits paint with Text and Base, plain widgets with WindowText and Window; setting both
// pairs lets one function serve both kinds.
void colour(QWidget* w, QColor text, QColor background) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Window, background);
    w->setPalette(palette);
}

} // namespace

// Fills rows from left to right below the progress strip. At 7680 twips, not binned, the first
// four groups take 1315 + 1315 + 2175 + 1665 = 6470. The fifth would reach 7785, so it starts a
// new row at 290, where the rest fit. Messages follows at 530 and the height is 770.
InfoLayout computeInfoLayout(double widthTwips, bool binned) {
    InfoLayout layout;
    layout.width = widthTwips;
    layout.picInProg = QRectF(0, 0, widthTwips, kStripHeight);
    const double h = kRowHeight; // the height of field 10
    double top = kStripHeight;
    double left = 0;
    bool first = true;
    for (size_t g = 0; g < kGroups.size(); ++g) {
        const auto& group = kGroups[g];
        double groupWidth = 0;
        for (int f : group)
            groupWidth += kFields[f].width;
        // Binned gives each group its own row; otherwise a group moves down when it would reach or
        // pass the right edge. The first group is exempt, or an empty row would open the window.
        if (!first && (binned || left + groupWidth >= widthTwips)) {
            top += h;
            left = 0;
        }
        // The narrow window keeps the row of the unused field 16 free: G is the eighth row.
        if (binned && g + 1 == kGroups.size()) top += h;
        first = false;
        for (int f : group) {
            layout.fields[static_cast<size_t>(f)] =
                QRectF(left, top, kFields[f].width, fieldHeight(f));
            left += kFields[f].width;
        }
    }
    // Always one row below the last group. Binned, that group lies at 50 + 7 * 240 = 1730, so
    // Messages is at 1970 and the height is 2210.
    layout.Messages = QRectF(0, top + h, widthTwips, h);
    layout.height = layout.Messages.top() + h;
    return layout;
}

Stats::Stats(Program& program) : Form(program, "Stats", QStringLiteral("Ombrel Stats")) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // Without this a child or plain widget need not paint its palette's background.
    setAutoFillBackground(true);
    setBlackBackground();

    picInProg = new QWidget(this);
    picInProg->setObjectName(QStringLiteral("picInProg"));
    picInProg->setAutoFillBackground(true);
    colour(picInProg, Qt::green, Qt::black);

    for (int i = 0; i < 20; ++i) {
        // The window is the parent, so Qt deletes the fields along with it.
        auto* field = new QLineEdit(QString::fromLatin1(kFields[i].text), this);
        field->setObjectName(QStringLiteral("Text1_%1").arg(i));
        field->setReadOnly(true);
        field->setFrame(false);
        field->setFocusPolicy(Qt::NoFocus);
        field->setToolTip(QString::fromLatin1(kFields[i].tip));
        field->setAlignment(kFields[i].align | Qt::AlignVCenter);
        field->setTextMargins(0, 0, 0, 0);
        // Even numbers are captions and get grey; odd numbers hold the values and get green.
        colour(field, i % 2 == 0 ? QColor(128, 128, 128) : QColor(0, 255, 0), Qt::black);
        // The unused field is still created, so that Text1 has no null entry and the numbers after
        // it do not shift.
        if (i == 16) field->hide();
        Text1[static_cast<size_t>(i)] = field;
    }

    Messages = new QLineEdit(QStringLiteral("Messages"), this);
    Messages->setObjectName(QStringLiteral("Messages"));
    Messages->setReadOnly(true);
    Messages->setFrame(false);
    Messages->setFocusPolicy(Qt::NoFocus);
    Messages->setToolTip(QStringLiteral("Red messages are errors, Green are info."));
    colour(Messages, QColor(0, 255, 0), Qt::black);
    // Mouse events go to the line edit and not to the window, so dragging works only through this
    // filter.
    Messages->installEventFilter(this);
    Messages->setCursor(Qt::SizeAllCursor);

    QFont small = font();
    // Child widgets take over the window's font, so this one call covers the fields and the
    // Message line.
    small.setPointSizeF(7);
    setFont(small);

    // As designed: the width of the SXL8's main window, fields in three rows.
    applyLayout(computeInfoLayout(7680, false));
}

// The window's own size is passed on in twips, while the children need pixels. Field 16 is
// skipped, as its rectangle is never filled in.
void Stats::applyLayout(const InfoLayout& layout) {
    setWidth(layout.width);
    setHeight(layout.height);
    picInProg->setGeometry(toPixels(layout.picInProg));
    for (size_t i = 0; i < 20; ++i)
        if (i != 16) Text1[i]->setGeometry(toPixels(layout.fields[i]));
    Messages->setGeometry(toPixels(layout.Messages));
}

void Stats::setBlackBackground() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
}

bool Stats::eventFilter(QObject* watched, QEvent* event) {
    // The window has no title bar: the Message line stands in for it.
    if (watched == Messages && event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        // Only a move with the left button held starts a drag, and the native window must already
        // exist. The move is then left to the window system, and returning true keeps the line
        // edit from selecting text meanwhile.
        if ((move->buttons() & Qt::LeftButton) && windowHandle() != nullptr) {
            windowHandle()->startSystemMove();
            return true;
        }
    }
    return Form::eventFilter(watched, event);
}

} // namespace ombrel::app
