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
    return {rounded(r.focusX), rounded(r.focusY), rounded(r.focusWidth), rounded(r.focusHeight)};
}

void Core::setFocusPosition(double x, double y) {
    state.run.focusX = numberText(x);
    state.run.focusY = numberText(y);
}

void Core::setFocusSize(double width, double height) {
    state.run.focusWidth = numberText(width);
    state.run.focusHeight = numberText(height);
}

// --- moves by the step P, each stopping at its side of the image ---

void Core::moveFocusLeft() {
    const RunValues& r = state.run;
    const int p = rounded(r.focusMoveStep);
    const int left = focusFramePlace().left;
    const double x = left - p > 1 ? left - p : 1;
    setFocusPosition(x, number(r.focusY));
    centreReticle();
}

void Core::moveFocusRight() {
    const RunValues& r = state.run;
    const int p = rounded(r.focusMoveStep);
    const double x = number(r.focusX), w = number(r.focusWidth);
    setFocusPosition(x + p + w < state.frames.fullFrameWidth ? x + p
                                                             : state.frames.fullFrameWidth - w - 5,
                     number(r.focusY));
    centreReticle();
}

void Core::moveFocusUp() {
    const RunValues& r = state.run;
    const int p = rounded(r.focusMoveStep);
    const double y = number(r.focusY);
    setFocusPosition(number(r.focusX), y - p > 10 ? y - p : 10);
    centreReticle();
}

void Core::moveFocusDown() {
    const RunValues& r = state.run;
    const int p = rounded(r.focusMoveStep);
    const double y = number(r.focusY), h = number(r.focusHeight);
    setFocusPosition(number(r.focusX), y + p + h < state.frames.fullFrameHeight
                                           ? y + p
                                           : state.frames.fullFrameHeight - h + 8);
    centreReticle();
}

// --- centre, default, grow, shrink ---

void Core::centreFocusFrame() {
    const RunValues& r = state.run;
    // The top without the image's 8-pixel offset.
    setFocusPosition(state.frames.fullFrameWidth / 2.0 - number(r.focusWidth) / 2.0,
                     state.frames.fullFrameHeight / 2.0 - number(r.focusHeight) / 2.0);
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
    const int s = rounded(r.focusSizeStep);
    const double x = number(r.focusX), y = number(r.focusY);
    const double w = number(r.focusWidth), h = number(r.focusHeight);
    // Only the right and bottom edges are looked at: the frame grows about its centre, from
    // where it is drawn (203.5 grows to 201.5 by 5: the frame stood at 204).
    if (x + w + s <= state.frames.fullFrameWidth &&
        y + h + s <= state.frames.fullFrameHeight + kImageTop) {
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
    const int s = rounded(r.focusSizeStep);
    const double w = number(r.focusWidth), h = number(r.focusHeight);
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
    const double w = number(r.focusWidth), h = number(r.focusHeight);
    double top = kImageTop + 2;
    if (cy - h / 2 > kImageTop + 5)
        top = state.frames.fullFrameHeight - kImageTop > cy + h / 2
                  ? cy - h / 2 + 10
                  : state.frames.fullFrameHeight - h + kImageTop;
    double left = kImageLeft;
    if (cx - w / 2 > kImageLeft)
        left = state.frames.fullFrameWidth > cx + w / 2
                   ? cx - w / 2
                   : kImageLeft + state.frames.fullFrameWidth - w - 5;
    setFocusPosition(left, top);
    centreReticle();
}

// --- the reticle ---

void Core::centreReticle() {
    RunValues& r = state.run;
    const FramePlace frame = focusFramePlace();
    r.reticleTop = frame.top - r.reticleSize / 2.0 + number(r.focusHeight) / 2.0;
    r.reticleLeft = frame.left - r.reticleSize / 2.0 + number(r.focusWidth) / 2.0;
    changed();
}

void Core::toggleReticle() {
    state.run.reticle = !state.run.reticle;
    centreReticle();
}

void Core::enlargeReticle() {
    RunValues& r = state.run;
    if (number(r.focusHeight) > r.reticleSize) r.reticleSize += rounded(r.focusSizeStep);
    centreReticle();
}

void Core::shrinkReticle() {
    RunValues& r = state.run;
    const int s = rounded(r.focusSizeStep);
    if (r.reticleSize > s) r.reticleSize -= s;
    centreReticle();
}

} // namespace ombrel::core
