// The camera in use: its model and the full-frame buffers that follow the model's frame, its
// port, real or simulated, the binning, and the busy-wait delays calibrated at start-up. The port
// layer is told which camera and wheel to speak to (or to simulate).
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/ProgramState.hpp"
#include "app/core/camera/Libraries.hpp"
#include "app/core/frames/FrameDisplay.hpp"
#include "app/core/layout/WindowLayout.hpp"
#include "app/core/settings/SettingsTable.hpp"

namespace ombrel::core {

// The camera in use as its driver takes it: model, port, delays, interface, binning, interrupts.
CameraSetup cameraSetup(const ProgramState& state);

class CameraConnection {
  public:
    // The Settings store keys of this component's part of the state.
    static std::vector<SettingKey> settingKeys();

    CameraConnection(ProgramState& state, Libraries& libraries, FrameDisplay& display,
                     WindowLayout& layout, ComponentOutlet& outlet)
        : state_(state), camera_(state.camera), libraries_(libraries), display_(display),
          layout_(layout), outlet_(outlet) {}

    // The first run's camera: the SXL-8 on port 888, and whether the clock resolves a
    // microsecond measured.
    void setFirstRunValues();
    // The first run's choice: the simulated camera on a PC without the camera's parallel port.
    void simulateWithoutPort();
    // A store without the camera's port: none, so that the port's load step sets one.
    void forgetPort() { camera_.port = 0; }
    // Whether the clock resolves a microsecond, measured (a store without the key).
    void measureHiResTimers();
    // delayUnit = t measured by camlib1's Timetest, shortDelay = 2 t, longDelay = 10 t.
    void calibrateDelays();
    // The model selection step: the camera model, the full-frame buffers for the model and
    // binning (their content lost), the windows arranged around the frame, the port layer told
    // and the Message line saying which camera it is.
    void selectModel(CameraModel model);
    // The selection step of the model chosen; nothing before one is.
    void selectStoredModel();
    // The Camera Setup window's load step: a port that is none of the three becomes 888.
    void correctPort();
    void setPort(CameraPort port);
    void setSimulated(bool simulated);
    // The Camera Setup window's options: the fast interface, the pause before a fast focus read.
    void setFastInterface(bool on) { camera_.fastInterface = on; }
    void setFocusDelay(bool on) { camera_.focusDelay = on; }
    // The "Bin 2x2" box: the frame of the binned size, and the Message line says so.
    void setBin2x2(bool on);
    // Tells the port layer which camera and wheel are in use (real or simulated) unless
    // OMBREL_PORT chose.
    void connect();
    // Simulated: by OMBREL_PORT=simulator, or by the Camera Setup box when OMBREL_PORT is unset.
    bool simulated() const;
    // "Camera: SXL-8 (simulated) on port 378." and the like; red when the real port cannot be
    // opened, with the reason.
    void report();

  private:
    const ProgramState& state_;
    CameraState& camera_;
    Libraries& libraries_;
    FrameDisplay& display_;
    WindowLayout& layout_;
    ComponentOutlet& outlet_;
};

// Whether this process could open the real parallel port at `base` (888, 632 or 956), and
// why not ("" when it can).
bool cameraPortReachable(int base);
QString cameraPortProblem(int base);

} // namespace ombrel::core
