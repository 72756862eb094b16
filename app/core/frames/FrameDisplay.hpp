// The frames on the screen: the shown frame, full or focus, written as a display bitmap by the
// image library into the temporary folder, and the windows told to draw it.
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/ProgramState.hpp"
#include "app/core/camera/Libraries.hpp"
#include "app/core/files/DirectorySetup.hpp"
#include "app/core/settings/SettingsTable.hpp"

#include <QString>

namespace ombrel::core {

class FrameDisplay {
  public:
    // The Settings store keys of this component's part of the state.
    static std::vector<SettingKey> settingKeys();

    FrameDisplay(ProgramState& state, ComponentOutlet& outlet, Libraries& libraries,
                 DirectorySetup& folders)
        : state_(state), frames_(state.frames), outlet_(outlet), libraries_(libraries),
          folders_(folders) {}

    // The full frame's bitmap written and drawn, never from more pixels than the buffer holds.
    void displayFullFrame();
    // The shown pixels as a focus frame of the size boxes' size.
    void displayFocusFrame();
    // A camera or binning chosen: the full frame's buffers (as read, its dark, the copy for Undo)
    // sized for its frame and emptied, and shown at that size.
    void sizeFullFrame(FrameSize frame) {
        FrameState& f = frames_;
        f.fullBuffer.dim(frame.columns, frame.rows);
        f.fullDarkBuffer.dim(frame.columns, frame.rows);
        f.undoBuffer.dim(frame.columns, frame.rows);
        shownFullFrameSize(frame.columns, frame.rows);
    }
    // The frame shown and saved from now on: the full frame's buffer or the focus frame's.
    void showBuffer(FrameKind kind) { frames_.shown = kind; }
    // The focus buffer shown as a focus frame.
    void showFocusBuffer() {
        showBuffer(FrameKind::Focus);
        displayFocusFrame();
    }
    // The buffer a readout, a loaded image or a contrast step writes: the full frame's or the
    // focus frame's.
    FrameBuffer& bufferToWrite(FrameKind kind) {
        return kind == FrameKind::Focus ? frames_.focusBuffer : frames_.fullBuffer;
    }
    // Undo: the full frame back as it was read (no more pixels than both buffers hold).
    void restoreUndoCopy();
    // The full frame as read, kept for Undo.
    void keepUndoCopy() { frames_.undoBuffer.pixels = frames_.fullBuffer.pixels; }
    // The header every display bitmap is drawn with.
    void buildBmpHeaderTemplate();
    // The full frame's size as the main window shows it, in pixels.
    void shownFullFrameSize(int width, int height) {
        frames_.fullFrameWidth = static_cast<int16_t>(width);
        frames_.fullFrameHeight = static_cast<int16_t>(height);
    }

  private:
    const ProgramState& state_;
    FrameState& frames_;
    ComponentOutlet& outlet_;
    Libraries& libraries_;
    DirectorySetup& folders_;
};

} // namespace ombrel::core
