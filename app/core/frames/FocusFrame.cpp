// The focus frame (its place and size in the main window's pixels, kept in the Run window's
// boxes) and the reticle centred on it: moves, centre, default, grow, shrink, placing by a
// click on the full frame.
//
// The full frame's image lies at x 0, y 8 of the main window; the frame's position is its
// top-left corner there, its size in image pixels. The position boxes may hold half pixels
// after centring or resizing; the frame is drawn at the values rounded half to even.
#include "app/core/frames/FocusFrame.hpp"
#include "app/core/settings/SettingsStore.hpp"

#include <algorithm>

#include <cmath>

namespace ombrel::core {

namespace {

constexpr double kImageTop = 8;
constexpr double kImageLeft = 0;

int rounded(double value) {
    return roundToInt16(value);
}

} // namespace

FocusFrame::Place FocusFrame::place() const {
    const FocusFrameValues& r = focusFrame_;
    return {rounded(r.focusX), rounded(r.focusY), rounded(r.focusWidth), rounded(r.focusHeight)};
}

void FocusFrame::setPosition(double x, double y) {
    focusFrame_.focusX = x;
    focusFrame_.focusY = y;
}

void FocusFrame::setSize(double width, double height) {
    focusFrame_.focusWidth = width;
    focusFrame_.focusHeight = height;
}

// --- moves by the step P, each stopping at its side of the image ---

void FocusFrame::moveLeft() {
    const FocusFrameValues& r = focusFrame_;
    const int p = r.focusMoveStep.int16();
    const int left = place().left;
    const double x = left - p > 1 ? left - p : 1;
    setPosition(x, r.focusY);
    centreReticle();
}

void FocusFrame::moveRight() {
    const FocusFrameValues& r = focusFrame_;
    const int p = r.focusMoveStep.int16();
    const double x = r.focusX, w = r.focusWidth;
    setPosition(x + p + w < frames_.fullFrameWidth ? x + p : frames_.fullFrameWidth - w - 5,
                r.focusY);
    centreReticle();
}

void FocusFrame::moveUp() {
    const FocusFrameValues& r = focusFrame_;
    const int p = r.focusMoveStep.int16();
    const double y = r.focusY;
    setPosition(r.focusX, y - p > 10 ? y - p : 10);
    centreReticle();
}

void FocusFrame::moveDown() {
    const FocusFrameValues& r = focusFrame_;
    const int p = r.focusMoveStep.int16();
    const double y = r.focusY, h = r.focusHeight;
    setPosition(r.focusX,
                y + p + h < frames_.fullFrameHeight ? y + p : frames_.fullFrameHeight - h + 8);
    centreReticle();
}

// --- centre, default, grow, shrink ---

void FocusFrame::centre() {
    const FocusFrameValues& r = focusFrame_;
    // The top without the image's 8-pixel offset.
    setPosition(frames_.fullFrameWidth / 2.0 - r.focusWidth / 2.0,
                frames_.fullFrameHeight / 2.0 - r.focusHeight / 2.0);
    centreReticle();
}

void FocusFrame::setDefault() {
    setSize(100, 100);
    centre();
    resizeBuffers();
    centreReticle();
}

void FocusFrame::enlarge() {
    const FocusFrameValues& r = focusFrame_;
    const int s = r.focusSizeStep.int16();
    const double x = r.focusX, y = r.focusY;
    const double w = r.focusWidth, h = r.focusHeight;
    // Only the right and bottom edges are looked at: the frame grows about its centre, from
    // where it is drawn (203.5 grows to 201.5 by 5: the frame stood at 204).
    if (x + w + s <= frames_.fullFrameWidth && y + h + s <= frames_.fullFrameHeight + kImageTop) {
        const Place drawn = place();
        setSize(w + s, h + s);
        setPosition(drawn.left - s / 2.0, drawn.top - s / 2.0);
    }
    // Granted or refused, the focus buffers start again empty at the frame's size.
    resizeBuffers();
    centreReticle();
}

void FocusFrame::shrink() {
    const FocusFrameValues& r = focusFrame_;
    const int s = r.focusSizeStep.int16();
    const double w = r.focusWidth, h = r.focusHeight;
    if (h - s > 1 && w - s > 1) {
        const Place drawn = place();
        setSize(w - s, h - s);
        setPosition(drawn.left + s / 2.0, drawn.top + s / 2.0);
    }
    resizeBuffers();
    centreReticle();
}

void FocusFrame::placeAt(double cx, double cy) {
    const FocusFrameValues& r = focusFrame_;
    const double w = r.focusWidth, h = r.focusHeight;
    double top = kImageTop + 2;
    if (cy - h / 2 > kImageTop + 5)
        top = frames_.fullFrameHeight - kImageTop > cy + h / 2
                  ? cy - h / 2 + 10
                  : frames_.fullFrameHeight - h + kImageTop;
    double left = kImageLeft;
    if (cx - w / 2 > kImageLeft)
        left = frames_.fullFrameWidth > cx + w / 2 ? cx - w / 2
                                                   : kImageLeft + frames_.fullFrameWidth - w - 5;
    setPosition(left, top);
    centreReticle();
}

// --- the focus buffers ---

void FocusFrame::resizeBuffers() {
    const int columns = std::max<int>(0, roundToInt16(focusFrame_.focusWidth));
    const int rows = std::max<int>(0, roundToInt16(focusFrame_.focusHeight));
    frames_.focusBuffer.dim(columns, rows);
    frames_.focusDarkBuffer.dim(columns, rows);
}

// --- the reticle ---

void FocusFrame::centreReticle() {
    FocusFrameValues& r = focusFrame_;
    const Place frame = place();
    r.reticleTop = frame.top - r.reticleSize / 2.0 + r.focusHeight / 2.0;
    r.reticleLeft = frame.left - r.reticleSize / 2.0 + r.focusWidth / 2.0;
    changed_();
}

void FocusFrame::toggleReticle() {
    focusFrame_.reticle = !focusFrame_.reticle;
    centreReticle();
}

void FocusFrame::enlargeReticle() {
    FocusFrameValues& r = focusFrame_;
    if (r.focusHeight > r.reticleSize) r.reticleSize += r.focusSizeStep.int16();
    centreReticle();
}

void FocusFrame::shrinkReticle() {
    FocusFrameValues& r = focusFrame_;
    const int s = r.focusSizeStep.int16();
    if (r.reticleSize > s) r.reticleSize -= s;
    centreReticle();
}

void FocusFrame::fitLoadedImage(int width, int height) {
    frames_.focusBuffer.dim(width, height);
    focusFrame_.focusWidth = width;
    focusFrame_.focusHeight = height;
    focusFrame_.focusX = (frames_.fullFrameWidth - width) / 2.0;
    focusFrame_.focusY = (frames_.fullFrameHeight - height) / 2.0;
    centreReticle();
}

void FocusFrame::hideReticle() {
    reticleWasOn_ = focusFrame_.reticle;
    focusFrame_.reticle = false;
}

void FocusFrame::showReticleAgain() {
    if (reticleWasOn_) focusFrame_.reticle = true;
}

} // namespace ombrel::core
