// How long the program takes from Main to its shown main window: on a first run (empty store)
// and on a later one, with the real libcamlib1.so calibrating; how long a read frame takes to
// reach the screen; how long the event loop is blocked while the simulated camera works.
#include "app/core/capture/CameraThread.hpp"
#include "app/windows/MainModule.hpp"
#include "app/windows/MainWindow.hpp"
#include "app/windows/Program.hpp"
#include "app/windows/RunWindow.hpp"
#include "portio/portio.hpp"
#include "tests/support/arrange_state.hpp"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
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
    // Never destroyed: at exit Qt's own globals are gone before a static would be, and taking the
    // application down after them crashed the program on its way out.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A program with its Settings store and folder in `folder`, the libraries from the build.
ombrel::app::ProgramOptions optionsIn(const QString& folder) {
    ombrel::app::ProgramOptions options;
    options.settingsPath = folder + QStringLiteral("/Ombrel.ini");
    options.libraryFolder = QStringLiteral(OMBREL_BENCH_BIN_DIR);
    options.programFolder = folder;
    return options;
}

void startOnce(const QString& settingsPath) {
    ombrel::app::Program program(optionsIn(QFileInfo(settingsPath).absolutePath()));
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
    ombrel::app::Program program(optionsIn(dir.path()));
    program.confirmQuit = [] { return true; };
    ombrel::app::Main(program);
    auto& run = program.forms.get<ombrel::app::RunWindow>();
    double focus = 0, focusSteady = 0, full = 0;
    for (auto _ : state) {
        ombrel::core::test::arrange(program.core).run.focusScale = 3;
        ombrel::core::test::arrange(program.core).run.focusSlider = 1;
        focus = longestBlockMs(
            program, [&run] { run.startStopButton->click(); }, 2.0);
        run.startStopButton->click();
        focusSteady = longestBlockMs(
            program, [&run] { run.startStopButton->click(); }, 2.0, 500);
        run.startStopButton->click(); // stop focus mode
        run.focusDisplayButton->click();
        ombrel::core::test::arrange(program.core).run.fullFrameScale = 3;
        ombrel::core::test::arrange(program.core).run.fullFrameSlider = 1;
        full = longestBlockMs(
            program, [&run] { run.startStopButton->click(); }, 3.0);
        run.focusDisplayButton->click();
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
// the display bitmap written, read back into a picture and painted (argument 0: the 100 x 100 focus
// frame; 1 to 3: the full frame of the SXL8, HX516, MX516).
void BM_FrameToScreen(benchmark::State& state) {
    application();
    QTemporaryDir dir;
    ombrel::app::Program program(optionsIn(dir.path()));
    program.confirmQuit = [] { return true; };
    ombrel::app::Main(program);
    const bool focus = state.range(0) == 0;
    const auto model = focus ? ombrel::core::CameraModel::Sxl8
                             : static_cast<ombrel::core::CameraModel>(state.range(0));
    program.core.camera.selectModel(model);
    program.core.focusFrame.resizeBuffers();
    ombrel::core::FrameBuffer& frame =
        focus ? ombrel::core::test::arrange(program.core).frames.focusBuffer
              : ombrel::core::test::arrange(program.core).frames.fullBuffer;
    for (size_t i = 0; i < frame.pixels.size(); ++i)
        frame.pixels[i] = static_cast<uint16_t>((i * 2654435761u) >> 16); // a busy picture
    auto& main = program.forms.get<ombrel::app::MainWindow>();
    QLabel* image = focus ? main.focusFrameImage : main.fullFrameImage;
    ombrel::core::test::arrange(program.core).run.focusDisplay = focus;
    ombrel::core::test::arrange(program.core).frames.shown =
        focus ? ombrel::core::FrameKind::Focus : ombrel::core::FrameKind::Full;
    for (auto _ : state) {
        program.core.contrast.stretchAndShow(true);
        image->repaint();
    }
    state.SetLabel(focus ? std::string("focus 100x100")
                         : std::string(ombrel::core::modelInfo(model).caption) + " full frame");
}
BENCHMARK(BM_FrameToScreen)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// Camera calls on the program's camera thread, with the time they take added up.
class TimedCameraThread : public ombrel::core::CameraRunner {
  public:
    void run(const ombrel::core::CameraCall& call) override {
        QElapsedTimer clock;
        clock.start();
        thread_.run(call);
        cameraNs += clock.nsecsElapsed();
    }
    qint64 cameraNs = 0;

  private:
    ombrel::core::CameraThread thread_;
};

// The process's resident memory, kB.
long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// A soak run: 1,000 full frames saved in one run on the simulated SXL8 at the shortest exposure
// (a hundredth of a second), through the program's own timers and camera thread, the busy waits
// of the camera routines taking no time (with the calibrated waits a full SXL8 read takes as
// long as the real camera's, about 1.6 s). Counts the
// files and their sizes, the memory at image 100 and at image 1,000, and the images per minute
// against the exposures and camera time alone. Argument 1: the log of the night kept; 0: none.
void BM_SoakRun1000Images(benchmark::State& state) {
    application();
    qputenv("OMBREL_PORT", "simulator");
    ombrel::portio::resetFromEnvironment();
    QTemporaryDir dir;
    const QString images = dir.path() + QStringLiteral("/images/");
    QDir().mkpath(images);
    ombrel::app::ProgramOptions options = optionsIn(dir.path());
    if (state.range(0) == 1) options.logFolder = dir.path() + QStringLiteral("/logs");
    ombrel::app::Program program(options);
    program.confirmQuit = [] { return true; };
    ombrel::app::Main(program);
    ombrel::portio::setDelayRate(0); // after the start-up's calibration: the waits take no time
    auto timed = std::make_unique<TimedCameraThread>();
    TimedCameraThread* camera = timed.get();
    program.core.capture.setRunner(std::move(timed));
    ombrel::core::ProgramState& s = ombrel::core::test::arrange(program.core);
    const int count = 1000;
    long memoryAt100 = 0, memoryAt1000 = 0;
    double seconds = 0;
    for (auto _ : state) {
        s.files.saveFolder = images;
        s.wheel.type = ombrel::core::WheelType::None;
        s.setupRun.quantities = {QString::number(count), QStringLiteral("0"), QStringLiteral("0"),
                                 QStringLiteral("0"),    QStringLiteral("0"), QStringLiteral("0")};
        s.setupRun.saveImages = true;
        s.setupRun.startNumber = QStringLiteral("0");
        s.setupRun.waitSeconds = QStringLiteral("0");
        s.setupRun.waitOnce = s.setupRun.waitAlways = false;
        s.run.fullFrameScale = 3; // 100ths
        s.run.fullFrameSlider = 1;
        auto& run = program.forms.get<ombrel::app::RunWindow>();
        run.focusDisplayButton->click();
        QElapsedTimer clock;
        clock.start();
        run.startStopButton->click();
        QTimer probe;
        probe.setInterval(20);
        QEventLoop loop;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const int saved = s.setupRun.totalCount.int32();
            if (saved >= 100 && memoryAt100 == 0) memoryAt100 = residentKb();
            if (saved >= count ||
                program.core.capture.mode() != ombrel::core::CaptureMode::FullFrame)
                loop.quit();
        });
        probe.start();
        loop.exec();
        seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        memoryAt1000 = residentKb();
    }
    const QFileInfoList files = QDir(images).entryInfoList({QStringLiteral("*.fts")}, QDir::Files);
    const qint64 whole = 2880 + (512LL * 512 * 2 + 2879) / 2880 * 2880;
    const auto complete = std::count_if(files.begin(), files.end(),
                                        [whole](const QFileInfo& f) { return f.size() == whole; });
    const double cameraSeconds = static_cast<double>(camera->cameraNs) / 1e9;
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["files_complete"] = static_cast<double>(complete);
    state.counters["rss_kb_at_100"] = static_cast<double>(memoryAt100);
    state.counters["rss_kb_at_1000"] = static_cast<double>(memoryAt1000);
    state.counters["images_per_min"] = files.size() / seconds * 60;
    state.counters["exposure_and_camera_images_per_min"] =
        files.size() / (cameraSeconds + files.size() * 0.01) * 60;
    ombrel::portio::setDelayRate(0);
    qputenv("OMBREL_PORT", "none");
    ombrel::portio::resetFromEnvironment();
}
BENCHMARK(BM_SoakRun1000Images)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
