// The focus aid: the star of every focus frame is measured as read (the stretch rewrites the
// buffer afterwards), the full frame's on the operator's asking from the copy kept for Undo,
// which holds it as read; the measures make the HFD graph of the Focus Star window.
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/ProgramState.hpp"
#include "app/core/frames/Frame.hpp"

namespace ombrel::core {

class FocusAid {
  public:
    FocusAid(ProgramState& state, ComponentOutlet& outlet)
        : state_(state), star_(state.star), outlet_(outlet) {}

    // The focus frame just read.
    void measureFocusFrame(const Frame& frame);
    // The last full frame as read.
    void measureFullFrame();
    // A fresh graph.
    void resetGraph();

  private:
    const ProgramState& state_;
    StarWatch& star_;
    ComponentOutlet& outlet_;
};

} // namespace ombrel::core
