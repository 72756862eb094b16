// Dark frames: the full frame's and the focus frame's, kept in memory and subtracted pixel by
// pixel (image minus dark, a negative difference giving 0), by button or after every readout.
#include "app/core/Core.hpp"

#include <algorithm>

namespace ombrel::core {

namespace {

// image - dark where the dark is below the image, else 0, for the first `count` pixels.
void subtract(std::vector<uint16_t>& image, const std::vector<uint16_t>& dark, size_t count) {
    // The shortest of the three lengths wins, so a dark of another size leaves the rest of the
    // image as it was and neither vector is read past its end.
    count = std::min({count, image.size(), dark.size()});
    // Testing before subtracting keeps the 16-bit result from wrapping: 500 minus 480 gives 20,
    // but 470 minus 480 would come out as 65526 and gives 0 instead.
    for (size_t i = 0; i < count; ++i)
        image[i] = dark[i] < image[i] ? static_cast<uint16_t>(image[i] - dark[i]) : uint16_t{0};
}

} // namespace

// The argument says which dark was just kept; that one is shown as present without testing its
// flag, and only the other's flag is read. That is why saveDark may call this before it sets
// fullDarkOk.
void Core::showDarks(bool focusKept) {
    ProgramState& s = state;
    if (focusKept)
        s.info.darks =
            s.fullDarkOk == 1 ? QStringLiteral("Full+Focus") : QStringLiteral("Focus-Full");
    else
        s.info.darks = s.focusDarkOk == 1 ? QStringLiteral("Full+Foc") : QStringLiteral("Full-Foc");
}

void Core::keepAsDark() {
    if (state.run.focusDisplay)
        keepFocusDark();
    else
        saveDark();
}

void Core::saveDark() {
    ProgramState& s = state;
    s.darkArray.pixels = s.imageArray.pixels;
    s.darkArray.columns = s.imageArray.columns;
    s.darkArray.rows = s.imageArray.rows;
    showDarks(false);
    s.fullDarkOk = 1;
    changed();
}

void Core::keepFocusDark() {
    ProgramState& s = state;
    if (s.focusTaken != 1) {
        message(QStringLiteral("No Frame to Copy. Take a focus frame first"), 1);
        return;
    }
    const int16_t width = leadingInt16(s.run.FocusXSize), height = leadingInt16(s.run.focusYSize);
    // The product of two 16-bit values fits an int, and a negative one becomes 0 before the cast,
    // which would otherwise turn it into a huge count.
    const size_t count = static_cast<size_t>(std::max(0, width * height));
    // A focus frame loaded from a file may be larger than the dark's buffer: never past it.
    if (count > s.focusDarkArray.pixels.size() || count > s.focusArray.pixels.size()) {
        message(QStringLiteral("The focus frame (%1 x %2) does not fit the dark's buffer. Resize "
                               "the focus frame, then keep the dark")
                    .arg(width)
                    .arg(height),
                1);
        return;
    }
    // The size is kept beside the pixels because the buffer may be longer than the frame;
    // subtractKeptDark compares it with the current size.
    s.focusDarkX = width;
    s.focusDarkY = height;
    std::copy_n(s.focusArray.pixels.begin(), count, s.focusDarkArray.pixels.begin());
    s.focusDarkOk = 1;
    showDarks(true);
    changed();
}

void Core::subtractKeptDark() {
    ProgramState& s = state;
    if (s.run.focusDisplay) {
        // Both sides must match, not just the pixel count: 100 x 50 and 50 x 100 hold 5000 pixels
        // each, but their rows would not line up.
        if (leadingInt16(s.run.FocusXSize) == s.focusDarkX &&
            leadingInt16(s.run.focusYSize) == s.focusDarkY && s.focusDarkOk == 1) {
            subtractFocusDark();
        } else {
            message(QStringLiteral("No dark frame or size mismatch. Take another Dark Frame"), 1);
            setSubtractDarks(false);
        }
        return;
    }
    if (s.fullDarkOk == 1)
        subtractDark();
    else
        message(QStringLiteral("No FullFrame Dark loaded. Cannot Subtract"), 1);
}

// Works in place and keeps no record of it, so a second call takes the dark off again.
void Core::subtractDark() {
    ProgramState& s = state;
    if (s.fullDarkOk != 1) {
        message(QStringLiteral("No fullframe dark loaded. Cannot subtract dark"), 1);
        return;
    }
    subtract(s.imageArray.pixels, s.darkArray.pixels,
             static_cast<size_t>(std::max(0, s.xMax * s.yMax)));
    acquisition.displayFullFrame();
}

void Core::subtractFocusDark() {
    ProgramState& s = state;
    if (s.focusDarkOk != 1) {
        message(QStringLiteral("No Focus Frame Dark Loaded. Cannot subtract"), 1);
        return;
    }
    const int width = leadingInt16(s.run.FocusXSize), height = leadingInt16(s.run.focusYSize);
    const size_t count = static_cast<size_t>(std::max(0, width * height));
    if (count > s.focusDarkArray.pixels.size()) {
        message(QStringLiteral("The focus frame (%1 x %2) is larger than the kept dark. Cannot "
                               "subtract")
                    .arg(width)
                    .arg(height),
                1);
        return;
    }
    subtract(s.focusArray.pixels, s.focusDarkArray.pixels, count);
}

void Core::setSubtractDarks(bool on) {
    SetupRunValues& r = state.setupRun;
    // Returning on no change keeps subtractKeptDark from repeating the message below at every
    // mismatch once the option is off.
    if (r.focusdark == on) return;
    r.focusdark = on;
    message(on ? QStringLiteral("Dark frame will automatically be subtracted from each image. "
                                "Please ensure that one exists")
               : QStringLiteral("Darks frames will not be subtracted"));
    changed();
}

} // namespace ombrel::core
