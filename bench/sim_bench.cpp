// The simulator's cost per port access, what a full HX516 frame costs with it, and the pulse
// widths the simulated wheel sees from a real Rotor call at the calibrated unit.
//   build/bench/sim_bench
#include "portio/portio.hpp"
#include "sim/simulator.hpp"
#include "tools/camera_library.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using namespace ombrel;

void startSimulator(const char* camera, const char* wheel) {
    setenv("OMBREL_SIM_CAMERA", camera, 1);
    setenv("OMBREL_SIM_WHEEL", wheel, 1);
    setenv("OMBREL_SIM_EXPOSURE", "1", 1);
    portio::setTraceSink(nullptr);
    portio::selectBackend("simulator");
}

// A column clock and a serial bit as the HX516 normal interface sends them, per byte.
void BM_SimulatorWrite(benchmark::State& state) {
    startSimulator("hx516", "none");
    portio::setDelayRate(0);
    const uint8_t bytes[] = {0x55, 0x05, 0x07, 0x27, 0x45, 0x55, 0x54, 0x55};
    std::size_t i = 0;
    for (auto _ : state) portio::write(0x378, bytes[i++ & 7]);
}
BENCHMARK(BM_SimulatorWrite);

void BM_SimulatorStatusRead(benchmark::State& state) {
    startSimulator("hx516", "none");
    for (auto _ : state) benchmark::DoNotOptimize(portio::read(0x379));
}
BENCHMARK(BM_SimulatorStatusRead);

// The whole exposure and readout of an HX516 normal-interface frame with a = b = 0.
void BM_SimulatedHx516Frame(benchmark::State& state) {
    startSimulator("hx516", "none");
    portio::setDelayRate(0);
    testing::CameraLibrary camlib2("libcamlib2.so", false);
    std::vector<uint16_t> frame(660 * 500);
    for (auto _ : state) {
        camlib2.expose(0x378, false);
        camlib2.frameread(0x378, 0, 0, frame.data(), 0);
    }
}
BENCHMARK(BM_SimulatedHx516Frame)->Unit(benchmark::kMillisecond);

// One Rotor call per position at the calibrated unit, in real time; the widths the wheel timed
// against the table: median and worst error in µs.
void BM_WheelWidthsFromRotor(benchmark::State& state) {
    const int wheelType = static_cast<int>(state.range(0));
    const int position = static_cast<int>(state.range(1));
    startSimulator("sxl8", "lpt2");
    const int unit = portio::calibrate(portio::CalibrationLoop::CountDownDouble);
    testing::SharedLibrary rotorLibrary("librotor.so");
    auto rotor = rotorLibrary.bind<testing::RotorFn>("Rotor");
    const double homeyer[] = {550, 810, 1120, 1400, 1710, 2000};
    const double cfw8[] = {500, 800, 1100, 1400, 1700, 2000};
    const double nominal = (wheelType == 1 ? homeyer : cfw8)[position - 1];
    std::vector<double> errors;
    for (auto _ : state) {
        const uint64_t before = sim::activeSimulator()->wheel()->pulseCount();
        rotor(2, 0, unit, position, wheelType);
        const sim::SimulatedWheel& wheel = *sim::activeSimulator()->wheel();
        const std::vector<double>& widths = wheel.widths();
        const std::size_t sent = static_cast<std::size_t>(wheel.pulseCount() - before);
        const std::size_t first = widths.size() - std::min(sent, widths.size());
        for (std::size_t i = first; i < widths.size(); ++i) {
            errors.push_back(std::fabs(widths[i] - nominal));
        }
    }
    std::sort(errors.begin(), errors.end());
    state.counters["unit"] = unit;
    state.counters["pulses"] = static_cast<double>(errors.size());
    state.counters["median_err_us"] = errors.empty() ? -1 : errors[errors.size() / 2];
    state.counters["worst_err_us"] = errors.empty() ? -1 : errors.back();
    state.counters["position_reached"] = sim::activeSimulator()->wheel()->position();
}
BENCHMARK(BM_WheelWidthsFromRotor)
    ->ArgsProduct({{1, 2}, {1, 2, 3, 4, 5, 6}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
