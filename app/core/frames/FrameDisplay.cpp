/*
 * Writes the shown pixels to a bitmap file through the image library, then tells the outlet which
 * file to draw. Both display methods choose the temporary folder before they build the file's
 * path, and return without drawing when there are no pixels to show. They share the frame state:
 * which buffer is shown, the sizes, and the header template, which needs building before the first
 * bitmap is written.
 */
#include "app/core/frames/FrameDisplay.hpp"

#include "app/core/files/Folders.hpp"
#include "app/core/settings/SettingsStore.hpp"
#include "imagefile/bmp_header_template.hpp"

#include <QFile>

#include <algorithm>

namespace ombrel::core {

void FrameDisplay::restoreUndoCopy() {
    // The smaller buffer bounds the copy: 100 pixels kept for Undo over a full buffer of 80 give
    // back 80, and an empty copy changes nothing.
    const size_t n = std::min(frames_.undoBuffer.pixels.size(), frames_.fullBuffer.pixels.size());
    std::copy_n(frames_.undoBuffer.pixels.begin(), n, frames_.fullBuffer.pixels.begin());
}

void FrameDisplay::buildBmpHeaderTemplate() {
    imagefile::buildBmpHeaderTemplate(frames_.bmpHeaderTemplate);
}

void FrameDisplay::displayFullFrame() {
    const ProgramState& s = state_;
    folders_.chooseTempFolder();
    // Set ahead of the checks below, so the full frame counts as the shown one even when nothing
    // can be drawn.
    frames_.shown = FrameKind::Full;
    const QString file = s.files.tempFolder + QStringLiteral("S8buffer.bmp");
    // The frame as large as the buffer holds: never more pixels than there are.
    if (frames_.shownPixels() == nullptr ||
        frames_.fullBuffer.pixels.size() <
            static_cast<size_t>(std::max(0, frames_.fullFrameWidth * frames_.fullFrameHeight)))
        return;
    // The encoded path is a temporary that lives until this call ends; the library can read it
    // during the call but must not keep the pointer.
    libraries_.call<void(const char*, const uint16_t*, int32_t, int32_t, int32_t, const uint8_t*)>(
        kCamlib1, "FullBmpGen", QFile::encodeName(file).constData(), frames_.shownPixels(), 0,
        frames_.fullFrameWidth, frames_.fullFrameHeight, frames_.bmpHeaderTemplate.data());
    outlet_.frameDrawn(false, file);
    outlet_.message(0, s.files.currentFile + QStringLiteral(" Loaded"));
}

void FrameDisplay::displayFocusFrame() {
    const ProgramState& s = state_;
    folders_.chooseTempFolder();
    outlet_.focusDisplayOn();
    const QString file = s.files.tempFolder + QStringLiteral("S8focbuf.bmp");
    const int width = roundToInt16(s.focusFrame.focusWidth),
              height = roundToInt16(s.focusFrame.focusHeight);
    // The focus buffer follows the size boxes at every read; a size changed since is not drawn
    // from a buffer too small for it.
    const bool inFocusArray = frames_.shown == FrameKind::Focus;
    // A 200 x 150 focus frame needs 30000 pixels in the focus buffer. A size that rounds to 0 or
    // less draws nothing, though the focus display is already switched on by then.
    if (frames_.shownPixels() == nullptr || width <= 0 || height <= 0 ||
        (inFocusArray && frames_.focusBuffer.pixels.size() < static_cast<size_t>(width * height)))
        return;
    libraries_.call<void(const char*, const uint16_t*, int32_t, int32_t, int32_t, const uint8_t*)>(
        kCamlib1, "FullBmpGen", QFile::encodeName(file).constData(), frames_.shownPixels(), 0,
        width, height, frames_.bmpHeaderTemplate.data());
    // Recorded after the checks, so a refused size leaves the last drawn one in place.
    frames_.shownFocusX = s.focusFrame.focusWidth;
    frames_.shownFocusY = s.focusFrame.focusHeight;
    outlet_.frameDrawn(true, file);
}

// The empty setters drop whatever the store holds for these two keys, so loading the settings
// cannot change the frame's size.
std::vector<SettingKey> FrameDisplay::settingKeys() {
    using S = ProgramState;
    using K = SettingKind;
    // Written for other programs to read; the program sizes the frame from the camera.
    return {
        {"ImageSettings", "xMax", K::Integer, 0, 0, nullptr, nullptr,
         [](const S& s) { return settingNumber(s.frames.fullFrameWidth); },
         [](S&, const QString&) {}},
        {"ImageSettings", "yMax", K::Integer, 0, 0, nullptr, nullptr,
         [](const S& s) { return settingNumber(s.frames.fullFrameHeight); },
         [](S&, const QString&) {}},
    };
}

} // namespace ombrel::core
