// Dark frames: the full frame's and the focus frame's, kept in memory and subtracted pixel by
// pixel (image minus dark, a negative difference giving 0), by button or after every readout.
#include "app/core/frames/Darks.hpp"
#include "app/core/darklibrary/MasterDark.hpp"
#include "app/core/settings/SettingsStore.hpp"

#include <algorithm>

namespace ombrel::core {

namespace {

// image - dark where the dark is below the image, else 0, for the first `count` pixels.
void subtract(std::span<uint16_t> image, std::span<const uint16_t> dark, size_t count) {
    // The smallest of the three bounds ends the loop, so it stays inside both buffers; with a
    // count of 10000 and a dark of 6400 pixels, the image's remaining 3600 pixels keep their
    // values.
    count = std::min({count, image.size(), dark.size()});
    // Comparing first keeps the unsigned result from wrapping: image 100 minus dark 130 gives 0,
    // not 65506.
    for (size_t i = 0; i < count; ++i)
        image[i] = dark[i] < image[i] ? static_cast<uint16_t>(image[i] - dark[i]) : uint16_t{0};
}

} // namespace

// The argument names the kind just kept, and only the other kind's flag is read. That is why
// keepFullDark may call this before it sets its own flag.
void Darks::showDarks(bool focusKept) {
    const FrameState& f = frames_;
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
    // Columns and rows go along with the pixels because keptDarkFits compares them with the size
    // of each frame read.
    frames_.fullDarkBuffer.pixels = frames_.fullBuffer.pixels;
    frames_.fullDarkBuffer.columns = frames_.fullBuffer.columns;
    frames_.fullDarkBuffer.rows = frames_.fullBuffer.rows;
    showDarks(false);
    frames_.fullDarkKept = true;
    changed();
}

void Darks::keepFocusDark() {
    const ProgramState& s = state_;
    if (!s.capture.focusTaken) {
        message(QStringLiteral("No Frame to Copy. Take a focus frame first"), 1);
        return;
    }
    const int16_t width = roundToInt16(s.focusFrame.focusWidth),
                  height = roundToInt16(s.focusFrame.focusHeight);
    // The int16_t sides are multiplied as int, so 300 x 200 gives 60000. A negative product
    // becomes 0 before the cast, which would otherwise turn it into a huge count.
    const size_t count = static_cast<size_t>(std::max(0, width * height));
    // A focus frame loaded from a file may be larger than the dark's buffer: never past it.
    if (count > frames_.focusDarkBuffer.pixels.size() ||
        count > frames_.focusBuffer.pixels.size()) {
        message(QStringLiteral("The focus frame (%1 x %2) does not fit the dark's buffer. Resize "
                               "the focus frame, then keep the dark")
                    .arg(width)
                    .arg(height),
                1);
        return;
    }
    // Both sides are stored, as the pixel count alone cannot tell 120 x 80 from 80 x 120. They are
    // set only after the checks above, so a refusal leaves the earlier dark and its size in place.
    frames_.focusDarkX = width;
    frames_.focusDarkY = height;
    std::copy_n(frames_.focusBuffer.pixels.begin(), count, frames_.focusDarkBuffer.pixels.begin());
    frames_.focusDarkKept = true;
    showDarks(true);
    changed();
}

void Darks::subtractKeptDark() {
    const ProgramState& s = state_;
    if (s.run.focusDisplay) {
        // The boxes are rounded just as keepFocusDark rounded them, so an unchanged frame size
        // compares equal.
        if (roundToInt16(s.focusFrame.focusWidth) == frames_.focusDarkX &&
            roundToInt16(s.focusFrame.focusHeight) == frames_.focusDarkY && frames_.focusDarkKept) {
            subtractFocusDark();
        } else {
            message(QStringLiteral("No dark frame or size mismatch. Take another Dark Frame"), 1);
            // A refusal here also switches automatic subtraction off, with a second message if it
            // was on. The full frame's refusal below leaves that setting alone.
            setSubtractDarks(false);
        }
        return;
    }
    if (frames_.fullDarkKept)
        subtractFullDark();
    else
        message(QStringLiteral("No FullFrame Dark loaded. Cannot Subtract"), 1);
}

bool Darks::keptDarkFits(const Frame& frame) const {
    if (frame.isFocus())
        return frames_.focusDarkKept && frames_.focusDarkX == frame.width &&
               frames_.focusDarkY == frame.height;
    return frames_.fullDarkKept && frames_.fullDarkBuffer.columns == frame.width &&
           frames_.fullDarkBuffer.rows == frame.height;
}

void Darks::subtractDarkFrom(const Frame& frame) {
    // A kept dark that fits takes precedence; the library is asked only when there is none.
    if (!keptDarkFits(frame)) {
        const size_t count = static_cast<size_t>(std::max(0, frame.width * frame.height));
        if (const LibraryDark* dark =
                library_.darkFor(masterKeyOf(state_, frame), frame.exposureSeconds)) {
            subtract(frame.pixels, dark->pixels, count);
            // A run of frames using the same master is announced once, until another master is
            // used or the name is cleared.
            if (dark->description != masterNamed_) {
                masterNamed_ = dark->description;
                message(QStringLiteral("Master dark ") + dark->description +
                        QStringLiteral(" subtracted"));
            }
            if (!frame.isFocus()) outlet_.displayFullFrame();
            return;
        }
    }
    // Forgetting the name lets the next library master be announced again, even if it is the same
    // one.
    masterNamed_.clear();
    // A full frame goes on even without a kept dark, so that subtractFullDark reports it; a focus
    // frame without one passes silently.
    if (!frame.isFocus())
        subtractFullDark();
    else if (frames_.focusDarkKept)
        subtractFocusDark();
}

void Darks::repairHotPixelsIn(const Frame& frame) {
    if (!frames_.repairHotPixels) return;
    // The lookup takes no exposure time, unlike darkFor. A null result leaves the frame as read.
    if (const std::vector<uint32_t>* hot = library_.hotPixelsFor(masterKeyOf(state_, frame)))
        repairHotPixels(frame.pixels, frame.width, frame.height, *hot);
}

void Darks::setRepairHotPixels(bool on) {
    if (frames_.repairHotPixels == on) return;
    frames_.repairHotPixels = on;
    message(on ? QStringLiteral("Hot pixels the dark library knows will be repaired in every image")
               : QStringLiteral("Hot pixels will not be repaired"));
    changed();
}

void Darks::setDarksToTake(int count) {
    // Clamped before the comparison, so asking for 100 when 64 is held changes nothing and signals
    // nothing.
    const int held = std::clamp(count, 3, 64);
    if (frames_.darksToTake == held) return;
    frames_.darksToTake = held;
    changed();
}

std::vector<SettingKey> Darks::settingKeys() {
    using S = ProgramState;
    using K = SettingKind;
    // The limits 3 and 64 repeat those in setDarksToTake and must change together with them.
    return {
        {"DarkLibrary", "DarksToTake", K::Range, 3, 64, "9", nullptr,
         [](const S& s) { return settingNumber(s.frames.darksToTake); },
         [](S& s, const QString& v) { s.frames.darksToTake = leadingInt16(v); }},
        {"DarkLibrary", "RepairHotPixels", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return settingFlag(s.frames.repairHotPixels); },
         [](S& s, const QString& v) { s.frames.repairHotPixels = settingIsSet(v); }},
    };
}

void Darks::subtractFullDark() {
    if (!frames_.fullDarkKept) {
        message(QStringLiteral("No fullframe dark loaded. Cannot subtract dark"), 1);
        return;
    }
    // The buffer is changed in place, so every call subtracts again: a pixel of 1000 with a dark
    // of 100 becomes 900, then 800.
    subtract(frames_.fullBuffer.pixels, frames_.fullDarkBuffer.pixels,
             static_cast<size_t>(std::max(0, frames_.fullFrameWidth * frames_.fullFrameHeight)));
    outlet_.displayFullFrame();
}

void Darks::subtractFocusDark() {
    const ProgramState& s = state_;
    if (!frames_.focusDarkKept) {
        message(QStringLiteral("No Focus Frame Dark Loaded. Cannot subtract"), 1);
        return;
    }
    const int width = roundToInt16(s.focusFrame.focusWidth),
              height = roundToInt16(s.focusFrame.focusHeight);
    const size_t count = static_cast<size_t>(std::max(0, width * height));
    // Refusing here avoids the shortened loop in subtract, which would take the dark from only the
    // first part of the frame.
    if (count > frames_.focusDarkBuffer.pixels.size()) {
        message(QStringLiteral("The focus frame (%1 x %2) is larger than the kept dark. Cannot "
                               "subtract")
                    .arg(width)
                    .arg(height),
                1);
        return;
    }
    subtract(frames_.focusBuffer.pixels, frames_.focusDarkBuffer.pixels, count);
}

void Darks::setSubtractDarks(bool on) {
    FrameState& f = frames_;
    if (f.subtractDarks == on) return;
    f.subtractDarks = on;
    // After a switch either way, the next master subtracted is named again.
    masterNamed_.clear();
    message(on ? QStringLiteral("Dark frame will automatically be subtracted from each image. "
                                "Please ensure that one exists")
               : QStringLiteral("Darks frames will not be subtracted"));
    changed();
}

} // namespace ombrel::core
