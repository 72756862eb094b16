/*
 * Works out positions and sizes for the main, Run, Setup Run and Info windows, and for the fields
 * inside Info. The main window is placed first, since the other three take its rectangle to line
 * up with; a stored position overrides the calculation in each case. The narrow-screen arrangement
 * is a separate path that ignores stored positions. Nothing here touches a window or keeps state:
 * results depend on the arguments and the constant tables.
 */
#include "app/core/layout/Arrangement.hpp"

#include <cmath>
#include <vector>

namespace ombrel::core {

// A 640 x 480 frame gives 640 x 535 pixels, or 640 x 550 when binned.
QSize mainWindowPixels(FrameSize frame, bool binned) {
    return QSize(frame.columns, frame.rows + (binned ? 70 : 55));
}

QPointF placeMain(QSizeF screen, QSizeF main, double infoHeight, StoredPlace stored) {
    if (stored.stored()) return QPointF(stored.left, stored.top);
    const double left = (screen.width() - main.width()) / 2;
    // On a screen 16200 high, a main window of 8000 with an Info window of 1000 starts at 8100 -
    // 4500 = 3600. When the two do not fit, the top is 1, as StoredPlace reads 0 as nothing
    // stored.
    const double top = screen.height() > main.height() + infoHeight
                           ? screen.height() / 2 - (main.height() + infoHeight) / 2
                           : 1;
    return QPointF(left, top);
}

QPointF placeSetup(QSizeF screen, QRectF main, QSizeF window, StoredPlace stored) {
    if (stored.stored()) return QPointF(stored.left, stored.top);
    // A window that would run past the screen's foot is centred vertically instead of lined up
    // with the main window.
    const double top = screen.height() > main.top() + window.height()
                           ? main.top()
                           : screen.height() / 2 - window.height() / 2;
    const double left = main.left() - window.width();
    return QPointF(left > 0 ? left : 1, top);
}

QPointF placeRun(QSizeF screen, QRectF main, QSizeF window, StoredPlace stored) {
    if (stored.stored()) return QPointF(stored.left, stored.top);
    const double top = screen.height() > main.top() + window.height()
                           ? main.top()
                           : screen.height() / 2 - window.height() / 2;
    const double left = screen.width() > main.left() + main.width() + window.width()
                            ? main.left() + main.width()
                            : screen.width() - window.width();
    return QPointF(left, top);
}

QPointF placeInfo(QSizeF screen, QRectF main, double infoHeight, StoredPlace stored) {
    if (stored.stored()) return QPointF(stored.left, stored.top);
    const double below = main.top() + main.height();
    const double top = screen.height() > below + infoHeight ? below : screen.height() - infoHeight;
    return QPointF(main.left(), top);
}

// A screen exactly as wide as the three windows together still gets the arrangement; it has to be
// wider for the default one to apply.
std::optional<AutoPlaces> autoArrangement(QSizeF screen, QSizeF main, QSizeF run, QSizeF setupRun) {
    if (screen.width() > std::round(main.width() + run.width() + setupRun.width()))
        return std::nullopt;
    AutoPlaces places;
    places.main = QPointF(1, 1);
    places.run = QPointF(places.main.x() + main.width(), 1);
    // Setup Run shares Run's left edge and stands on the screen's foot, so the two take up a
    // single column beside the main window.
    places.setupRun = QPointF(places.run.x(), screen.height() - setupRun.height());
    places.info = QPointF(1, places.main.y() + main.height());
    return places;
}

const std::array<double, 20> kInfoFieldWidths = {615,  700, 350, 500, 615, 1560, 615,
                                                 1060, 615, 700, 615, 700, 615,  700,
                                                 615,  350, 0,   350, 615, 700};

namespace {

constexpr double kRowHeight = 240;
constexpr double kStripHeight = 50;

double fieldHeight(size_t index) {
    return index == 4 || index == 5 || index == 18 || index == 19 ? 285 : kRowHeight;
}

// Field numbers in display order. Field 16 is in no group, so its rectangle stays empty.
const std::vector<std::vector<size_t>> kGroups = {{10, 11}, {0, 1}, {12, 3, 7},    {14, 15, 2, 17},
                                                  {6, 13},  {8, 9}, {18, 19, 4, 5}};

} // namespace

// Unbinned at 9600 twips, the first six groups take 9100 and share the row at 50. The last needs
// 3490 more, so it starts a row at 290; the message line follows at 530 and the height is 770.
InfoLayout computeInfoLayout(double widthTwips, bool binned) {
    InfoLayout layout;
    layout.width = widthTwips;
    layout.readoutStrip = QRectF(0, 0, widthTwips, kStripHeight);
    const double h = kRowHeight; // the height of field 10
    double top = kStripHeight;
    double left = 0;
    bool first = true;
    for (size_t g = 0; g < kGroups.size(); ++g) {
        const auto& group = kGroups[g];
        double groupWidth = 0;
        for (size_t f : group)
            groupWidth += kInfoFieldWidths[f];
        // A group that would end exactly at the window's width wraps too. The first group never
        // does, which avoids an empty row on top of a very narrow window.
        if (!first && (binned || left + groupWidth >= widthTwips)) {
            top += h;
            left = 0;
        }
        // The narrow window keeps the row of the unused field 16 free: G is the eighth row.
        if (binned && g + 1 == kGroups.size()) top += h;
        first = false;
        for (size_t f : group) {
            layout.fields[f] = QRectF(left, top, kInfoFieldWidths[f], fieldHeight(f));
            left += kInfoFieldWidths[f];
        }
    }
    layout.messageLine = QRectF(0, top + h, widthTwips, h);
    layout.height = layout.messageLine.top() + h;
    return layout;
}

} // namespace ombrel::core
