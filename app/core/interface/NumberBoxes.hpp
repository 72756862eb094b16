// The number boxes: the key filters of the digit and file-name boxes, and the boxes that count
// with the mouse (a press selects a box, the next adds or takes away the MouseNumbers increment).
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/ProgramState.hpp"
#include "app/core/contrast/Contrast.hpp"
#include "app/core/frames/FocusFrame.hpp"
#include "app/core/run/RunPlan.hpp"

namespace ombrel::core {

class NumberBoxes {
  public:
    // A box counted with the mouse is changed by its owner: the run plan, the focus frame or the
    // contrast.
    NumberBoxes(ProgramState& state, RunPlan& runPlan, FocusFrame& focusFrame, Contrast& contrast,
                ComponentOutlet& outlet)
        : state_(state), iface_(state.iface), runPlan_(runPlan), focusFrame_(focusFrame),
          contrast_(contrast), outlet_(outlet) {}

    // The digit filter of the numeric boxes: true for a digit or backspace; any other key is
    // refused with a message.
    bool digitKeyAccepted(int keyCode);
    // The filter of the file prefix and suffixes: letters, digits, "_", "-" and backspace.
    bool fileNameKeyAccepted(int keyCode);
    // The MouseNumbers buttons: the increment one up, or one down while above 0.
    void incrementUp();
    void incrementDown();
    // A press selects the box; the next press on it adds the increment (left button) or takes it
    // away (other buttons, down to the box's stop).
    void mousePress(MouseBox box, int button);

  private:
    const ProgramState& state_;
    InterfaceOptions& iface_;
    RunPlan& runPlan_;
    FocusFrame& focusFrame_;
    Contrast& contrast_;
    ComponentOutlet& outlet_;
};

} // namespace ombrel::core
