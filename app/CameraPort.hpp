// Where the camera's bytes go: the real parallel port, or the simulated camera of the port
// layer with the chosen model on the chosen port. OMBREL_PORT in the environment wins over the
// "Simulated camera" setting.
#pragma once

#include <QString>

#include <cstdint>

namespace ombrel::app {

class Program;

// Whether this process could open the parallel port at `base` (888, 632 or 956).
bool cameraPortReachable(int base);

// Hands the choice of the Camera Setup window (simulated or not, model, port, wheel port) to the
// port layer, unless the environment chose.
void applyCameraPort(Program& p);

// True when the camera in use is the simulated one.
bool cameraSimulated(const Program& p);

// The information message at the end of start-up when the camera is simulated.
void reportSimulatedCamera(Program& p);

// "378", "278" or "3BC".
QString portCaption(int base);

} // namespace ombrel::app
