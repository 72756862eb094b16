// What the port layer costs per access, and how exactly its calibrated waits last.
//   build/bench/portio_bench
//   build/bench/portio_bench --benchmark_filter=StatusRead    the ways to a real status register
#include "portio/device_calls.hpp"
#include "portio/hardware_paths.hpp"
#include "portio/portio.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <linux/ppdev.h>
#include <string>
#include <sys/ioctl.h>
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

// --- real ports and the device seam ------------------------------------------------------
// One status read through the layer and the hardware backend, as a readout pays it, on each way
// to the port: direct port access (inb), ppdev (an ioctl per access), and the same two on a
// machine that answers at once (the seam's own cost, with no port behind it). A way this
// machine or user does not have is skipped with the reason.

// Answers every call at once: direct access granted or refused, every device opens, every ioctl
// succeeds.
class InstantDevice final : public portio::DeviceCalls {
  public:
    explicit InstantDevice(bool direct) : direct_(direct) {}
    int ioperm(uint16_t, uint16_t, bool) override {
        if (direct_) return 0;
        errno = EPERM;
        return -1;
    }
    uint8_t inb(uint16_t) override { return 0x7f; }
    void outb(uint8_t, uint16_t) override {}
    int open(const std::string&, int) override { return 3; }
    int ioctl(int, unsigned long request, void* argument) override {
        if (request == PPRSTATUS) *static_cast<unsigned char*>(argument) = 0x7f;
        return 0;
    }
    int close(int) override { return 0; }
    std::string parportRoot() const override { return "/nonexistent"; }

  private:
    bool direct_;
};

// The machine's own calls, with direct access refused: ppdev even for root.
class PpdevOnly final : public portio::DeviceCalls {
  public:
    int ioperm(uint16_t, uint16_t, bool) override {
        errno = EPERM;
        return -1;
    }
    uint8_t inb(uint16_t address) override { return system().inb(address); }
    void outb(uint8_t value, uint16_t address) override { system().outb(value, address); }
    int open(const std::string& path, int flags) override { return system().open(path, flags); }
    int ioctl(int fd, unsigned long request, void* argument) override {
        return system().ioctl(fd, request, argument);
    }
    int close(int fd) override { return system().close(fd); }

  private:
    static portio::DeviceCalls& system() { return portio::systemDeviceCalls(); }
};

void statusReads(benchmark::State& state, portio::DeviceCalls& calls, uint16_t base) {
    portio::setTraceSink(nullptr);
    portio::useDeviceCalls(&calls);
    portio::selectBackend("hardware");
    for (auto _ : state)
        benchmark::DoNotOptimize(portio::read(base + 1));
    portio::selectBackend("none");
    portio::useDeviceCalls(nullptr);
}

void BM_StatusReadInstantDirect(benchmark::State& state) {
    InstantDevice device(true);
    statusReads(state, device, 0x378);
}
BENCHMARK(BM_StatusReadInstantDirect);

void BM_StatusReadInstantPpdev(benchmark::State& state) {
    InstantDevice device(false);
    statusReads(state, device, 0x378);
}
BENCHMARK(BM_StatusReadInstantPpdev);

void BM_StatusReadDirect(benchmark::State& state) {
    const auto base = static_cast<uint16_t>(state.range(0));
    portio::DeviceCalls& system = portio::systemDeviceCalls();
    if (system.ioperm(base, 3, true) != 0) {
        state.SkipWithError(
            (std::string("no direct port access: ") + std::strerror(errno)).c_str());
        return;
    }
    statusReads(state, system, base);
}
BENCHMARK(BM_StatusReadDirect)->Arg(0x378)->Arg(0x278)->Arg(0x3bc);

void BM_StatusReadPpdev(benchmark::State& state) {
    const auto base = static_cast<uint16_t>(state.range(0));
    const std::string path = portio::parportPathFor(base);
    std::error_code error;
    const std::string problem =
        path.empty() || !std::filesystem::exists(path, error)
            ? "no " + (path.empty() ? std::string("/dev/parport") : path) + " on this machine"
            : portio::deviceProblem(portio::DeviceKind::Parallel, base, path, "");
    if (!problem.empty()) {
        state.SkipWithError(("no ppdev: " + problem).c_str());
        return;
    }
    PpdevOnly device;
    statusReads(state, device, base);
}
BENCHMARK(BM_StatusReadPpdev)->Arg(0x378)->Arg(0x278)->Arg(0x3bc);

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
