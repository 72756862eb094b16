// The focus frame (its place and size in the main window's pixels, kept in the Run window's
// boxes) and the reticle centred on it: moves, centre, default, grow, shrink, placing by a
// click on the full frame.
//
// The full frame's image lies at x 0, y 8 of the main window; the frame's position is its
// top-left corner there, its size in image pixels. The position boxes may hold half pixels
// after centring or resizing; the frame is drawn at the values rounded half to even.
#include "app/core/Core.hpp"

#include <cmath>

namespace ombrel::core {

namespace {

constexpr double kImageTop = 8;
constexpr double kImageLeft = 0;

double number(const QString& text) {
    return leadingNumber(text);
}

int rounded(const QString& text) {
    return leadingInt16(text);
}

} // namespace

Core::FramePlace Core::focusFramePlace() const {
    const RunValues& r = state.run;
    return {rounded(r.FocusXPos), rounded(r.FocusYPos), rounded(r.FocusXSize),
            rounded(r.focusYSize)};
}

void Core::setFocusPosition(double x, double y) {
    state.run.FocusXPos = numberText(x);
    state.run.FocusYPos = numberText(y);
}

void Core::setFocusSize(double width, double height) {
    state.run.FocusXSize = numberText(width);
    state.run.focusYSize = numberText(height);
}

// --- moves by the step P, each stopping at its side of the image ---

void Core::moveFocusLeft() {
    const RunValues& r = state.run;
    const int p = rounded(r.FocusXOffset);
    const int left = focusFramePlace().left;
    const double x = left - p > 1 ? left - p : 1;
    setFocusPosition(x, number(r.FocusYPos));
    centreReticle();
}

void Core::moveFocusRight() {
    const RunValues& r = state.run;
    const int p = rounded(r.FocusXOffset);
    const double x = number(r.FocusXPos), w = number(r.FocusXSize);
    setFocusPosition(x + p + w < state.xMax ? x + p : state.xMax - w - 5, number(r.FocusYPos));
    centreReticle();
}

void Core::moveFocusUp() {
    const RunValues& r = state.run;
    const int p = rounded(r.FocusXOffset);
    const double y = number(r.FocusYPos);
    setFocusPosition(number(r.FocusXPos), y - p > 10 ? y - p : 10);
    centreReticle();
}

void Core::moveFocusDown() {
    const RunValues& r = state.run;
    const int p = rounded(r.FocusXOffset);
    const double y = number(r.FocusYPos), h = number(r.focusYSize);
    setFocusPosition(number(r.FocusXPos), y + p + h < state.yMax ? y + p : state.yMax - h + 8);
    centreReticle();
}

// --- centre, default, grow, shrink ---

void Core::centreFocusFrame() {
    const RunValues& r = state.run;
    // The top without the image's 8-pixel offset.
    setFocusPosition(state.xMax / 2.0 - number(r.FocusXSize) / 2.0,
                     state.yMax / 2.0 - number(r.focusYSize) / 2.0);
    centreReticle();
}

void Core::defaultFocusFrame() {
    setFocusSize(100, 100);
    centreFocusFrame();
    resizeFocusBuffers();
    centreReticle();
}

void Core::enlargeFocusFrame() {
    const RunValues& r = state.run;
    const int s = rounded(r.focusXSizeOffset);
    const double x = number(r.FocusXPos), y = number(r.FocusYPos);
    const double w = number(r.FocusXSize), h = number(r.focusYSize);
    // Only the right and bottom edges are looked at: the frame grows about its centre, from
    // where it is drawn (203.5 grows to 201.5 by 5: the frame stood at 204).
    if (x + w + s <= state.xMax && y + h + s <= state.yMax + kImageTop) {
        const FramePlace drawn = focusFramePlace();
        setFocusSize(w + s, h + s);
        setFocusPosition(drawn.left - s / 2.0, drawn.top - s / 2.0);
    }
    // Granted or refused, the focus buffers start again empty at the frame's size.
    resizeFocusBuffers();
    centreReticle();
}

void Core::shrinkFocusFrame() {
    const RunValues& r = state.run;
    const int s = rounded(r.focusXSizeOffset);
    const double w = number(r.FocusXSize), h = number(r.focusYSize);
    if (h - s > 1 && w - s > 1) {
        const FramePlace drawn = focusFramePlace();
        setFocusSize(w - s, h - s);
        setFocusPosition(drawn.left + s / 2.0, drawn.top + s / 2.0);
    }
    resizeFocusBuffers();
    centreReticle();
}

void Core::placeFocusFrame(double cx, double cy) {
    const RunValues& r = state.run;
    const double w = number(r.FocusXSize), h = number(r.focusYSize);
    double top = kImageTop + 2;
    if (cy - h / 2 > kImageTop + 5)
        top = state.yMax - kImageTop > cy + h / 2 ? cy - h / 2 + 10 : state.yMax - h + kImageTop;
    double left = kImageLeft;
    if (cx - w / 2 > kImageLeft)
        left = state.xMax > cx + w / 2 ? cx - w / 2 : kImageLeft + state.xMax - w - 5;
    setFocusPosition(left, top);
    centreReticle();
}

// --- the reticle ---

void Core::centreReticle() {
    RunValues& r = state.run;
    const FramePlace frame = focusFramePlace();
    r.reticleTop = frame.top - r.reticleSize / 2.0 + number(r.focusYSize) / 2.0;
    r.reticleLeft = frame.left - r.reticleSize / 2.0 + number(r.FocusXSize) / 2.0;
    changed();
}

void Core::toggleReticle() {
    state.run.reticle = !state.run.reticle;
    centreReticle();
}

void Core::enlargeReticle() {
    RunValues& r = state.run;
    if (number(r.focusYSize) > r.reticleSize) r.reticleSize += rounded(r.focusXSizeOffset);
    centreReticle();
}

void Core::shrinkReticle() {
    RunValues& r = state.run;
    const int s = rounded(r.focusXSizeOffset);
    if (r.reticleSize > s) r.reticleSize -= s;
    centreReticle();
}

} // namespace ombrel::core
