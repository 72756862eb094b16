// Dark frames: the full frame's and the focus frame's, kept in memory and subtracted pixel by
// pixel (image minus dark, a negative difference giving 0), by button or after every readout.
#include "app/core/frames/Darks.hpp"
#include "app/core/settings/SettingsStore.hpp"

#include <algorithm>

namespace ombrel::core {

namespace {

// image - dark where the dark is below the image, else 0, for the first `count` pixels.
void subtract(std::span<uint16_t> image, std::span<const uint16_t> dark, size_t count) {
    count = std::min({count, image.size(), dark.size()});
    for (size_t i = 0; i < count; ++i)
        image[i] = dark[i] < image[i] ? static_cast<uint16_t>(image[i] - dark[i]) : uint16_t{0};
}

} // namespace

void Darks::showDarks(bool focusKept) {
    const FrameState& f = state_.frames;
    if (focusKept)
        info_.showDarks(f.fullDarkKept ? DarksShown::FocusKeptWithFull : DarksShown::FocusKeptOnly);
    else
        info_.showDarks(f.focusDarkKept ? DarksShown::FullKeptWithFocus : DarksShown::FullKeptOnly);
}

void Darks::keepAsDark() {
    if (state_.run.focusDisplay)
        keepFocusDark();
    else
        keepFullDark();
}

void Darks::keepFullDark() {
    ProgramState& s = state_;
    s.frames.fullDarkBuffer.pixels = s.frames.fullBuffer.pixels;
    s.frames.fullDarkBuffer.columns = s.frames.fullBuffer.columns;
    s.frames.fullDarkBuffer.rows = s.frames.fullBuffer.rows;
    showDarks(false);
    s.frames.fullDarkKept = true;
    changed();
}

void Darks::keepFocusDark() {
    ProgramState& s = state_;
    if (!s.capture.focusTaken) {
        message(QStringLiteral("No Frame to Copy. Take a focus frame first"), 1);
        return;
    }
    const int16_t width = roundToInt16(s.focusFrame.focusWidth),
                  height = roundToInt16(s.focusFrame.focusHeight);
    const size_t count = static_cast<size_t>(std::max(0, width * height));
    // A focus frame loaded from a file may be larger than the dark's buffer: never past it.
    if (count > s.frames.focusDarkBuffer.pixels.size() ||
        count > s.frames.focusBuffer.pixels.size()) {
        message(QStringLiteral("The focus frame (%1 x %2) does not fit the dark's buffer. Resize "
                               "the focus frame, then keep the dark")
                    .arg(width)
                    .arg(height),
                1);
        return;
    }
    s.frames.focusDarkX = width;
    s.frames.focusDarkY = height;
    std::copy_n(s.frames.focusBuffer.pixels.begin(), count,
                s.frames.focusDarkBuffer.pixels.begin());
    s.frames.focusDarkKept = true;
    showDarks(true);
    changed();
}

void Darks::subtractKeptDark() {
    ProgramState& s = state_;
    if (s.run.focusDisplay) {
        if (roundToInt16(s.focusFrame.focusWidth) == s.frames.focusDarkX &&
            roundToInt16(s.focusFrame.focusHeight) == s.frames.focusDarkY &&
            s.frames.focusDarkKept) {
            subtractFocusDark();
        } else {
            message(QStringLiteral("No dark frame or size mismatch. Take another Dark Frame"), 1);
            setSubtractDarks(false);
        }
        return;
    }
    if (s.frames.fullDarkKept)
        subtractFullDark();
    else
        message(QStringLiteral("No FullFrame Dark loaded. Cannot Subtract"), 1);
}

void Darks::subtractDarkFrom(const Frame& frame) {
    if (!frame.isFocus())
        subtractFullDark();
    else if (state_.frames.focusDarkKept)
        subtractFocusDark();
}

void Darks::subtractFullDark() {
    ProgramState& s = state_;
    if (!s.frames.fullDarkKept) {
        message(QStringLiteral("No fullframe dark loaded. Cannot subtract dark"), 1);
        return;
    }
    subtract(s.frames.fullBuffer.pixels, s.frames.fullDarkBuffer.pixels,
             static_cast<size_t>(std::max(0, s.frames.fullFrameWidth * s.frames.fullFrameHeight)));
    outlet_.displayFullFrame();
}

void Darks::subtractFocusDark() {
    ProgramState& s = state_;
    if (!s.frames.focusDarkKept) {
        message(QStringLiteral("No Focus Frame Dark Loaded. Cannot subtract"), 1);
        return;
    }
    const int width = roundToInt16(s.focusFrame.focusWidth),
              height = roundToInt16(s.focusFrame.focusHeight);
    const size_t count = static_cast<size_t>(std::max(0, width * height));
    if (count > s.frames.focusDarkBuffer.pixels.size()) {
        message(QStringLiteral("The focus frame (%1 x %2) is larger than the kept dark. Cannot "
                               "subtract")
                    .arg(width)
                    .arg(height),
                1);
        return;
    }
    subtract(s.frames.focusBuffer.pixels, s.frames.focusDarkBuffer.pixels, count);
}

void Darks::setSubtractDarks(bool on) {
    FrameState& f = state_.frames;
    if (f.subtractDarks == on) return;
    f.subtractDarks = on;
    message(on ? QStringLiteral("Dark frame will automatically be subtracted from each image. "
                                "Please ensure that one exists")
               : QStringLiteral("Darks frames will not be subtracted"));
    changed();
}

} // namespace ombrel::core
