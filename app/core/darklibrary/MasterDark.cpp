#include "app/core/darklibrary/MasterDark.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

namespace ombrel::core {
namespace {

// The median combine works on blocks of this many pixels: the block of every frame is copied
// into one row of a buffer, and a sorting network then runs down the rows, each comparator a
// min and a max over the whole block. The same comparator on many pixels at once has no
// branches and the compiler turns it into vector instructions; 64 frames of 128 pixels take
// 16 KiB, which stays in the first-level cache while the network runs over it.
constexpr std::size_t kBlock = 128;

struct Comparator {
    uint32_t low, high; // buffer rows, low < high: the smaller value goes to `low`
};

// The comparators that leave the ((count - 1) / 2)th and (count / 2)th smallest values in rows
// of those numbers. Batcher's odd-even merge sort of the next power of two, cut down to
// `count`: think of the rows past it as holding 65535 (or more). They begin at the end, every
// comparator that reaches them has them as its higher row and so moves nothing, and they stay
// there: the comparators among the first `count` rows alone sort them. Last, a walk back from
// the two middle rows drops every comparator whose result does not reach them, since the ends
// of the order are never needed.
std::vector<Comparator> medianNetwork(std::size_t count) {
    const std::size_t size = std::bit_ceil(count);
    std::vector<Comparator> all;
    for (std::size_t p = 1; p < size; p <<= 1)
        for (std::size_t k = p; k >= 1; k >>= 1)
            for (std::size_t j = k % p; j + k < size; j += 2 * k)
                for (std::size_t i = 0; i < std::min(k, size - j - k); ++i) {
                    const std::size_t a = i + j, b = i + j + k;
                    if (a / (2 * p) == b / (2 * p) && b < count)
                        all.push_back({static_cast<uint32_t>(a), static_cast<uint32_t>(b)});
                }

    std::vector<Comparator> needed;
    std::vector<bool> reaches(count);
    reaches[(count - 1) / 2] = reaches[count / 2] = true;
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (reaches[it->low] || reaches[it->high]) {
            reaches[it->low] = reaches[it->high] = true;
            needed.push_back(*it);
        }
    std::reverse(needed.begin(), needed.end());
    return needed;
}

// One comparator over a block. The rows never overlap, which `__restrict` tells the compiler
// so that it vectorizes the loop without checking. The min and max are written as one
// saturating difference: std::min and std::max here leave a branch in the loop that stops the
// vectorizer, the difference is a single vector instruction on any x86-64.
inline void compareBlock(uint16_t* __restrict low, uint16_t* __restrict high) {
    for (std::size_t i = 0; i < kBlock; ++i) {
        const uint16_t a = low[i], b = high[i];
        const auto excess = static_cast<uint16_t>(a > b ? a - b : 0);
        low[i] = static_cast<uint16_t>(a - excess);
        high[i] = static_cast<uint16_t>(b + excess);
    }
}

// The mean of the two middle values, rounded half up, without leaving 16 bits' room: 65535
// and 65534 give 65535.
inline void meanBlock(const uint16_t* __restrict a, const uint16_t* __restrict b,
                      uint16_t* __restrict out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint16_t>((static_cast<uint32_t>(a[i]) + b[i] + 1) >> 1);
}

// The median of up to eight values, in place; an even count gives the mean of the two middle
// ones, rounded half up.
uint16_t smallMedian(std::span<uint16_t> values) {
    for (std::size_t i = 1; i < values.size(); ++i)
        for (std::size_t j = i; j > 0 && values[j - 1] > values[j]; --j)
            std::swap(values[j - 1], values[j]);
    const std::size_t n = values.size();
    return static_cast<uint16_t>((static_cast<uint32_t>(values[(n - 1) / 2]) + values[n / 2] + 1) >>
                                 1);
}

// The median of a histogram's values, twice over so that the mean of two middle values stays
// a whole number.
template <std::size_t N>
uint64_t twiceMedianOf(const std::array<uint32_t, N>& histogram, uint64_t total) {
    const uint64_t lowRank = (total - 1) / 2, highRank = total / 2;
    uint64_t seen = 0, low = 0;
    bool lowFound = false;
    for (std::size_t v = 0; v < N; ++v) {
        seen += histogram[v];
        if (!lowFound && seen > lowRank) {
            low = v;
            lowFound = true;
        }
        if (seen > highRank) return low + v;
    }
    return 0; // not reached: `total` values were counted
}

} // namespace

// Pixels past the shortest frame are left as they are in `out`: a frame of another size has no
// place in a master, and the caller should not have offered it, but it is not read past.
void medianCombine(std::span<const std::span<const uint16_t>> frames, std::span<uint16_t> out) {
    if (frames.empty()) return;
    std::size_t pixels = out.size();
    for (const auto& frame : frames)
        pixels = std::min(pixels, frame.size());
    if (frames.size() == 1) {
        std::copy_n(frames[0].begin(), pixels, out.begin());
        return;
    }

    const std::size_t count = frames.size();
    const std::vector<Comparator> network = medianNetwork(count);
    std::vector<uint16_t> buffer(count * kBlock);
    const auto row = [&](std::size_t r) { return buffer.data() + r * kBlock; };
    for (std::size_t start = 0; start < pixels; start += kBlock) {
        // A last, short block leaves the old values in the rest of the rows: they are sorted
        // along and never written out.
        const std::size_t n = std::min(kBlock, pixels - start);
        for (std::size_t f = 0; f < count; ++f)
            std::memcpy(row(f), frames[f].data() + start, n * sizeof(uint16_t));
        for (const Comparator& c : network)
            compareBlock(row(c.low), row(c.high));
        meanBlock(row((count - 1) / 2), row(count / 2), out.data() + start, n);
    }
}

// Equal exposures give no dark current to scale with: the master is `a` as it is. So does an
// exposure that makes no number (infinite, or not a number). Only the pixels all three spans
// hold are written.
void scaleMaster(std::span<const uint16_t> a, double aSeconds, std::span<const uint16_t> b,
                 double bSeconds, double exposure, std::span<uint16_t> out) {
    const std::size_t pixels = std::min({a.size(), b.size(), out.size()});
    // bias + current * exposure, with current = (b - a) / (bSeconds - aSeconds) and
    // bias = a - current * aSeconds, is a + (b - a) * t: one multiplication a pixel.
    const double t = (exposure - aSeconds) / (bSeconds - aSeconds);
    if (aSeconds == bSeconds || !std::isfinite(t)) {
        std::copy_n(a.begin(), pixels, out.begin());
        return;
    }
    for (std::size_t i = 0; i < pixels; ++i) {
        const double v = a[i] + (static_cast<double>(b[i]) - a[i]) * t;
        out[i] = static_cast<uint16_t>(std::clamp(std::floor(v + 0.5), 0.0, 65535.0));
    }
}

// Both medians come from histograms rather than a sort: 65536 counters for the values, then
// 131071 for the deviations from the median counted in half units (the median of an even
// count can end in .5), so both are exact and cost two passes over the master.
std::vector<uint32_t> findHotPixels(std::span<const uint16_t> master) {
    if (master.empty()) return {};
    auto values = std::make_unique<std::array<uint32_t, 65536>>();
    for (uint16_t v : master)
        ++(*values)[v];
    const uint64_t twiceMedian = twiceMedianOf(*values, master.size());

    auto deviations = std::make_unique<std::array<uint32_t, 131071>>();
    for (std::size_t v = 0; v < values->size(); ++v) {
        const uint32_t count = (*values)[v];
        if (count == 0) continue;
        const uint64_t twiceV = 2 * v;
        const uint64_t d = twiceV > twiceMedian ? twiceV - twiceMedian : twiceMedian - twiceV;
        (*deviations)[d] += count;
    }
    // twiceMedianOf gives twice the median of the half-unit deviations: four times the MAD.
    const double mad = static_cast<double>(twiceMedianOf(*deviations, master.size())) / 4.0;
    const double median = static_cast<double>(twiceMedian) / 2.0;
    // A camera that delivers coarse steps (the SXL8's 16 counts) puts most of a master's pixels
    // on one or two values: the MAD is then 0 or a whole step and says little of the noise. The
    // mean deviation of the pixels near the median does not jump so: for Gaussian noise 1.2533
    // times it is the standard deviation, as 1.4826 times the MAD is.
    const double window = std::max(6 * 1.4826 * mad, kHotCoreWindow);
    double deviationSum = 0;
    uint64_t near = 0;
    for (std::size_t v = 0; v < values->size(); ++v) {
        const uint32_t count = (*values)[v];
        const double d = std::abs(static_cast<double>(v) - median);
        if (count == 0 || d > window) continue;
        deviationSum += d * count;
        near += count;
    }
    const double meanDeviation = near == 0 ? 0.0 : deviationSum / static_cast<double>(near);
    const double sigma = std::max({1.4826 * mad, 1.2533 * meanDeviation, kHotMinimumSigma});
    const double threshold = median + std::max(kHotSigmas * sigma, kHotMinimumExcess);

    std::vector<uint32_t> hot;
    if (threshold >= 65535.0) return hot;
    // For a whole count, above a threshold is above the threshold rounded down.
    const auto limit = static_cast<uint16_t>(std::floor(threshold));
    for (std::size_t i = 0; i < master.size(); ++i)
        if (master[i] > limit) hot.push_back(static_cast<uint32_t>(i));
    return hot;
}

// The hot list is kept ascending, so a neighbour is looked up by bisection and no map of the
// frame is made for the few hundred pixels a master usually has. A list out of order is sorted
// into a copy first rather than giving wrong answers. A frame shorter than width x height is
// not repaired at all: its size is wrong, and so would be every neighbour.
void repairHotPixels(std::span<uint16_t> pixels, int width, int height,
                     std::span<const uint32_t> hot) {
    if (width <= 0 || height <= 0 || hot.empty()) return;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (pixels.size() < size) return;
    std::vector<uint32_t> sorted;
    if (!std::is_sorted(hot.begin(), hot.end())) {
        sorted.assign(hot.begin(), hot.end());
        std::sort(sorted.begin(), sorted.end());
        hot = sorted;
    }
    const auto isHot = [&](std::size_t index) {
        return std::binary_search(hot.begin(), hot.end(), static_cast<uint32_t>(index));
    };

    // Every neighbour read is a hot pixel's neighbour, which is not hot itself and so is never
    // changed here: the order of the repairs does not matter.
    for (uint32_t index : hot) {
        if (index >= size) break;
        const int row = static_cast<int>(index / static_cast<uint32_t>(width));
        const int column = static_cast<int>(index % static_cast<uint32_t>(width));
        std::array<uint16_t, 8> around{};
        std::size_t count = 0;
        for (int r = std::max(0, row - 1); r <= std::min(height - 1, row + 1); ++r)
            for (int c = std::max(0, column - 1); c <= std::min(width - 1, column + 1); ++c) {
                if (r == row && c == column) continue;
                const std::size_t n =
                    static_cast<std::size_t>(r) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(c);
                if (!isHot(n)) around[count++] = pixels[n];
            }
        if (count > 0) pixels[index] = smallMedian(std::span(around).first(count));
    }
}

} // namespace ombrel::core
