// The focus frame (its place and size in the main window's pixels, kept in the Run window's
// boxes), the focus buffers that follow its size, and the reticle centred on it: moves, centre,
// default, grow, shrink, placing by a click on the full frame.
#pragma once

#include "app/core/ProgramState.hpp"

#include <functional>

namespace ombrel::core {

class FocusFrame {
  public:
    // `changed` tells the windows to show the state again.
    FocusFrame(ProgramState& state, std::function<void()> changed)
        : state_(state), focusFrame_(state.focusFrame), frames_(state.frames),
          changed_(std::move(changed)) {}

    // Where the frame is drawn: its position boxes rounded half to even, its size.
    struct Place {
        int left, top, width, height;
    };
    Place place() const;

    // Moves by the move step, each stopping at its side of the image.
    void moveLeft();
    void moveRight();
    void moveUp();
    void moveDown();
    void centre();
    // 100 x 100 pixels in the centre.
    void setDefault();
    // Grow or shrink by the size step about the centre; the focus buffers start again empty.
    void enlarge();
    void shrink();
    // A press on the full frame at (cx, cy) pixels from its top-left corner.
    void placeAt(double cx, double cy);
    // The frame's top-left corner where the main window shows it.
    void shownAt(double x, double y) {
        focusFrame_.focusX = x;
        focusFrame_.focusY = y;
    }
    // The move and size steps as typed.
    void setMoveStep(const QString& text) { focusFrame_.focusMoveStep = text; }
    void setSizeStep(const QString& text) { focusFrame_.focusSizeStep = text; }
    // The focus and focus-dark buffers at the size the boxes give, their content lost.
    void resizeBuffers();

    // A loaded image of focus size: the focus buffer of its size (the kept focus dark stays as it
    // is), the frame that size in the centre of the full frame, the reticle centred on it.
    void fitLoadedImage(int width, int height);

    void centreReticle();
    void toggleReticle();
    // The reticle hidden while the full frame is shown without the focus frame, and shown again
    // after if it was on.
    void hideReticle();
    void showReticleAgain();
    void enlargeReticle();
    void shrinkReticle();

  private:
    void setPosition(double x, double y);
    void setSize(double width, double height);

    const ProgramState& state_;
    FocusFrameValues& focusFrame_;
    FrameState& frames_;
    std::function<void()> changed_;
    // The reticle was on when the focus display was switched off.
    bool reticleWasOn_ = true;
};

} // namespace ombrel::core
