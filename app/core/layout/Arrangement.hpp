// Where the four windows go: the main window sized to the camera's frame, Setup Run left of it,
// Run right of it, Info below it, or where the operator last left them. Pure arithmetic in
// twips (15 per pixel at 96 dots per inch) on the windows' outer sizes; the windows apply it.
#pragma once

#include "app/core/camera/CameraNames.hpp"

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <array>
#include <optional>

namespace ombrel::core {

inline constexpr double kTwipsPerPixel = 15.0;

// The main window's area under its title: the image, the menu bar and a margin (55 pixels, 70
// binned, more than the frame), in pixels.
QSize mainWindowPixels(FrameSize frame, bool binned);

// A stored position: top and left in twips; a top of 0 means none is stored.
struct StoredPlace {
    double top = 0;
    double left = 0;
    bool stored() const { return top != 0; }
};

// The main window, centred on the screen (together with the Info window below it, when both
// fit), or at its stored place.
QPointF placeMain(QSizeF screen, QSizeF main, double infoHeight, StoredPlace stored);
// Setup Run: left of the main window, top with it.
QPointF placeSetup(QSizeF screen, QRectF main, QSizeF window, StoredPlace stored);
// Run: right of the main window, top with it (against the screen's right edge when it does not
// fit beside it).
QPointF placeRun(QSizeF screen, QRectF main, QSizeF window, StoredPlace stored);
// Info: below the main window and as wide (at the screen's foot when it does not fit).
QPointF placeInfo(QSizeF screen, QRectF main, double infoHeight, StoredPlace stored);

// The narrow-screen arrangement; nothing when the default one fits (main + Run + Setup Run
// side by side), in which case Auto Arrange is Panic.
struct AutoPlaces {
    QPointF main, run, setupRun, info;
};
std::optional<AutoPlaces> autoArrangement(QSizeF screen, QSizeF main, QSizeF run, QSizeF setupRun);

// Where the Info window's fields go, in twips.
struct InfoLayout {
    double width = 0;
    double height = 0;
    QRectF readoutStrip;
    std::array<QRectF, 20> fields{};
    QRectF messageLine;
};

// The widths (twips) of the Info window's fields 0 .. 19 ("Text1_0" .. "Text1_19"); field 16 is
// not used.
extern const std::array<double, 20> kInfoFieldWidths;

// Groups of fields side by side, a new row when a group would reach the window's width; every
// group on a row of its own when binned (the narrow window).
InfoLayout computeInfoLayout(double widthTwips, bool binned);

} // namespace ombrel::core
