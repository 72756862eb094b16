#include "sim/simulator.hpp"

#include "portio/backends.hpp"
#include "portio/busy_wait.hpp"
#include "portio/hardware_paths.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>

namespace ombrel::sim {
namespace {

Simulator* active = nullptr;

const char* env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

void badValue(const char* name, const char* value) {
    std::fprintf(stderr, "ombrel: %s=%s is not understood; ignored\n", name, value);
}

bool parseCamera(const std::string& text, portio::SimulatorSetup& setup) {
    const std::size_t at = text.find('@');
    const std::string model = text.substr(0, at);
    portio::SimulatedCamera camera;
    if (model == "sxl8") {
        camera = portio::SimulatedCamera::Sxl8;
    } else if (model == "hx516") {
        camera = portio::SimulatedCamera::Hx516;
    } else if (model == "mx516") {
        camera = portio::SimulatedCamera::Mx516;
    } else {
        return false;
    }
    uint16_t base = 0x378;
    if (at != std::string::npos) {
        const std::string port = text.substr(at + 1);
        if (port == "378") {
            base = 0x378;
        } else if (port == "278") {
            base = 0x278;
        } else if (port == "3bc") {
            base = 0x3bc;
        } else {
            return false;
        }
    }
    setup.camera = camera;
    setup.cameraBase = base;
    return true;
}

bool parseWheel(const std::string& text, portio::SimulatorSetup& setup) {
    static const std::pair<const char*, uint16_t> kLines[] = {
        {"none", 0},     {"lpt1", 0x378}, {"lpt2", 0x278}, {"lpt3", 0x3bc},
        {"com1", 0x3f8}, {"com2", 0x2f8}, {"com3", 0x3e8}, {"com4", 0x2e8}};
    for (const auto& [name, base] : kLines) {
        if (text == name) {
            setup.wheelPortBase = base;
            return true;
        }
    }
    return false;
}

bool parseNumber(const char* text, double& number) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= 0)) return false;
    number = value;
    return true;
}

// One noise seed for the whole process, so that darks from two starts differ and stacking them
// gains something. Chosen once: the program rebuilds the simulated camera whenever its settings
// change, and a seed drawn anew at every call would rebuild it at every configureSimulator().
uint64_t processNoiseSeed() {
    static const uint64_t seed = [] {
        uint64_t entropy = 0;
        try {
            std::random_device device;
            entropy = (static_cast<uint64_t>(device()) << 32) ^ device();
        } catch (const std::exception&) {
            // No entropy source: the clock alone still differs from start to start.
        }
        const auto clock =
            static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
        // splitmix64's finaliser, so that starts a nanosecond apart do not get seeds that differ
        // in the low bits only.
        uint64_t z = entropy ^ (clock * 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }();
    return seed;
}

} // namespace

SimulatorSettings settingsFromEnvironment(const portio::SimulatorSetup& setup) {
    SimulatorSettings settings;
    settings.setup = setup;
    if (const char* camera = env("OMBREL_SIM_CAMERA")) {
        if (!parseCamera(camera, settings.setup)) badValue("OMBREL_SIM_CAMERA", camera);
    }
    if (const char* wheel = env("OMBREL_SIM_WHEEL")) {
        if (!parseWheel(wheel, settings.setup)) badValue("OMBREL_SIM_WHEEL", wheel);
    }
    bool seedGiven = false;
    if (const char* seed = env("OMBREL_SIM_SEED")) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(seed, &end, 10);
        if (end == seed || *end != '\0') {
            badValue("OMBREL_SIM_SEED", seed);
        } else {
            // A given seed fixes the noise too, so that a run can be repeated frame for frame.
            settings.sky.seed = value;
            settings.sky.noiseSeed = value;
            seedGiven = true;
        }
    }
    // Without one the field and the hot pixels stay those of the default seed, as a real sky and
    // sensor stay, and only the noise is new.
    if (!seedGiven) settings.sky.noiseSeed = processNoiseSeed();
    if (const char* noise = env("OMBREL_SIM_NOISE")) settings.sky.noise = std::string(noise) != "0";
    if (const char* exposure = env("OMBREL_SIM_EXPOSURE")) {
        if (!parseNumber(exposure, settings.exposureOverride)) {
            badValue("OMBREL_SIM_EXPOSURE", exposure);
        }
    }
    if (const char* seeing = env("OMBREL_SIM_SEEING")) {
        double fwhm = 0;
        if (!parseNumber(seeing, fwhm) || fwhm < 0.5 || fwhm > 20) {
            badValue("OMBREL_SIM_SEEING", seeing);
        } else {
            settings.sky.seeingFwhm = fwhm;
        }
    }
    return settings;
}

Simulator::Simulator(const SimulatorSettings& settings) {
    reconfigure(settings);
    active = this;
}

Simulator::~Simulator() {
    if (active == this) active = nullptr;
}

void Simulator::reconfigure(const SimulatorSettings& settings) {
    // Every sky setting counts, the noise seed too: another one is another camera.
    const bool sameCamera = camera_ && settings.setup.camera == settings_.setup.camera &&
                            settings.sky == settings_.sky &&
                            settings.exposureOverride == settings_.exposureOverride;
    const bool sameWheel = wheel_ && settings.setup.wheelPortBase == settings_.setup.wheelPortBase;
    settings_ = settings;
    cameraBase_ = settings.setup.cameraBase;
    if (!sameCamera) {
        camera_.reset();
        if (settings.setup.camera != portio::SimulatedCamera::None) {
            camera_ = std::make_unique<SimulatedCamera>(
                settings.setup.camera, settings.sky, [this] { return now(); },
                [this] { return wheel_ ? wheel_->transmission() : 1.0; },
                settings.exposureOverride);
        }
    }
    if (!sameWheel) {
        wheel_.reset();
        wheelAddress_ = 0;
        const uint16_t base = settings.setup.wheelPortBase;
        if (base != 0) {
            wheel_ = std::make_unique<SimulatedWheel>(
                settings.setup.wheelStartPosition,
                settings.setup.wheelIsCfw8 ? SimulatedWheel::Type::Cfw8
                                           : SimulatedWheel::Type::Unknown);
            const bool serial = portio::portDeviceAt(base).kind == portio::DeviceKind::Serial;
            wheelAddress_ =
                serial ? static_cast<uint16_t>(base + portio::kModemControlOffset) : base;
        }
    }
}

double Simulator::now() const {
    return static_cast<double>(portio::monotonicNs()) * 1e-9 + virtualSeconds_;
}

void Simulator::write(uint16_t address, uint8_t value) {
    if (camera_) {
        if (address == cameraBase_) camera_->writeData(value);
        if (address == cameraBase_ + 2) camera_->writeControl(value);
    }
    // The wheel's line: data bit 0 of a parallel port, DTR of a serial port.
    if (wheel_ && address == wheelAddress_) wheel_->lineChanged((value & 0x01) != 0, now());
}

uint8_t Simulator::read(uint16_t address) {
    if (camera_ && address == cameraBase_ + 1) return camera_->readStatus();
    return 0xff;
}

void Simulator::waited(uint64_t iterations) {
    if (portio::delayRate() <= 0) virtualSeconds_ += static_cast<double>(iterations) * 1e-6;
}

Simulator* activeSimulator() {
    return active;
}

} // namespace ombrel::sim

namespace ombrel::portio {

std::unique_ptr<Backend> makeSimulatorBackend() {
    return std::make_unique<sim::Simulator>(sim::settingsFromEnvironment(simulatorSetup()));
}

} // namespace ombrel::portio
