// Real pulse widths and periods of the wheel's trains: a backend takes clock_gettime at every
// write (each edge on the line), the bench compares the widths and periods with the table.
//
//   build/bench/rotor_bench                         every position, every scheduling choice
//   build/bench/rotor_bench --benchmark_filter='fifo\+yield4/'
//
// Counters (microseconds): w_med / w_worst = median and largest |width - table width|,
// p_med / p_worst the same for the 99 periods against 18,200 us, bad = periods whose pulse is
// off by more than 20 us. unit = the calibrated loop iterations per microsecond, as Timetest
// would hand it to the program.
#include "portio/portio.hpp"
#include "portio/scheduling.hpp"
#include "rotor/pulse_train.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace ombrel;

int64_t nowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Timestamps every write; `costNs` stands for a port write that takes time (a TTY ioctl), the
// edge being at its end.
class EdgeClock final : public portio::Backend {
  public:
    explicit EdgeClock(int64_t costNs) : costNs_(costNs) { edges.reserve(256); }
    const char* name() const override { return "edge-clock"; }
    void write(uint16_t, uint8_t) override {
        if (costNs_ > 0) {
            const int64_t until = nowNs() + costNs_;
            while (nowNs() < until) {
            }
        }
        edges.push_back(nowNs());
    }
    uint8_t read(uint16_t) override { return 0xff; }
    std::vector<int64_t> edges;

  private:
    int64_t costNs_;
};

int unit() {
    static const int measured = portio::calibrate(portio::CalibrationLoop::CountDownDouble);
    return measured;
}

struct Errors {
    double median;
    double worst;
    int over20;
};

Errors errorsOf(std::vector<double> errors) {
    for (double& e : errors)
        e = std::fabs(e);
    std::sort(errors.begin(), errors.end());
    const int over = static_cast<int>(
        std::count_if(errors.begin(), errors.end(), [](double e) { return e > 20.0; }));
    return {errors[errors.size() / 2], errors.back(), over};
}

void report(benchmark::State& state, const std::vector<int64_t>& edges, int32_t widthUs) {
    std::vector<double> widths;
    std::vector<double> periods;
    for (std::size_t i = 0; i + 1 < edges.size(); i += 2) {
        widths.push_back((edges[i + 1] - edges[i]) / 1000.0 - widthUs);
        if (i + 2 < edges.size()) periods.push_back((edges[i + 2] - edges[i]) / 1000.0 - 18'200);
    }
    const Errors w = errorsOf(widths);
    const Errors p = errorsOf(periods);
    state.counters["w_med"] = w.median;
    state.counters["w_worst"] = w.worst;
    state.counters["bad"] = w.over20;
    state.counters["p_med"] = p.median;
    state.counters["p_worst"] = p.worst;
    state.counters["unit"] = unit();
}

// The train as Rotor sends it, with the given scheduling choice.
void train(benchmark::State& state, rotor::Wheel wheel, int16_t position,
           rotor::Protection protection, int64_t writeCostNs) {
    const int16_t u = static_cast<int16_t>(unit());
    const int32_t width = *rotor::pulseWidthUs(wheel, position);
    for (auto _ : state) {
        auto clock = std::make_unique<EdgeClock>(writeCostNs);
        EdgeClock* seen = clock.get();
        portio::useBackend(std::move(clock));
        rotor::sendPulseTrain(*rotor::chooseLine(1, 0), wheel, rotor::periodCounts(width, u),
                              rotor::countingRate(u, portio::delayRate()), protection);
        report(state, seen->edges, width);
        portio::useBackend(nullptr);
    }
}

// For comparison: each phase a busy wait of its own, timed from its own start, so every write's
// cost comes on top of the pulse and twice on top of the period.
void trainOfSeparateWaits(benchmark::State& state, int16_t position, int64_t writeCostNs) {
    const int16_t u = static_cast<int16_t>(unit());
    const int32_t width = *rotor::pulseWidthUs(rotor::Wheel::Homeyer, position);
    const rotor::PeriodCounts counts = rotor::periodCounts(width, u);
    for (auto _ : state) {
        auto clock = std::make_unique<EdgeClock>(writeCostNs);
        EdgeClock* seen = clock.get();
        portio::useBackend(std::move(clock));
        const portio::SchedulingGuard guard(true, false);
        for (int i = 0; i < rotor::kPulsesPerTrain; ++i) {
            portio::write(0x378, 1);
            portio::busyWait(counts.pulse);
            portio::write(0x378, 0);
            portio::busyWait(counts.rest);
        }
        report(state, seen->edges, width);
        portio::useBackend(nullptr);
    }
}

struct Choice {
    const char* name;
    rotor::Protection protection;
};

const Choice kChoices[] = {
    {"plain", {false, false, 0, 0}},                    // normal priority, spin throughout
    {"fifo", {true, false, 0, 0}},                      // real-time, spin throughout
    {"fifo+yield4", rotor::defaultProtection()},        // what Rotor does
    {"fifo+yield4+mlock", {true, true, 4, 10'000'000}}, // the same with locked memory
    {"fifo+yield1", {true, false, 1, 2'000'000}},       // a short sleep after every pulse
};

// How far two calibrations in a row disagree: a remembered rate may differ from the unit a
// caller got from an earlier one by this much.
void calibrationSpread(benchmark::State& state) {
    for (auto _ : state) {
        int low = 1 << 30;
        int high = 0;
        for (int i = 0; i < 20; ++i) {
            const int rate = portio::calibrate(portio::CalibrationLoop::CountDownDouble);
            low = std::min(low, rate);
            high = std::max(high, rate);
        }
        state.counters["min"] = low;
        state.counters["max"] = high;
    }
    portio::setDelayRate(static_cast<int16_t>(unit()));
}
BENCHMARK(calibrationSpread)->Iterations(1)->Unit(benchmark::kMillisecond);

const bool registered = [] {
    for (const Choice& choice : kChoices) {
        for (rotor::Wheel wheel : {rotor::Wheel::Homeyer, rotor::Wheel::Cfw8}) {
            for (int16_t position = 1; position <= 6; ++position) {
                const std::string name = std::string(choice.name) + "/" +
                                         (wheel == rotor::Wheel::Homeyer ? "homeyer" : "cfw8") +
                                         "/" + std::to_string(position);
                benchmark::RegisterBenchmark(name.c_str(), train, wheel, position,
                                             choice.protection, int64_t{0})
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
    // The same trains, real-time and spinning, when each write costs 5 us (a serial port's
    // modem-control ioctl).
    benchmark::RegisterBenchmark("slow-writes/running-count/3", train, rotor::Wheel::Homeyer,
                                 int16_t{3}, rotor::Protection{true, false, 0, 0}, int64_t{5'000})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("slow-writes/separate-waits/3", trainOfSeparateWaits, int16_t{3},
                                 int64_t{5'000})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

} // namespace
