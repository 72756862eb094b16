// Contrast: the histogram of the shown frame, the stretch between a black and a white point
// (automatic, the Run window's Min and Max, or the histogram window's levels), the negative and
// Undo. The stretch rewrites the shown buffer in place through the image library; the raw full
// frame survives only in the undo buffer.
//
// The operator works in bands: a pixel's band is its value / 256, which is also its display
// level. Limits are handed to the library as band x 256.
#include "app/core/contrast/Contrast.hpp"
#include "app/core/settings/SettingsStore.hpp"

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

void Contrast::countHistogram() {
    const ProgramState& s = state_;
    HistogramValues& h = histogram_;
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
        const int runs = roundToInt16(s.focusFrame.focusWidth),
                  length = roundToInt16(s.focusFrame.focusHeight);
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

void Contrast::drawMarkers() {
    HistogramValues& h = histogram_;
    h.blackMarker = static_cast<int16_t>(h.blackLevel + 10);
    h.whiteMarker = static_cast<int16_t>(h.whiteLevel + 10);
}

// --- the stretch ---

void Contrast::stretchLimitsShown(int low, int high) {
    stretch_.stretchMin.setNumber(low);
    stretch_.stretchMax.setNumber(high);
}

void Contrast::stretchAndShow(bool afterReadout) {
    const ProgramState& s = state_;
    const RunValues& r = s.run;
    HistogramValues& h = histogram_;
    // The histogram first: the automatic limits come from it.
    countHistogram();
    // The limits: the histogram's when Auto is on or the stretch is not applied, the Black and
    // White levels when they are in use (both shown in the Min and Max boxes), otherwise the Min
    // and Max boxes as typed.
    int32_t low = 0, high = 0;
    if (!h.useLevels && (stretch_.autoStretch || !stretch_.applyStretch)) {
        low = h.histLow;
        high = h.histHigh;
        stretchLimitsShown(low, high);
    } else if (h.useLevels) {
        low = h.blackLevel;
        high = h.whiteLevel;
        stretchLimitsShown(low, high);
    } else {
        // The boxes as typed; an empty Min is black, an empty Max white.
        low = stretch_.stretchMin.isBlank() ? 0 : stretch_.stretchMin.int16();
        high = stretch_.stretchMax.isBlank() ? 255 : stretch_.stretchMax.int16();
    }
    // The limits are 8-bit bands and the stretch works on 16-bit pixels, so they are scaled by 256;
    // with ZF on, the boxes show the scaled limits.
    low *= 256;
    high *= 256;
    if (stretch_.limitsAs16Bit) stretchLimitsShown(low, high);
    // Stretch the buffer in place, the focus frame or the full frame, over no more pixels than it
    // holds.
    if (stretch_.applyStretch || h.useLevels) {
        const bool focus = r.focusDisplay;
        FrameBuffer& buffer = display_.bufferToWrite(focus ? FrameKind::Focus : FrameKind::Full);
        const int32_t pixels =
            focus ? pixelsOf(buffer, s.focusFrame.focusWidth, s.focusFrame.focusHeight)
                  : pixelsOf(buffer, s.frames.fullFrameWidth, s.frames.fullFrameHeight);
        if (pixels > 0)
            libraries_.call<StretchRoutine>(kCamlib1, focus ? "focstretch" : "Framestretch",
                                            kStretch, 1.0f, libraryBound(low), libraryBound(high),
                                            buffer.data(), pixels);
    }
    // A stretch asked for by hand rather than after a readout takes the Histogram window down and
    // brings the main window forward to show the result.
    if (!afterReadout) {
        h.shown = false;
        outlet_.mainWindowToFront();
    }
    changed();
    // Show the stretched frame in the display it belongs to.
    if (outlet_.captureMode() == CaptureMode::Focusing || r.focusDisplay)
        outlet_.displayFocusFrame();
    else
        outlet_.displayFullFrame();
}

// --- Auto and ZF ---

void Contrast::setAutoStretch(bool on) {
    StretchValues& r = stretch_;
    if (r.autoStretch == on) return;
    r.autoStretch = on;
    if (!on) {
        setLimitsAs16Bit(false);
    } else if (r.applyStretch) {
        message(QStringLiteral("Automatic stretch will be applied to display. Check Processed to "
                               "save the image stretch applied"));
    } else {
        message(QStringLiteral("Min and Max Pixel values displayed"));
    }
    changed();
}

void Contrast::setLimitsAs16Bit(bool on) {
    StretchValues& r = stretch_;
    if (r.limitsAs16Bit == on) return;
    r.limitsAs16Bit = on;
    // Both off: the limits remembered when ZF went on come back.
    if (!r.limitsAs16Bit && !r.autoStretch) {
        r.stretchMin.setNumber(contrast_.savedMinStretch);
        r.stretchMax.setNumber(contrast_.savedMaxStretch);
    }
    // ZF runs with Auto: switching ZF on switches Auto on.
    if (r.limitsAs16Bit && !r.autoStretch) setAutoStretch(true);
    // Switching ZF on remembers the Min and Max limits for when it goes off again; either way the
    // Message line says how pixel values are now shown (12 bits on the SXL8).
    QString text;
    if (r.limitsAs16Bit) {
        contrast_.savedMinStretch = r.stretchMin.int16();
        contrast_.savedMaxStretch = r.stretchMax.int16();
        text =
            state_.camera.model == CameraModel::Sxl8
                ? QStringLiteral("Pixel values are displayed as 12-bit values in the range 0-4095")
                : QStringLiteral(
                      "Pixel values are displayed as 16-bit values in the range 0-65535");
    } else {
        text = QStringLiteral("Pixel values are displayed as 8-bit values in the range 0-255");
    }
    message(text);
    changed();
}

// --- the Min and Max boxes ---

void Contrast::stretchMinKeyDown() {
    contrast_.lastMinText = stretch_.stretchMin;
}

void Contrast::stretchMaxKeyDown() {
    contrast_.lastMaxText = stretch_.stretchMax;
}

void Contrast::stretchMinKeyUp() {
    StretchValues& r = stretch_;
    if (r.stretchMin.isEmpty()) return;
    if (r.stretchMin.number() < 0) {
        message(QStringLiteral("Minimum stretch is 0 "), 1);
        r.stretchMin = contrast_.lastMinText;
    }
    if (r.stretchMax.isEmpty()) {
        changed();
        return;
    }
    if (r.stretchMax.number() < r.stretchMin.number()) {
        message(QStringLiteral("Min cannot be greater than the max"), 1);
        r.stretchMin = contrast_.lastMinText;
    }
    changed();
}

void Contrast::stretchMaxKeyUp() {
    StretchValues& r = stretch_;
    if (r.stretchMax.isEmpty()) return;
    if (r.stretchMax.number() >= 256) {
        message(QStringLiteral("Maximum stretch is 255"), 1);
        r.stretchMax = contrast_.lastMaxText;
    }
    if (r.stretchMin.isEmpty()) {
        changed();
        return;
    }
    if (r.stretchMax.number() < r.stretchMin.number()) {
        message(QStringLiteral("Max cannot be less than the min"), 1);
        r.stretchMax.setNumber(contrast_.savedMaxStretch);
    }
    changed();
}

// --- the buttons of the Pixel Values frame ---

void Contrast::setExtremeLimits() {
    StretchValues& r = stretch_;
    r.stretchMin = QStringLiteral("0");
    r.stretchMax = state_.camera.bin2x2 ? QStringLiteral("80") : QStringLiteral("20");
    // Clearing Auto clears ZF, which puts the remembered limits back when it was on.
    setAutoStretch(false);
    changed();
}

void Contrast::autoStretchNow() {
    const RunValues& r = state_.run;
    if (r.focusDisplay && (state_.focusFrame.focusWidth != state_.frames.shownFocusX ||
                           state_.focusFrame.focusHeight != state_.frames.shownFocusY)) {
        message(QStringLiteral("Focus Frame Size has changed. Cannot stretch."), 1);
        return;
    }
    const bool apply = stretch_.applyStretch;
    stretch_.applyStretch = true;
    stretchAndShow();
    stretch_.applyStretch = apply;
    changed();
}

// --- the histogram window ---

bool Contrast::openLinearStretch() {
    const RunValues& r = state_.run;
    if (r.focusDisplay && (state_.focusFrame.focusWidth != state_.frames.shownFocusX ||
                           state_.focusFrame.focusHeight != state_.frames.shownFocusY)) {
        message(QStringLiteral("Focus Frame Size has changed. Cannot stretch."), 1);
        return false;
    }
    histogram_.shown = true;
    countHistogram();
    return true;
}

void Contrast::histogramOk() {
    // Focus mode stops first, so that the redisplay shows the full frame unless the focus display
    // is on.
    outlet_.stopFocusMode();
    histogram_.useLevels = true;
    stretchAndShow();
    histogram_.useLevels = false;
}

void Contrast::histogramAuto() {
    histogram_.useLevels = false;
    const bool apply = stretch_.applyStretch;
    stretch_.applyStretch = true;
    stretchAndShow();
    stretch_.applyStretch = apply;
    changed();
}

void Contrast::histogramCancel() {
    histogram_.shown = false;
    changed();
}

void Contrast::setBlackLevel(int level) {
    HistogramValues& h = histogram_;
    h.blackLevel = static_cast<int16_t>(std::clamp(level, 0, 300));
    h.blackLevelText = QString::number(h.blackLevel);
    drawMarkers();
    changed();
}

void Contrast::setWhiteLevel(int level) {
    HistogramValues& h = histogram_;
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

void Contrast::blackLevelEdited(const QString& text) {
    setBlackLevel(levelOf(text));
}

void Contrast::whiteLevelEdited(const QString& text) {
    setWhiteLevel(levelOf(text));
}

// --- negative and undo ---

void Contrast::invertImage() {
    const ProgramState& s = state_;
    if (s.run.focusDisplay) {
        const int32_t pixels =
            pixelsOf(s.frames.focusBuffer, s.frames.shownFocusX, s.frames.shownFocusY);
        if (pixels > 0)
            libraries_.call<StretchRoutine>(kCamlib1, "Framestretch", kNegative, 1.0f, 0, 65535,
                                            display_.bufferToWrite(FrameKind::Focus).data(),
                                            pixels);
        outlet_.displayFocusBuffer();
    } else {
        const int32_t pixels =
            pixelsOf(s.frames.fullBuffer, s.frames.fullFrameWidth, s.frames.fullFrameHeight);
        if (pixels > 0)
            libraries_.call<StretchRoutine>(kCamlib1, "Framestretch", kNegative, 1.0f, 0, 65535,
                                            display_.bufferToWrite(FrameKind::Full).data(), pixels);
        outlet_.displayFullFrame();
    }
}

void Contrast::undoToFrameAsRead() {
    if (state_.run.focusDisplay) {
        message(QStringLiteral("Undo not available on focus frame"), 1);
        return;
    }
    restoreUndo();
    outlet_.displayFullFrame();
}

void Contrast::restoreUndo() {
    display_.restoreUndoCopy();
}

std::vector<SettingKey> Contrast::settingKeys() {
    using S = ProgramState;
    using K = SettingKind;
    return {
        {"InterfaceSettings", "FocusStretch", K::Flag, 0, 0, nullptr, nullptr,
         [](const S& s) { return settingFlag(s.stretch.applyStretch); }, [](S&, const QString&) {}},
        {"InterfaceSettings", "AutoFocusStretch", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return settingFlag(s.stretch.autoStretch); },
         [](S& s, const QString& v) { s.stretch.autoStretch = settingIsSet(v); }},
        {"InterfaceSettings", "ZFocus", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return settingFlag(s.stretch.limitsAs16Bit); },
         [](S& s, const QString& v) { s.stretch.limitsAs16Bit = settingIsSet(v); }},
    };
}

} // namespace ombrel::core
