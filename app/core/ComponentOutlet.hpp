// The one seam through which the core's components reach what they do not own.
#pragma once

#include "app/core/ProgramState.hpp"
#include "app/core/log/NightLog.hpp"

#include <QString>

#include <cstdint>

namespace ombrel::core {

// What a component of the core asks of the rest of the program: the Message line, the windows,
// and a frame drawn again after the component changed it.
class ComponentOutlet {
  public:
    virtual ~ComponentOutlet() = default;
    // Status 0 green, 1 red.
    virtual void message(int16_t status, const QString& text) = 0;
    // A line in the log of the night that the Message line does not show.
    virtual void log(NightLog::Level level, const QString& text) = 0;
    // The windows show the state again.
    virtual void changed() = 0;
    // Only the Info window's figures changed (the countdown, the run's time left): the Info
    // window shows them again, once a second while an exposure runs.
    virtual void infoChanged() = 0;
    virtual void mainWindowToFront() = 0;
    virtual void displayFullFrame() = 0;
    // The focus frame drawn from the buffer shown last.
    virtual void displayFocusFrame() = 0;
    // The focus frame drawn from the focus buffer (after it was changed in place).
    virtual void displayFocusBuffer() = 0;
    // Capture stops where it is (after a failed save): every timer off, the camera idle and the
    // start button back to Start.
    virtual void pauseCapture() = 0;
    // Focus mode, when it runs, stops as its button stops it (the histogram's Ok).
    virtual void stopFocusMode() = 0;
    // What the camera does now: focus mode, full frames or nothing.
    virtual CaptureMode captureMode() const = 0;
    // The full frame shown instead of the focus frame (a full frame loaded from a file).
    virtual void leaveFocusDisplay() = 0;
    // The focus frame shown over the full frame again (a focus frame drawn), the buttons as they
    // were.
    virtual void focusDisplayOn() = 0;
    // The exposure of the image shown is not known (an image loaded from a file).
    virtual void forgetExposure() = 0;
    // Size and place the four windows for the current frame.
    virtual void arrangeWindows() = 0;
    // The main window's timers changed (which run, their intervals).
    virtual void timersChanged() = 0;
    // The filter wheel to a position (1 to 6), or to its dark position.
    virtual void turnWheel(int position) = 0;
    virtual void turnWheelToDark() = 0;
    // A display bitmap was written: the full frame (focus false) or the focus frame.
    virtual void frameDrawn(bool focus, const QString& bitmapFile) = 0;
};

} // namespace ombrel::core
