// The simulator backend of the port layer: simulated cameras and a simulated filter wheel
// attached at port addresses, so that the camera libraries and the wheel driver run their real
// traffic against something that answers like the hardware.
//
// Set up by portio::configureSimulator() (the program) and, winning over it, the environment:
//   OMBREL_SIM_CAMERA   sxl8 | hx516 | mx516, optionally @378, @278 or @3bc (default 378)
//   OMBREL_SIM_WHEEL    lpt1..lpt3 | com1..com4 | none: where the wheel's line is
//   OMBREL_SIM_SEED     the sky's seed, for the stars, the hot pixels and the noise alike, so
//                       that a run repeats frame for frame; without it the field and the hot
//                       pixels are those of seed 1 and stay, while the noise differs from start
//                       to start, as a real camera's does
//   OMBREL_SIM_NOISE=0  no random noise and no twinkle: the same exposure gives the same frame
//   OMBREL_SIM_EXPOSURE=<seconds>  this exposure length whatever the clock says
//   OMBREL_SIM_SEEING=<pixels>     star image width (FWHM, default 2.5)
#pragma once

#include "portio/portio.hpp"
#include "portio/simulator_setup.hpp"
#include "sim/camera.hpp"
#include "sim/wheel.hpp"

#include <memory>
#include <optional>
#include <string>

namespace ombrel::sim {

struct SimulatorSettings {
    portio::SimulatorSetup setup;
    SkySettings sky;
    double exposureOverride = -1.0; // seconds; < 0: as the traffic shows it
};

// The setup given, with whatever the environment says laid over it. Bad values are reported on
// stderr and ignored.
OMBREL_PORTIO_API SimulatorSettings settingsFromEnvironment(const portio::SimulatorSetup& setup);

class OMBREL_PORTIO_API Simulator final : public portio::Backend {
  public:
    explicit Simulator(const SimulatorSettings& settings);
    ~Simulator() override;

    const char* name() const override { return "simulator"; }
    void write(uint16_t address, uint8_t value) override;
    uint8_t read(uint16_t address) override;
    void waited(uint64_t iterations) override;

    // The simulator's clock in seconds: the monotonic clock, plus one microsecond per waited
    // iteration while the port layer's waits take no time (rate 0), so that tests run fast and
    // still see the pulse widths and exposure lengths the traffic stands for.
    double now() const;

    void reconfigure(const SimulatorSettings& settings);

    SimulatedCamera* camera() { return camera_.get(); }
    SimulatedWheel* wheel() { return wheel_.get(); }
    const SimulatorSettings& settings() const { return settings_; }

  private:
    SimulatorSettings settings_;
    std::unique_ptr<SimulatedCamera> camera_;
    std::unique_ptr<SimulatedWheel> wheel_;
    uint16_t cameraBase_ = 0;
    uint16_t wheelAddress_ = 0; // the data register or the modem-control register
    double virtualSeconds_ = 0.0;
};

// The simulator in use as the port layer's backend, or nullptr.
OMBREL_PORTIO_API Simulator* activeSimulator();

} // namespace ombrel::sim
