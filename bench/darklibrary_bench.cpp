// Master darks on the largest frame any of the cameras delivers:
// - the median combine of 16 and of 64 darks into one master (the time a person waits at the end
//   of a dark series);
// - the hot pixels of such a master (once per master made or loaded);
// - a master scaled from two others for a third exposure (once per exposure change).
// The darks are random noise over a bias, so the network sorts values in no particular order.
#include "app/core/darklibrary/MasterDark.hpp"
#include "camera/camera_model.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace {

using namespace ombrel::core;

std::size_t largestFrame() {
    std::size_t pixels = 0;
    for (const auto& info : ombrel::camera::kModels)
        pixels = std::max(pixels, static_cast<std::size_t>(info.frame.columns) *
                                      static_cast<std::size_t>(info.frame.rows));
    return pixels;
}

// `count` darks: a bias around 1000 with read noise, and now and then a cosmic ray.
std::vector<std::vector<uint16_t>> randomDarks(std::size_t count, std::size_t pixels) {
    std::mt19937 random(12345);
    std::normal_distribution<double> noise(1000.0, 12.0);
    std::uniform_int_distribution<int> ray(0, 9999);
    std::vector<std::vector<uint16_t>> darks(count, std::vector<uint16_t>(pixels));
    for (auto& dark : darks)
        for (uint16_t& v : dark)
            v = ray(random) == 0 ? 65535
                                 : static_cast<uint16_t>(std::clamp(noise(random), 0.0, 65535.0));
    return darks;
}

std::vector<std::span<const uint16_t>> spansOf(const std::vector<std::vector<uint16_t>>& darks) {
    return {darks.begin(), darks.end()};
}

void BM_MedianCombine(benchmark::State& state) {
    const std::size_t pixels = largestFrame();
    const auto darks = randomDarks(static_cast<std::size_t>(state.range(0)), pixels);
    const auto frames = spansOf(darks);
    std::vector<uint16_t> master(pixels);
    for (auto _ : state) {
        medianCombine(frames, master);
        benchmark::DoNotOptimize(master.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pixels));
}
BENCHMARK(BM_MedianCombine)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_FindHotPixels(benchmark::State& state) {
    const std::size_t pixels = largestFrame();
    const auto darks = randomDarks(16, pixels);
    std::vector<uint16_t> master(pixels);
    medianCombine(spansOf(darks), master);
    // A few hundred hot pixels, as an older chip shows at room temperature.
    for (std::size_t i = 0; i < pixels; i += 997)
        master[i] = static_cast<uint16_t>(2000 + i % 30000);
    for (auto _ : state) {
        auto hot = findHotPixels(master);
        benchmark::DoNotOptimize(hot.data());
    }
}
BENCHMARK(BM_FindHotPixels)->Unit(benchmark::kMillisecond);

void BM_ScaleMaster(benchmark::State& state) {
    const std::size_t pixels = largestFrame();
    const auto darks = randomDarks(2, pixels);
    std::vector<uint16_t> longer = darks[1];
    for (uint16_t& v : longer)
        v = static_cast<uint16_t>(v + 300);
    std::vector<uint16_t> master(pixels);
    for (auto _ : state) {
        scaleMaster(darks[0], 10.0, longer, 60.0, 25.0, master);
        benchmark::DoNotOptimize(master.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScaleMaster)->Unit(benchmark::kMillisecond);

} // namespace
