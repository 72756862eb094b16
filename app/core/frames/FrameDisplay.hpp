// The frames on the screen: the shown frame, full or focus, written as a display bitmap by the
// image library into the temporary folder, and the windows told to draw it.
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/ProgramState.hpp"
#include "app/core/camera/Libraries.hpp"

#include <QString>

namespace ombrel::core {

class FrameDisplay {
  public:
    // `programFolder`: where the bitmaps go when the program's folder may be written.
    FrameDisplay(ProgramState& state, ComponentOutlet& outlet, Libraries& libraries,
                 const QString& programFolder)
        : state_(state), outlet_(outlet), libraries_(libraries), programFolder_(programFolder) {}

    // The folder of the display bitmaps: the program's, or the per-user one when the program's
    // may not be written.
    void chooseTempFolder();
    // The full frame's bitmap written and drawn, never from more pixels than the buffer holds.
    void displayFullFrame();
    // The shown pixels as a focus frame of the size boxes' size.
    void displayFocusFrame();
    // A camera or binning chosen: the full frame's buffers (as read, its dark, the copy for Undo)
    // sized for its frame and emptied, and shown at that size.
    void sizeFullFrame(FrameSize frame) {
        FrameState& f = state_.frames;
        f.fullBuffer.dim(frame.columns, frame.rows);
        f.fullDarkBuffer.dim(frame.columns, frame.rows);
        f.undoBuffer.dim(frame.columns, frame.rows);
        shownFullFrameSize(frame.columns, frame.rows);
    }
    // The full frame's size as the main window shows it, in pixels.
    void shownFullFrameSize(int width, int height) {
        state_.frames.fullFrameWidth = static_cast<int16_t>(width);
        state_.frames.fullFrameHeight = static_cast<int16_t>(height);
    }

  private:
    ProgramState& state_;
    ComponentOutlet& outlet_;
    Libraries& libraries_;
    const QString& programFolder_;
};

} // namespace ombrel::core
