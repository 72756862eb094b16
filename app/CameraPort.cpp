/*
 * Turns the camera settings in ProgramState into a choice for the port layer. A choice made in the
 * environment comes first, then the Simulator box of the Camera Setup window if that window is
 * loaded. applyCameraPort passes on the simulator's setup and switches the backend;
 * cameraSimulated and the start-up message answer from the same two sources, so they agree with
 * it.
 */
#include "app/CameraPort.hpp"

#include "app/Defaults.hpp"
#include "app/Program.hpp"

#include "portio/portio.hpp"
#include "portio/simulator_setup.hpp"

namespace ombrel::app {

namespace pio = ombrel::portio;

bool cameraPortReachable(int base) {
    return pio::hardwarePortReachable(static_cast<uint16_t>(base));
}

QString portCaption(int base) {
    return QString::number(base, 16).toUpper();
}

static QString modelName(int cameraType) {
    switch (cameraType) {
    case 2:
        return QStringLiteral("HX516");
    case 3:
        return QStringLiteral("MX516");
    default:
        return QStringLiteral("SXL-8");
    }
}

// The base address of the wheel's line for the simulated wheel: LPT1..3, COM1..4.
static uint16_t wheelBase(const ProgramState& s) {
    static const uint16_t lpt[3] = {0x378, 0x278, 0x3bc};
    static const uint16_t com[4] = {0x3f8, 0x2f8, 0x3e8, 0x2e8};
    if (s.wheelType != 1 && s.wheelType != 2) return 0;
    // Com is tested before Lpt, so it wins if both are set: wheelPortCom 2 gives com[1], 0x2f8.
    // With neither in range the base is 0.
    if (s.wheelPortCom >= 1 && s.wheelPortCom <= 4) return com[s.wheelPortCom - 1];
    if (s.wheelPortLpt >= 1 && s.wheelPortLpt <= 3) return lpt[s.wheelPortLpt - 1];
    return 0;
}

// Without a loaded Defaults window there is no box to read, and the answer is hardware.
static bool simulatorChosen(const Program& p) {
    const Defaults* defaults = p.forms.loaded<Defaults>();
    return defaults != nullptr && defaults->Simulator->isChecked();
}

bool cameraSimulated(const Program& p) {
    const std::string chosen = pio::environmentBackend();
    if (!chosen.empty()) return chosen == "simulator";
    return simulatorChosen(p);
}

void applyCameraPort(Program& p) {
    const ProgramState& s = p.state;
    pio::SimulatorSetup setup;
    setup.camera = s.CameraType == 2   ? pio::SimulatedCamera::Hx516
                   : s.CameraType == 3 ? pio::SimulatedCamera::Mx516
                                       : pio::SimulatedCamera::Sxl8;
    setup.cameraBase = static_cast<uint16_t>(s.CameraPort != 0 ? s.CameraPort : 888);
    setup.wheelPortBase = wheelBase(s);
    // The setup goes out even when the hardware is used or the environment decides, so the
    // simulator knows model and ports whichever way it gets selected.
    pio::configureSimulator(setup);
    if (!pio::environmentBackend().empty()) return; // OMBREL_PORT chose already
    const std::string wanted = simulatorChosen(p) ? "simulator" : "hardware";
    // Comparing names first avoids selecting the running backend again.
    if (pio::backendName() != wanted) pio::selectBackend(wanted);
}

void reportSimulatedCamera(Program& p) {
    if (!cameraSimulated(p)) return;
    const int base = p.state.CameraPort != 0 ? p.state.CameraPort : 888;
    p.displayMessage(0, QStringLiteral("Simulated camera: ") + modelName(p.state.CameraType) +
                            QStringLiteral(" on port ") + portCaption(base) +
                            QStringLiteral(". Setup > Camera switches to the real port."));
}

} // namespace ombrel::app
