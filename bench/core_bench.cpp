// Exposures from the core on the simulated cameras, at the shortest exposure the scales allow
// (one hundredth of a second) and with the busy waits taking no time:
// - a whole focus cycle (end of exposure, read of a 100 x 100 window, bitmap, next exposure):
//   focus frames per second;
// - the step from a frame read to its display bitmap on disk, for the focus frame and for each
//   model's full frame.
#include "app/core/Core.hpp"

#include "portio/portio.hpp"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace ombrel::core;

struct Simulated {
    explicit Simulated(CameraModel model) {
        setenv("OMBREL_PORT", "simulator", 1);
        ombrel::portio::resetFromEnvironment();
        ombrel::portio::setDelayRate(0);
        CoreOptions options;
        options.settingsPath = dir.path() + "/Ombrel.ini";
        options.libraryFolder = OMBREL_BIN_DIR;
        options.programFolder = dir.path();
        core = std::make_unique<Core>(options);
        core->initialState();
        core->loadSettings();
        core->state.camera.Simulator = true;
        core->buildBmpHeaderTemplate();
        core->selectCamera(model);
        core->state.run.FocusXPos = "150";
        core->state.run.FocusYPos = "150";
        core->redimFocusArrays();
        core->state.run.Exptimef = 3; // 100ths
        core->state.run.HScroll2 = 1;
    }
    QTemporaryDir dir;
    std::unique_ptr<Core> core;
};

void BM_FocusCycle(benchmark::State& state) {
    Simulated sim(CameraModel::Sxl8);
    Acquisition& a = sim.core->acquisition;
    a.command5_click();
    for (auto _ : state)
        a.tick(MainTimer::Timer2);
    state.SetItemsProcessed(state.iterations());
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FocusCycle)->Unit(benchmark::kMillisecond);

void BM_FocusReadToBitmap(benchmark::State& state) {
    Simulated sim(CameraModel::Sxl8);
    Acquisition& a = sim.core->acquisition;
    a.bufferAddress = sim.core->state.focusArray.data();
    for (auto _ : state)
        a.stretchAndDisplay(true);
}
BENCHMARK(BM_FocusReadToBitmap)->Unit(benchmark::kMicrosecond);

void BM_FullFrameReadToBitmap(benchmark::State& state) {
    Simulated sim(static_cast<CameraModel>(state.range(0)));
    Acquisition& a = sim.core->acquisition;
    for (auto _ : state)
        a.stretchAndDisplay(false);
    state.SetLabel(std::string(modelInfo(static_cast<CameraModel>(state.range(0))).caption));
}
BENCHMARK(BM_FullFrameReadToBitmap)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

} // namespace
