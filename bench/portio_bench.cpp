// What the port layer costs per access, and how exactly its calibrated waits last.
//   build/bench/portio_bench
#include "portio/portio.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <vector>

namespace {

using namespace ombrel;

void useNoneBackend() {
    portio::selectBackend("none");
    portio::setTraceSink(nullptr);
}

// Software cost of one byte written or read through the layer (no trace), next to the ~1 µs a
// real parallel-port access takes.
void BM_WriteNone(benchmark::State& state) {
    useNoneBackend();
    uint8_t value = 0;
    for (auto _ : state)
        portio::write(0x378, value++);
}
BENCHMARK(BM_WriteNone);

void BM_ReadNone(benchmark::State& state) {
    useNoneBackend();
    for (auto _ : state)
        benchmark::DoNotOptimize(portio::read(0x379));
}
BENCHMARK(BM_ReadNone);

double nowUs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// A wait as the camera routines call it: `multiple` × t iterations plus the one a wait n adds
// (wait a with a = 2t, wait b with b = 10t, camlib1's Reader wait of 1000 × b). Reports how long
// the waits really lasted against their exact length n / t µs: median, 99th percentile and
// worst, in µs, over all samples.
void BM_CalibratedWait(benchmark::State& state) {
    useNoneBackend();
    const int t = portio::calibrate(portio::CalibrationLoop::CountDownDouble);
    const uint64_t n = static_cast<uint64_t>(state.range(0)) * static_cast<uint64_t>(t) + 1;
    const double exactUs = t > 0 ? static_cast<double>(n) / t : 0.0;
    std::vector<double> errors;
    for (auto _ : state) {
        const double start = nowUs();
        portio::busyWait(n);
        errors.push_back(nowUs() - start - exactUs);
    }
    std::sort(errors.begin(), errors.end());
    state.counters["rate_per_us"] = t;
    state.counters["exact_us"] = exactUs;
    state.counters["median_err_us"] = errors[errors.size() / 2];
    state.counters["p99_err_us"] = errors[errors.size() * 99 / 100];
    state.counters["worst_err_us"] = errors.back();
}
BENCHMARK(BM_CalibratedWait)->Arg(2)->Arg(10)->Iterations(20000)->Name("BM_CalibratedWait/xt");
BENCHMARK(BM_CalibratedWait)->Arg(10'000)->Iterations(300)->Name("BM_CalibratedWait/xt_1000b");

} // namespace
