// What a full-frame read costs in our own code: each model's readouts with a = b = 0 on the
// `none` backend with waits taking no time, so that only the software between the port
// accesses is left. A real parallel-port access takes about 1 µs; ns_per_access next to that is
// the share our code adds.
//   build/bench/camlib_bench
#include "portio/portio.hpp"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace ombrel;
using FrameFn = void(int32_t, int32_t, int32_t, uint16_t*, int32_t);
using FocusFn = void(int32_t, int32_t, int32_t, uint16_t*, int32_t, int32_t, int32_t, int32_t,
                     int32_t);

void* routine(int model, const char* name) {
    // Each library stays loaded for the whole run; RTLD_LOCAL keeps their equal names apart.
    static void* handles[3] = {};
    void*& handle = handles[model - 1];
    if (handle == nullptr) {
        const std::string path =
            std::string(OMBREL_CAMLIB_DIR) + "/libcamlib" + std::to_string(model) + ".so";
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) std::fprintf(stderr, "%s\n", dlerror());
    }
    return handle == nullptr ? nullptr : dlsym(handle, name);
}

class AccessCounter final : public portio::TraceSink {
  public:
    void record(const portio::TraceEvent& e) override {
        if (e.kind == portio::TraceEvent::Kind::Write || e.kind == portio::TraceEvent::Kind::Read)
            ++accesses;
    }
    uint64_t accesses = 0;
};

void noPortNoWaits() {
    portio::selectBackend("none");
    portio::setDelayRate(0);
    portio::setTraceSink(nullptr);
}

int64_t nowNs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// Counts the call's port accesses once (traced), then times untraced calls. Reports the accesses
// per call and the nanoseconds per access, of the wall clock and of the thread's CPU time (the
// machine may be shared).
template <class Call> void measure(benchmark::State& state, Call call) {
    noPortNoWaits();
    AccessCounter counter;
    portio::setTraceSink(&counter);
    call();
    portio::setTraceSink(nullptr);
    const int64_t wall0 = nowNs(CLOCK_MONOTONIC);
    const int64_t cpu0 = nowNs(CLOCK_THREAD_CPUTIME_ID);
    for (auto _ : state)
        call();
    const auto wall = static_cast<double>(nowNs(CLOCK_MONOTONIC) - wall0);
    const auto cpu = static_cast<double>(nowNs(CLOCK_THREAD_CPUTIME_ID) - cpu0);
    const auto total =
        static_cast<double>(counter.accesses) * static_cast<double>(state.iterations());
    state.counters["accesses"] = static_cast<double>(counter.accesses);
    state.counters["ns_per_access_wall"] = wall / total;
    state.counters["ns_per_access_cpu"] = cpu / total;
    state.counters["M_accesses_per_s_cpu"] = total / cpu * 1e3;
}

void BM_Frame(benchmark::State& state, int model, const char* name, std::size_t size) {
    auto* read = reinterpret_cast<FrameFn*>(routine(model, name));
    if (read == nullptr) {
        state.SkipWithError("routine not found");
        return;
    }
    std::vector<uint16_t> buffer(size);
    measure(state, [&] { read(0x378, 0, 0, buffer.data(), 0); });
}

void BM_Focus(benchmark::State& state, int model, const char* name) {
    auto* read = reinterpret_cast<FocusFn*>(routine(model, name));
    if (read == nullptr) {
        state.SkipWithError("routine not found");
        return;
    }
    std::vector<uint16_t> buffer(100 * 100);
    measure(state, [&] { read(0x378, 0, 0, buffer.data(), 200, 150, 100, 100, 0); });
}

BENCHMARK_CAPTURE(BM_Frame, Sxl8Frameread, 1, "Frameread", 512 * 512)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, Sxl8Frameread2b2, 1, "Frameread2b2", 256 * 256)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, Hx516Frameread, 2, "Frameread", 660 * 500)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, Hx516FastFrameread, 2, "FastFrameread", 660 * 500)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, Hx516FastFrameread2b2, 2, "FastFrameread2b2", 330 * 250)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, Mx516Frameread, 3, "Frameread", 510 * 290)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, Mx516FastFrameread, 3, "FastFrameread", 510 * 290)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Focus, Sxl8Lineread100, 1, "Lineread")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Focus, Hx516Lineread100, 2, "Lineread")->Unit(benchmark::kMillisecond);

} // namespace
