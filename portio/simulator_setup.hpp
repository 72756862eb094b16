// What the program tells the port layer about the simulated devices, and what it asks about the
// real ones when it chooses between them.
#pragma once

#include <cstdint>
#include <string>

#define OMBREL_PORTIO_API __attribute__((visibility("default")))

namespace ombrel::portio {

enum class SimulatedCamera { None, Sxl8, Hx516, Mx516 };

struct SimulatorSetup {
    SimulatedCamera camera = SimulatedCamera::Sxl8;
    uint16_t cameraBase = 0x378; // 0x378, 0x278 or 0x3bc
    // Where the wheel's line is: a parallel port's base (data bit 0) or a serial port's base
    // (DTR in its modem-control register); 0 for no motorised wheel.
    uint16_t wheelPortBase = 0;
    // Where a wheel made anew stands, as a real one left alone stands where it was last turned:
    // position 1..6, and whether it is a CFW-8 (whose filters lie in another order).
    int wheelStartPosition = 1;
    bool wheelIsCfw8 = false;
};

// Which model hangs on which port and where the wheel is. Takes effect at once when the
// simulator is the backend, else when it becomes it. The environment (OMBREL_SIM_CAMERA,
// OMBREL_SIM_WHEEL) wins over this for tests.
OMBREL_PORTIO_API void configureSimulator(const SimulatorSetup& setup);
OMBREL_PORTIO_API SimulatorSetup simulatorSetup();

// OMBREL_PORT as set in the environment ("" when unset): it wins over the program's settings.
OMBREL_PORTIO_API std::string environmentBackend();

// Why the hardware backend could not open the parallel port at `base`, in one sentence for the
// user ("/dev/parport0: Permission denied (add yourself to the lp group, or run as root)"), or
// "" when it could. Asks quietly and keeps no device open (direct port access, once granted,
// stays granted as it does for the backend); a port that a hardware backend of this process
// holds already is reachable without asking again.
OMBREL_PORTIO_API std::string hardwarePortProblem(uint16_t base);
// hardwarePortProblem(base) is "".
OMBREL_PORTIO_API bool hardwarePortReachable(uint16_t base);

} // namespace ombrel::portio
