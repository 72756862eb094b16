// The focus aid: the star of every focus frame is measured as read (the stretch rewrites the
// buffer afterwards), the full frame's on the operator's asking from the copy kept for Undo,
// which holds it as read; the measures make the HFD graph of the Focus Star window. The hot
// pixels the dark library knows are replaced in a copy before the star is looked for, so that
// the measure follows the star and not a hot pixel beside it.
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/ProgramState.hpp"
#include "app/core/darklibrary/DarkLibrary.hpp"
#include "app/core/frames/Frame.hpp"

#include <vector>

namespace ombrel::core {

class FocusAid {
  public:
    FocusAid(ProgramState& state, DarkLibrary& library, ComponentOutlet& outlet)
        : state_(state), star_(state.star), library_(library), outlet_(outlet) {}

    // The focus frame just read.
    void measureFocusFrame(const Frame& frame);
    // The last full frame as read.
    void measureFullFrame();
    // A fresh graph.
    void resetGraph();

  private:
    // The pixels of `frame` (its size and kind), or a copy with the library's hot pixels replaced.
    std::span<const uint16_t> withoutHotPixels(const Frame& frame,
                                               std::span<const uint16_t> pixels);

    const ProgramState& state_;
    StarWatch& star_;
    DarkLibrary& library_;
    ComponentOutlet& outlet_;
    std::vector<uint16_t> repaired_;
};

} // namespace ombrel::core
