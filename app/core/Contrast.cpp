// Contrast: the histogram of the shown frame, the stretch between a black and a white point
// (automatic, the Run window's Min and Max, or the histogram window's levels), the negative and
// Undo. The stretch rewrites the shown buffer in place through the image library; the raw full
// frame survives only in undoArray.
//
// The operator works in bands: a pixel's band is its value / 256, which is also its display
// level. Limits are handed to the library as band x 256.
#include "app/core/Core.hpp"

#include <algorithm>
#include <cmath>

namespace ombrel::core {

namespace {

using StretchRoutine = void(int32_t mode, float reserved, int32_t low, int32_t high,
                            uint16_t* pixels, int32_t count);

constexpr int32_t kStretch = 1;
constexpr int32_t kNegative = 2;

// The library reads its bounds as 16 bits: levels above 255 (up to 300 x 256) and numbers
// typed beyond the range stop at the ends.
int32_t libraryBound(int32_t value) {
    return std::clamp<int32_t>(value, 0, 65535);
}

int32_t pixelsOf(const FrameBuffer& buffer, double width, double height) {
    const double wanted = std::max(0.0, width) * std::max(0.0, height);
    return static_cast<int32_t>(std::min(wanted, static_cast<double>(buffer.pixels.size())));
}

} // namespace

// --- the histogram ---

void Core::countHistogram() {
    ProgramState& s = state;
    HistogramValues& h = s.histogram;
    // The limits start the wrong way round (low at 255, high at 0), so that the bands counted below
    // replace them.
    h.histLow = 255;
    h.histHigh = 0;
    // The Black and White level texts and their markers follow the current levels.
    h.blackLevelText = QStringLiteral(" ") + QString::number(h.blackLevel);
    h.whiteLevelText = QStringLiteral(" ") + QString::number(h.whiteLevel);
    drawMarkers();
    h.histCounts.fill(0);
    // Count every fifth run (a column of the program's view of the buffer, stored one after the
    // other); the full frame leaves ten pixels out at each end of a run.
    const auto count = [&h](const std::vector<uint16_t>& pixels, size_t first, size_t end) {
        end = std::min(end, pixels.size());
        for (size_t i = first; i < end; ++i)
            ++h.histCounts[pixels[i] >> 8];
    };
    if (s.run.focusDisplay) {
        const int runs = leadingInt16(s.run.focusWidth), length = leadingInt16(s.run.focusHeight);
        for (int k = 0; k < runs && length > 0; k += 5)
            count(s.frames.focusBuffer.pixels, static_cast<size_t>(k) * length,
                  static_cast<size_t>(k + 1) * length);
    } else {
        const int runs = s.frames.fullFrameWidth, length = s.frames.fullFrameHeight;
        for (int k = 0; k < runs && length > 20; k += 5)
            count(s.frames.fullBuffer.pixels, static_cast<size_t>(k) * length + 10,
                  static_cast<size_t>(k + 1) * length - 10);
    }
    // The limits are the lowest and highest bands that hold pixels; bands 0 and 255 never become
    // limits.
    for (int b = 0; b <= 255; ++b) {
        if (h.histCounts[b] == 0) continue;
        if (b > h.histHigh && b < 255) h.histHigh = b;
        if (b < h.histLow && b > 0) h.histLow = b;
    }
    changed();
}

void Core::drawMarkers() {
    HistogramValues& h = state.histogram;
    h.blackMarker = static_cast<int16_t>(h.blackLevel + 10);
    h.whiteMarker = static_cast<int16_t>(h.whiteLevel + 10);
}

// --- the stretch ---

void Core::stretchLimitsShown(int low, int high) {
    state.run.stretchMin = QString::number(low);
    state.run.stretchMax = QString::number(high);
}

void Core::stretchAndShow(bool afterReadout) {
    ProgramState& s = state;
    RunValues& r = s.run;
    HistogramValues& h = s.histogram;
    // The histogram first: the automatic limits come from it.
    countHistogram();
    // The limits: the histogram's when Auto is on or the stretch is not applied, the Black and
    // White levels when they are in use (both shown in the Min and Max boxes), otherwise the Min
    // and Max boxes as typed.
    int32_t low = 0, high = 0;
    if (!h.useLevels && (r.autoStretch || !r.applyStretch)) {
        low = h.histLow;
        high = h.histHigh;
        stretchLimitsShown(low, high);
    } else if (h.useLevels) {
        low = h.blackLevel;
        high = h.whiteLevel;
        stretchLimitsShown(low, high);
    } else {
        // The boxes as typed; an empty Min is black, an empty Max white.
        low = r.stretchMin.trimmed().isEmpty() ? 0 : leadingInt16(r.stretchMin);
        high = r.stretchMax.trimmed().isEmpty() ? 255 : leadingInt16(r.stretchMax);
    }
    // The limits are 8-bit bands and the stretch works on 16-bit pixels, so they are scaled by 256;
    // with ZF on, the boxes show the scaled limits.
    low *= 256;
    high *= 256;
    if (r.limitsAs16Bit) stretchLimitsShown(low, high);
    // Stretch the buffer in place, the focus frame or the full frame, over no more pixels than it
    // holds.
    if (r.applyStretch || h.useLevels) {
        const bool focus = r.focusDisplay;
        FrameBuffer& buffer = focus ? s.frames.focusBuffer : s.frames.fullBuffer;
        const int32_t pixels =
            focus ? pixelsOf(buffer, leadingNumber(r.focusWidth), leadingNumber(r.focusHeight))
                  : pixelsOf(buffer, s.frames.fullFrameWidth, s.frames.fullFrameHeight);
        if (pixels > 0)
            libraries.call<StretchRoutine>(kCamlib1, focus ? "focstretch" : "Framestretch",
                                           kStretch, 1.0f, libraryBound(low), libraryBound(high),
                                           buffer.data(), pixels);
    }
    // A stretch asked for by hand rather than after a readout takes the Histogram window down and
    // brings the main window forward to show the result.
    if (!afterReadout) {
        h.shown = false;
        if (listener_ != nullptr) listener_->mainWindowToFront();
    }
    changed();
    // Show the stretched frame in the display it belongs to.
    if (s.capture.mode == CaptureMode::Focusing || r.focusDisplay)
        acquisition.displayFocusFrame();
    else
        acquisition.displayFullFrame();
}

// --- the Min and Max boxes ---

bool Core::digitKeyAccepted(int keyCode) {
    if ((keyCode >= 48 && keyCode <= 57) || keyCode == 8) return true;
    message(QStringLiteral("Only numbers are allowed for quantities"), 1);
    return false;
}

bool Core::fileNameKeyAccepted(int keyCode) {
    if ((keyCode >= 'a' && keyCode <= 'z') || (keyCode >= 'A' && keyCode <= 'Z') ||
        (keyCode >= '0' && keyCode <= '9') || keyCode == '_' || keyCode == '-' || keyCode == 8)
        return true;
    message(QStringLiteral("Not a valid filename character"), 1);
    return false;
}

void Core::mouseIncrementUp() {
    QString& increment = state.setupRun.countIncrement;
    increment = QString::number(leadingInt32(increment) + 1);
    changed();
}

void Core::mouseIncrementDown() {
    QString& increment = state.setupRun.countIncrement;
    if (leadingInt32(increment) > 0) increment = QString::number(leadingInt32(increment) - 1);
    changed();
}

void Core::stretchMinKeyDown() {
    state.contrast.lastMinText = state.run.stretchMin;
}

void Core::stretchMaxKeyDown() {
    state.contrast.lastMaxText = state.run.stretchMax;
}

void Core::stretchMinKeyUp() {
    RunValues& r = state.run;
    if (r.stretchMin.isEmpty()) return;
    if (leadingNumber(r.stretchMin) < 0) {
        message(QStringLiteral("Minimum stretch is 0 "), 1);
        r.stretchMin = state.contrast.lastMinText;
    }
    if (r.stretchMax.isEmpty()) {
        changed();
        return;
    }
    if (leadingNumber(r.stretchMax) < leadingNumber(r.stretchMin)) {
        message(QStringLiteral("Min cannot be greater than the max"), 1);
        r.stretchMin = state.contrast.lastMinText;
    }
    changed();
}

void Core::stretchMaxKeyUp() {
    RunValues& r = state.run;
    if (r.stretchMax.isEmpty()) return;
    if (leadingNumber(r.stretchMax) >= 256) {
        message(QStringLiteral("Maximum stretch is 255"), 1);
        r.stretchMax = state.contrast.lastMaxText;
    }
    if (r.stretchMin.isEmpty()) {
        changed();
        return;
    }
    if (leadingNumber(r.stretchMax) < leadingNumber(r.stretchMin)) {
        message(QStringLiteral("Max cannot be less than the min"), 1);
        r.stretchMax = QString::number(state.contrast.savedMaxStretch);
    }
    changed();
}

// --- the buttons of the Pixel Values frame ---

void Core::setExtremeLimits() {
    RunValues& r = state.run;
    r.stretchMin = QStringLiteral("0");
    r.stretchMax = state.setupRun.bin2x2 ? QStringLiteral("80") : QStringLiteral("20");
    // Clearing Auto clears ZF, which puts the remembered limits back when it was on.
    setAutoStretch(false);
    changed();
}

void Core::autoStretchNow() {
    RunValues& r = state.run;
    if (r.focusDisplay &&
        (r.focusWidth != state.frames.shownFocusX || r.focusHeight != state.frames.shownFocusY)) {
        message(QStringLiteral("Focus Frame Size has changed. Cannot stretch."), 1);
        return;
    }
    const bool apply = r.applyStretch;
    r.applyStretch = true;
    stretchAndShow();
    r.applyStretch = apply;
    changed();
}

// --- the histogram window ---

bool Core::openLinearStretch() {
    RunValues& r = state.run;
    if (r.focusDisplay &&
        (r.focusWidth != state.frames.shownFocusX || r.focusHeight != state.frames.shownFocusY)) {
        message(QStringLiteral("Focus Frame Size has changed. Cannot stretch."), 1);
        return false;
    }
    state.histogram.shown = true;
    countHistogram();
    return true;
}

void Core::histogramOk() {
    state.capture.stop(CaptureMode::Focusing);
    state.histogram.useLevels = true;
    stretchAndShow();
    state.histogram.useLevels = false;
}

void Core::histogramAuto() {
    state.histogram.useLevels = false;
    const bool apply = state.run.applyStretch;
    state.run.applyStretch = true;
    stretchAndShow();
    state.run.applyStretch = apply;
    changed();
}

void Core::histogramCancel() {
    state.histogram.shown = false;
    changed();
}

void Core::setBlackLevel(int level) {
    HistogramValues& h = state.histogram;
    h.blackLevel = static_cast<int16_t>(std::clamp(level, 0, 300));
    h.blackLevelText = QString::number(h.blackLevel);
    drawMarkers();
    changed();
}

void Core::setWhiteLevel(int level) {
    HistogramValues& h = state.histogram;
    h.whiteLevel = static_cast<int16_t>(std::clamp(level, 0, 300));
    h.whiteLevelText = QString::number(h.whiteLevel);
    drawMarkers();
    changed();
}

namespace {

// A level box's leading number, rounded down, within 0 to 300 (0 when it has none).
int levelOf(const QString& text) {
    return static_cast<int>(std::clamp(std::floor(leadingNumber(text)), 0.0, 300.0));
}

} // namespace

void Core::blackLevelEdited(const QString& text) {
    setBlackLevel(levelOf(text));
}

void Core::whiteLevelEdited(const QString& text) {
    setWhiteLevel(levelOf(text));
}

// --- negative and undo ---

void Core::invertImage() {
    ProgramState& s = state;
    if (s.run.focusDisplay) {
        const int32_t pixels = pixelsOf(s.frames.focusBuffer, leadingNumber(s.frames.shownFocusX),
                                        leadingNumber(s.frames.shownFocusY));
        if (pixels > 0)
            libraries.call<StretchRoutine>(kCamlib1, "Framestretch", kNegative, 1.0f, 0, 65535,
                                           s.frames.focusBuffer.data(), pixels);
        acquisition.bufferAddress = s.frames.focusBuffer.data();
        acquisition.displayFocusFrame();
    } else {
        const int32_t pixels =
            pixelsOf(s.frames.fullBuffer, s.frames.fullFrameWidth, s.frames.fullFrameHeight);
        if (pixels > 0)
            libraries.call<StretchRoutine>(kCamlib1, "Framestretch", kNegative, 1.0f, 0, 65535,
                                           s.frames.fullBuffer.data(), pixels);
        acquisition.displayFullFrame();
    }
}

void Core::undoToFrameAsRead() {
    if (state.run.focusDisplay) {
        message(QStringLiteral("Undo not available on focus frame"), 1);
        return;
    }
    restoreUndo();
    acquisition.displayFullFrame();
}

void Core::restoreUndo() {
    ProgramState& s = state;
    const size_t n = std::min(s.frames.undoBuffer.pixels.size(), s.frames.fullBuffer.pixels.size());
    std::copy_n(s.frames.undoBuffer.pixels.begin(), n, s.frames.fullBuffer.pixels.begin());
}

// --- the numeric boxes that count with the mouse ---

void Core::mouseNumberPress(int box, int button) {
    ProgramState& s = state;
    QString* text = nullptr;
    bool mayEqual = false; // the value may come down to the increment itself
    if (box >= 1 && box <= 6) {
        text = &s.setupRun.quantities[static_cast<size_t>(box - 1)];
        mayEqual = box != 1;
    } else if (box == 7) {
        text = &s.setupRun.startNumber;
        mayEqual = true;
    } else if (box == 8) {
        text = &s.run.focusMoveStep;
    } else if (box == 9) {
        text = &s.run.focusSizeStep;
    } else if (box == 10) {
        text = &s.run.stretchMin;
    } else if (box == 11) {
        text = &s.run.stretchMax;
    } else if (box == 12) {
        text = &s.run.waitSeconds;
    }
    if (text == nullptr) return;
    // The first press on a box only selects it.
    if (s.iface.mouseBox != box) {
        s.iface.mouseBox = static_cast<int16_t>(box);
        return;
    }
    s.iface.mouseBox = 0;
    const int value = leadingInt16(*text);
    const int increment = leadingInt16(s.setupRun.countIncrement);
    if (button == 1)
        *text = QString::number(value + increment);
    else if (mayEqual ? value >= increment : value > increment)
        *text = QString::number(value - increment);
    changed();
}

} // namespace ombrel::core
