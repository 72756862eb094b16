// How long the program takes from Main to its shown main window: on a first run (empty store)
// and on a later one, with the real libcamlib1.so calibrating.
#include "app/windows/MainModule.hpp"
#include "app/windows/Program.hpp"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "app_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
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
