// Exposures from the core on the simulated cameras, at the shortest exposure the scales allow
// (one hundredth of a second) and with the busy waits taking no time:
// - a whole focus cycle (end of exposure, read of a 100 x 100 window, stretch, bitmap, next
//   exposure): focus frames per second, with the stretch after every frame and without it, each
//   with the log of the night kept and without it;
// - the step from a frame read to its display bitmap on disk (histogram, stretch, bitmap), for
//   the focus frame and for each model's full frame;
// - the focus aid's star measurement on a simulated frame as read: a 100 x 100 focus frame
//   around a star, and each model's full frame;
// - a run image's FITS save beside the run journal's replacement that follows it, and the two
//   paired: the journal flushed before its write returns, and flushed on a thread of its own;
// - Take Darks' own work for a master of 9 darks of the largest frame (keeping each dark, the
//   median, the hot pixels, the file) beside the 9 one-second exposures it waits for;
// - on the simulated sensor, how much less background noise a light keeps after a master of 16
//   darks is subtracted than after a single dark.
#include "app/core/Core.hpp"
#include "app/core/darklibrary/MasterDark.hpp"
#include "app/core/focus/StarMeasure.hpp"
#include "tests/support/arrange_state.hpp"

#include "portio/portio.hpp"
#include "sim/sky.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

using namespace ombrel::core;

struct Simulated {
    explicit Simulated(CameraModel model, bool log = false) {
        setenv("OMBREL_PORT", "simulator", 1);
        ombrel::portio::resetFromEnvironment();
        ombrel::portio::setDelayRate(0);
        CoreOptions options;
        options.settingsPath = dir.path() + "/Ombrel.ini";
        options.libraryFolder = OMBREL_BIN_DIR;
        options.programFolder = dir.path();
        if (log) options.logFolder = dir.path() + "/logs";
        core = std::make_unique<Core>(options);
        core->initialState();
        core->loadSettings();
        ombrel::core::test::arrange(*core).camera.simulated = true;
        core->buildBmpHeaderTemplate();
        core->camera.selectModel(model);
        ombrel::core::test::arrange(*core).focusFrame.focusX = 150;
        ombrel::core::test::arrange(*core).focusFrame.focusY = 150;
        core->focusFrame.resizeBuffers();
        ombrel::core::test::arrange(*core).run.focusScale = 3; // 100ths
        ombrel::core::test::arrange(*core).run.focusSlider = 1;
    }
    QTemporaryDir dir;
    std::unique_ptr<Core> core;
};

// A busy picture in the buffer: every band in use.
void fill(FrameBuffer& frame) {
    for (size_t i = 0; i < frame.pixels.size(); ++i)
        frame.pixels[i] = static_cast<uint16_t>((i * 2654435761u) >> 16);
}

// First argument 1: the stretch after every frame ("Apply" checked); 0: the frame shown as read.
// Second argument 1: the log of the night kept (every camera call and message a line); 0: none.
void BM_FocusCycle(benchmark::State& state) {
    Simulated sim(CameraModel::Sxl8, state.range(1) == 1);
    ombrel::core::test::arrange(*sim.core).stretch.applyStretch = state.range(0) == 1;
    Capture& a = sim.core->capture;
    a.toggleFocusMode();
    for (auto _ : state)
        a.tick(MainTimer::FineExposure);
    state.SetItemsProcessed(state.iterations());
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FocusCycle)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

void BM_FocusStretchToBitmap(benchmark::State& state) {
    Simulated sim(CameraModel::Sxl8);
    ombrel::core::test::arrange(*sim.core).run.focusDisplay = true;
    ombrel::core::test::arrange(*sim.core).frames.shown = FrameKind::Focus;
    for (auto _ : state) {
        state.PauseTiming();
        fill(ombrel::core::test::arrange(*sim.core)
                 .frames.focusBuffer); // a new frame: the stretch rewrote the last
        state.ResumeTiming();
        sim.core->contrast.stretchAndShow(true);
    }
}
BENCHMARK(BM_FocusStretchToBitmap)->Unit(benchmark::kMicrosecond);

void BM_FullFrameStretchToBitmap(benchmark::State& state) {
    Simulated sim(static_cast<CameraModel>(state.range(0)));
    ombrel::core::test::arrange(*sim.core).run.focusDisplay = false;
    for (auto _ : state) {
        state.PauseTiming();
        fill(ombrel::core::test::arrange(*sim.core).frames.fullBuffer);
        state.ResumeTiming();
        sim.core->contrast.stretchAndShow(true);
    }
    state.SetLabel(std::string(modelInfo(static_cast<CameraModel>(state.range(0))).caption));
}
BENCHMARK(BM_FullFrameStretchToBitmap)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// A full frame of the simulated sky as read, without its stretch.
FrameBuffer simulatedFullFrame(CameraModel model) {
    setenv("OMBREL_SIM_EXPOSURE", "2", 1);
    Simulated sim(model);
    unsetenv("OMBREL_SIM_EXPOSURE");
    ombrel::core::test::arrange(*sim.core).stretch.applyStretch = false;
    Capture& a = sim.core->capture;
    a.toggleFocusDisplay();
    a.toggleStartStop();
    a.tick(MainTimer::Wait);
    a.tick(MainTimer::Exposure);
    return ombrel::core::test::arrange(*sim.core).frames.fullBuffer;
}

// A 100 x 100 focus frame cut from the SXL8's full frame around the star the full frame's own
// measurement finds.
void BM_StarMeasureFocusFrame(benchmark::State& state) {
    const FrameBuffer full = simulatedFullFrame(CameraModel::Sxl8);
    const auto star = measureStar(full.pixels, full.columns, full.rows, 0xFFF0);
    if (!star) {
        state.SkipWithError("no star in the full frame");
        return;
    }
    const int top = std::clamp(static_cast<int>(star->row) - 50, 0, full.rows - 100);
    const int left = std::clamp(static_cast<int>(star->column) - 50, 0, full.columns - 100);
    std::vector<uint16_t> focus;
    for (int r = top; r < top + 100; ++r)
        for (int c = left; c < left + 100; ++c)
            focus.push_back(full.pixels[static_cast<size_t>(r * full.columns + c)]);
    bool found = false;
    for (auto _ : state) {
        const auto measured = measureStar(focus, 100, 100, 0xFFF0);
        found = measured.has_value();
        benchmark::DoNotOptimize(measured);
    }
    state.SetLabel(found ? "star" : "no star");
}
BENCHMARK(BM_StarMeasureFocusFrame)->Unit(benchmark::kMicrosecond);

void BM_StarMeasureFullFrame(benchmark::State& state) {
    const auto model = static_cast<CameraModel>(state.range(0));
    const FrameBuffer full = simulatedFullFrame(model);
    bool found = false;
    for (auto _ : state) {
        const auto star = measureStar(full.pixels, full.columns, full.rows,
                                      fullScaleOf(model, CameraInterface::Normal, false));
        found = star.has_value();
        benchmark::DoNotOptimize(star);
    }
    state.SetLabel(std::string(modelInfo(model).caption) + (found ? ", star" : ", no star"));
}
BENCHMARK(BM_StarMeasureFullFrame)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// A run's save of one image: the full frame of each model written as FITS (synced and renamed
// into place), then the run journal replaced as a run does after every saved image, holding
// `images` images (written here; synced and renamed on the journal's own thread, the newest only
// when writes come faster than flushes). Both are measured on the same disk, the benchmark's
// temporary folder.
void BM_RunImageFitsSave(benchmark::State& state) {
    Simulated sim(static_cast<CameraModel>(state.range(0)));
    Core& core = *sim.core;
    fill(ombrel::core::test::arrange(core).frames.fullBuffer);
    ombrel::core::test::arrange(core).run.focusDisplay = false;
    ombrel::core::test::arrange(core).files.saveFolder = sim.dir.path() + "/";
    ombrel::core::test::arrange(core).files.currentFile = QStringLiteral("IMG-00001M");
    ombrel::core::test::arrange(core).frames.shown = FrameKind::Full;
    for (auto _ : state)
        if (!core.imageFiles.saveShownFrame().saved) state.SkipWithError("not saved");
    state.SetLabel(std::string(modelInfo(static_cast<CameraModel>(state.range(0))).caption));
}
BENCHMARK(BM_RunImageFitsSave)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_RunJournalWrite(benchmark::State& state) {
    QTemporaryDir dir;
    RunJournal journal(dir.path() + QStringLiteral("/run.json"));
    RunJournalContents contents;
    contents.plan.quantities = {8, 8, 0, 8, 8, 8};
    contents.plan.suffixes = {"C", "F", "D", "R", "G", "B"};
    contents.plan.framingDarks = true;
    contents.plan.saveFolder = dir.path() + QStringLiteral("/");
    contents.plan.filePrefix = QStringLiteral("IMG-");
    contents.plan.frameWidth = contents.plan.frameHeight = 512;
    for (int i = 0; i < state.range(0); ++i)
        contents.images.push_back(
            {QStringLiteral("IMG-%1R.fts").arg(i + 1, 5, 10, QLatin1Char('0')), 4, false, {}});
    contents.counters.totalCount = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
        if (!journal.write(contents)) state.SkipWithError("not written");
    state.SetLabel(std::to_string(RunJournal::toJson(contents).size()) + " bytes");
}
BENCHMARK(BM_RunJournalWrite)->Arg(1)->Arg(30)->Arg(200)->Unit(benchmark::kMillisecond);

// A run image's save and the journal's write that follows it, paired in each iteration on the
// same disk: the save alone, the save with the journal flushed before the write returns (as the
// program did before), and the save with the journal flushed on the journal's own thread (as
// it does now; the flush finishes before the next pair, as it does in the exposure between two
// images). The counters are milliseconds per save, and each journal's share of the save.
void BM_RunImageSaveWithJournal(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Simulated sim(CameraModel::Sxl8);
    Core& core = *sim.core;
    fill(ombrel::core::test::arrange(core).frames.fullBuffer);
    ombrel::core::test::arrange(core).run.focusDisplay = false;
    ombrel::core::test::arrange(core).files.saveFolder = sim.dir.path() + "/";
    ombrel::core::test::arrange(core).frames.shown = FrameKind::Full;
    RunJournal synced(sim.dir.path() + QStringLiteral("/synced/run.json"),
                      JournalFlush::OnWritingThread);
    RunJournal aside(sim.dir.path() + QStringLiteral("/aside/run.json"));
    RunJournalContents contents;
    contents.plan.quantities = {8, 8, 0, 8, 8, 8};
    contents.plan.suffixes = {"C", "F", "D", "R", "G", "B"};
    contents.plan.framingDarks = true;
    contents.plan.saveFolder = sim.dir.path() + QStringLiteral("/");
    contents.plan.filePrefix = QStringLiteral("IMG-");
    contents.plan.frameWidth = contents.plan.frameHeight = 512;
    for (int i = 0; i < 30; ++i)
        contents.images.push_back(
            {QStringLiteral("IMG-%1R.fts").arg(i + 1, 5, 10, QLatin1Char('0')), 4, false, {}});
    contents.counters.totalCount = 30;
    double save = 0, withSynced = 0, withAside = 0;
    int n = 0;
    const auto saveOnce = [&] {
        ombrel::core::test::arrange(core).files.currentFile =
            QStringLiteral("IMG-%1M").arg(++n, 5, 10, QLatin1Char('0'));
        if (!core.imageFiles.saveShownFrame().saved) state.SkipWithError("not saved");
    };
    const auto since = [](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    };
    // The three in turn, each first as often as the others, so that what one leaves on the
    // disk weighs on each alike.
    const auto pair = [&](int which) {
        const Clock::time_point t = Clock::now();
        saveOnce();
        if (which == 1 && !synced.write(contents)) state.SkipWithError("not written");
        if (which == 2 && !aside.write(contents)) state.SkipWithError("not written");
        (which == 0 ? save : which == 1 ? withSynced : withAside) += since(t);
    };
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i)
            pair((round + i) % 3);
        ++round;
        state.PauseTiming();
        aside.flush();
        for (int i = n - 2; i <= n; ++i)
            QFile::remove(sim.dir.path() +
                          QStringLiteral("/IMG-%1M.fts").arg(i, 5, 10, QLatin1Char('0')));
        state.ResumeTiming();
    }
    const double k = static_cast<double>(state.iterations());
    state.counters["save_ms"] = save / k;
    state.counters["synced_journal_share"] = (withSynced - save) / save;
    state.counters["aside_journal_share"] = (withAside - save) / save;
}
BENCHMARK(BM_RunImageSaveWithJournal)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Take Darks' own cost: nine darks of the HX516's full frame kept as they are read, then the
// median, the hot pixels and the master's file. share_of_exposures is that time over the nine
// one-second exposures (the readouts, which take longer still on the port, left out).
void BM_TakeDarksOwnWork(benchmark::State& state) {
    Simulated sim(CameraModel::Hx516);
    sim.core->darkLibrary.setFolder(sim.dir.path() + "/darks");
    const ombrel::camera::FrameSize size = ombrel::camera::frameSize(CameraModel::Hx516, false);
    MasterKey key;
    key.model = CameraModel::Hx516;
    key.width = size.columns;
    key.height = size.rows;
    std::vector<uint16_t> dark(static_cast<size_t>(size.columns) * size.rows);
    std::mt19937 random(3);
    std::normal_distribution<double> noise(1200.0, 10.0);
    for (uint16_t& v : dark)
        v = static_cast<uint16_t>(noise(random));
    constexpr int kDarks = 9;
    for (auto _ : state) {
        sim.core->darkSeries.begin(key, 1.0, kDarks, QDateTime::currentDateTimeUtc(), 1.5);
        for (int i = 0; i < kDarks; ++i)
            sim.core->darkSeries.add(dark);
        benchmark::DoNotOptimize(sim.core->darkSeries.finish());
    }
    // The time per dark over a one-second dark: (time per series / 9) / 1 s.
    state.counters["share_of_exposures"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kDarks,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TakeDarksOwnWork)->Unit(benchmark::kMillisecond);

// The spread of `light` - `dark` by the median absolute deviation: stars and hot pixels do not
// count.
double backgroundNoise(const std::vector<uint16_t>& light, const std::vector<uint16_t>& dark) {
    std::vector<double> d(light.size());
    for (size_t i = 0; i < light.size(); ++i)
        d[i] = double(light[i]) - double(dark[i]);
    std::vector<double> sorted = d;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2),
                     sorted.end());
    const double median = sorted[sorted.size() / 2];
    for (double& v : d)
        v = std::abs(v - median);
    std::nth_element(d.begin(), d.begin() + static_cast<long>(d.size() / 2), d.end());
    return 1.4826 * d[d.size() / 2];
}

// A 0.01 s light of the simulated HX516 less a master of 16 darks, against the same light less a
// single dark: noise_ratio is the single dark's background noise over the master's.
void BM_MasterDarkNoiseRatio(benchmark::State& state) {
    double ratio = 0;
    for (auto _ : state) {
        ombrel::sim::SkySettings settings;
        settings.noiseSeed = static_cast<uint64_t>(state.iterations()) + 11;
        ombrel::sim::Sky sky(ombrel::sim::kHx516, settings);
        std::vector<std::vector<uint16_t>> darks(16);
        for (auto& d : darks)
            sky.expose(0.01, 0.0, d);
        std::vector<uint16_t> single, light;
        sky.expose(0.01, 0.0, single);
        sky.expose(0.01, 1.0, light);
        std::vector<std::span<const uint16_t>> frames(darks.begin(), darks.end());
        std::vector<uint16_t> master(light.size());
        medianCombine(frames, master);
        ratio = backgroundNoise(light, single) / backgroundNoise(light, master);
    }
    state.counters["noise_ratio"] = ratio;
}
BENCHMARK(BM_MasterDarkNoiseRatio)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
