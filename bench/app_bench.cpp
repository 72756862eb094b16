// How long the program takes from Main to its shown main window: on a first run (empty store)
// and on a later one, with the real libcamlib1.so calibrating; how long a read frame takes to
// reach the screen; how long the event loop is blocked while the simulated camera works.
#include "app/windows/MainModule.hpp"
#include "app/windows/MainWindow.hpp"
#include "app/windows/Program.hpp"
#include "app/windows/RunWindow.hpp"
#include "portio/portio.hpp"

#include <QApplication>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <benchmark/benchmark.h>

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "app_bench";
    static char* argv[] = {name, nullptr};
    // Offscreen unless asked otherwise (QT_QPA_PLATFORM=xcb under Xvfb measures a real screen).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

void startOnce(const QString& settingsPath) {
    ombrel::app::ProgramOptions options;
    options.settingsPath = settingsPath;
    options.libraryFolder = QStringLiteral(OMBREL_BENCH_BIN_DIR);
    options.programFolder = QFileInfo(settingsPath).absolutePath();
    ombrel::app::Program program(options);
    ombrel::app::Main(program);
    QCoreApplication::processEvents();
}

void BM_StartUpFirstRun(benchmark::State& state) {
    application();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        state.ResumeTiming();
        startOnce(dir.path() + QStringLiteral("/Ombrel.ini"));
    }
}
BENCHMARK(BM_StartUpFirstRun)->Unit(benchmark::kMillisecond);

void BM_StartUpStoredSettings(benchmark::State& state) {
    application();
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Ombrel.ini");
    startOnce(path);
    for (auto _ : state)
        startOnce(path);
}
BENCHMARK(BM_StartUpStoredSettings)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The longest time the program's event loop went without handling a 5 ms timer while the
// simulated camera was in use for `seconds`: what the desktop and the windows' painting see.
double longestBlockMs(ombrel::app::Program& program, const std::function<void()>& start,
                      double seconds, qint64 warmupMs = 0) {
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (now > warmupMs) longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    probe.start();
    start();
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    (void)program;
    return static_cast<double>(longest);
}

void BM_EventLoopBlockDuringFocusAndFullFrames(benchmark::State& state) {
    application();
    qputenv("OMBREL_PORT", "simulator");
    ombrel::portio::resetFromEnvironment();
    QTemporaryDir dir;
    ombrel::app::ProgramOptions options;
    options.settingsPath = dir.path() + QStringLiteral("/Ombrel.ini");
    options.libraryFolder = QStringLiteral(OMBREL_BENCH_BIN_DIR);
    options.programFolder = dir.path();
    ombrel::app::Program program(options);
    program.confirmQuit = [] { return true; };
    ombrel::app::Main(program);
    auto& run = program.forms.get<ombrel::app::RunWindow>();
    double focus = 0, focusSteady = 0, full = 0;
    for (auto _ : state) {
        program.state.run.Exptimef = 3;
        program.state.run.HScroll2 = 1;
        focus = longestBlockMs(program, [&run] { run.Command6->click(); }, 2.0);
        run.Command6->click();
        focusSteady = longestBlockMs(program, [&run] { run.Command6->click(); }, 2.0, 500);
        run.Command6->click(); // stop focus mode
        run.hideframe->click();
        program.state.run.ExpTime = 3;
        program.state.run.HScroll1 = 1;
        full = longestBlockMs(program, [&run] { run.Command6->click(); }, 3.0);
        run.hideframe->click();
    }
    state.counters["focus_longest_block_ms"] = focus;
    state.counters["focus_after_first_half_second_ms"] = focusSteady;
    state.counters["full_longest_block_ms"] = full;
    qputenv("OMBREL_PORT", "none");
    ombrel::portio::resetFromEnvironment();
}
BENCHMARK(BM_EventLoopBlockDuringFocusAndFullFrames)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

namespace {

// From a frame in its buffer to the frame painted on the main window: histogram and stretch,
// the display bitmap written, read back into a picture and painted (argument 0: the 100 x 100 focus frame; 1 to 3:
// the full frame of the SXL8, HX516, MX516).
void BM_FrameToScreen(benchmark::State& state) {
    application();
    QTemporaryDir dir;
    ombrel::app::ProgramOptions options;
    options.settingsPath = dir.path() + QStringLiteral("/Ombrel.ini");
    options.libraryFolder = QStringLiteral(OMBREL_BENCH_BIN_DIR);
    options.programFolder = dir.path();
    ombrel::app::Program program(options);
    program.confirmQuit = [] { return true; };
    ombrel::app::Main(program);
    const bool focus = state.range(0) == 0;
    const auto model = focus ? ombrel::core::CameraModel::Sxl8
                             : static_cast<ombrel::core::CameraModel>(state.range(0));
    program.core.selectCamera(model);
    program.core.redimFocusArrays();
    ombrel::core::FrameBuffer& frame = focus ? program.state.focusArray : program.state.imageArray;
    for (size_t i = 0; i < frame.pixels.size(); ++i)
        frame.pixels[i] = static_cast<uint16_t>((i * 2654435761u) >> 16); // a busy picture
    auto& main = program.forms.get<ombrel::app::MainWindow>();
    QLabel* image = focus ? main.Image2 : main.Image1;
    program.state.run.focusDisplay = focus;
    program.state.focusIdle = 1;
    program.core.acquisition.bufferAddress = frame.data();
    for (auto _ : state) {
        program.core.do_stretch(true);
        image->repaint();
    }
    state.SetLabel(focus ? std::string("focus 100x100")
                         : std::string(ombrel::core::modelInfo(model).caption) + " full frame");
}
BENCHMARK(BM_FrameToScreen)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace
