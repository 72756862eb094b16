// The filter wheel at work: every filter change goes through moveTo (the Setup Run filter
// buttons, the runs). A motorised wheel turns through its pulse driver on the camera thread, in
// turn with the camera's calls; a manual wheel is a prompt to the operator; with no wheel only
// the program's belief changes. Which wheel and on which port is the Filter Transport window's
// (FilterTransport).
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/ProgramState.hpp"
#include "app/core/capture/CameraThread.hpp"
#include "app/core/info/InfoFigures.hpp"
#include "app/core/run/RunPlan.hpp"

namespace ombrel::core {

// What turning a motorised wheel asks of the capture: the routines the camera and the wheel
// come from, and a call on the camera's thread, in turn with the camera's own.
class CameraCalls {
  public:
    virtual ~CameraCalls() = default;
    virtual RoutineSource& routines() = 0;
    // Runs a camera or wheel call, its start and end (with its duration) in the log.
    virtual void runCamera(const char* what, const CameraCall& call) = 0;
};

class FilterWheel {
  public:
    FilterWheel(ProgramState& state, InfoFigures& info, RunPlan& runPlan, ComponentOutlet& outlet,
                CameraCalls& camera)
        : state_(state), wheel_(state.wheel), info_(info), runPlan_(runPlan), outlet_(outlet),
          camera_(camera) {}

    // The wheel to `position` (1 to 6).
    void moveTo(int position);
    // The wheel to its dark position (3 on the Homeyer and manual wheels, 5 on the CFW-8).
    void moveToDark();
    // A Setup Run filter button: the change, and with "zero other filters" the quantities 1
    // there, 0 elsewhere.
    void chooseFilter(int position);
    // The manual prompt's OK: the operator has changed the filter.
    void manualChangeDone();
    // No wheel move waiting to settle (the start-up).
    void forgetMove();

  private:
    const ProgramState& state_;
    WheelState& wheel_;
    InfoFigures& info_;
    RunPlan& runPlan_;
    ComponentOutlet& outlet_;
    CameraCalls& camera_;
};

} // namespace ombrel::core
