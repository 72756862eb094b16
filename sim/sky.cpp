#include "sim/sky.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ombrel::sim {
namespace {

uint16_t toSample(double value) {
    return static_cast<uint16_t>(std::clamp(std::lround(value), 0L, 65535L));
}

} // namespace

Sky::Sky(const SensorGeometry& geometry, const SkySettings& settings)
    : geometry_(geometry), settings_(settings), random_(settings.noiseSeed.value_or(settings.seed)),
      emptyState_(settings.noiseSeed.value_or(settings.seed) * 0x9e3779b97f4a7c15ull + 1) {
    // The star field and the hot pixels depend on the seed only, never on the noise seed or the
    // noise setting: two starts with other noise still show the same stars and the same sensor.
    std::mt19937_64 field(settings.seed ^ 0x5eed5eed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int litPixels = geometry.litRows * geometry.litColumns;
    const int starCount = litPixels / 800;
    for (int i = 0; i < starCount; ++i) {
        const double row = unit(field) * geometry.litRows;
        const double column = unit(field) * geometry.litColumns;
        // Faint stars are many, bright ones few: 2,000 to 600,000 per second, log-weighted.
        const double u = unit(field);
        stars_.push_back({row, column, 2000.0 * std::pow(300.0, u * u * u)});
    }
    const int hotCount = litPixels / 2000;
    for (int i = 0; i < hotCount; ++i) {
        const int index = static_cast<int>(unit(field) * litPixels) % litPixels;
        hotPixels_.emplace_back(index, 300.0 + unit(field) * 4700.0);
    }
}

void Sky::renderStar(const Star& star, double scale, std::vector<double>& signal) const {
    const double sigma = settings_.seeingFwhm / 2.3548;
    const double peak = star.flux * scale / (2.0 * std::numbers::pi * sigma * sigma);
    const int reach = static_cast<int>(std::ceil(4.0 * sigma));
    const int r0 = static_cast<int>(std::floor(star.row));
    const int c0 = static_cast<int>(std::floor(star.column));
    for (int r = std::max(0, r0 - reach); r <= std::min(geometry_.litRows - 1, r0 + reach); ++r) {
        const double dr = r + 0.5 - star.row;
        for (int c = std::max(0, c0 - reach); c <= std::min(geometry_.litColumns - 1, c0 + reach);
             ++c) {
            const double dc = c + 0.5 - star.column;
            signal[static_cast<std::size_t>(r) * geometry_.litColumns + c] +=
                peak * std::exp(-(dr * dr + dc * dc) / (2.0 * sigma * sigma));
        }
    }
}

void Sky::expose(double seconds, double transmission, std::vector<uint16_t>& samples) {
    seconds = std::max(0.0, seconds);
    ++exposures_;
    std::normal_distribution<double> gauss(0.0, 1.0);
    const bool noise = settings_.noise;

    // Light and dark current over the lit area, per pixel.
    std::vector<double> signal(static_cast<std::size_t>(geometry_.litRows) * geometry_.litColumns,
                               (kSkyPerSecond * transmission + kDarkPerSecond) * seconds);
    if (transmission > 0.0) {
        for (const Star& star : stars_) {
            Star seen = star;
            double scale = seconds * transmission;
            if (noise) { // twinkle: the atmosphere moves and dims each star a little
                scale *= std::max(0.0, 1.0 + 0.08 * gauss(random_));
                seen.row += 0.15 * gauss(random_);
                seen.column += 0.15 * gauss(random_);
            }
            renderStar(seen, scale, signal);
        }
    }
    for (const auto& [index, perSecond] : hotPixels_)
        signal[index] += perSecond * seconds;

    samples.assign(static_cast<std::size_t>(geometry_.rows) * geometry_.columns, 0);
    for (int r = 0; r < geometry_.rows; ++r) {
        const int litRow = r - geometry_.firstLitRow;
        for (int c = 0; c < geometry_.columns; ++c) {
            const int litColumn = c - geometry_.firstLitColumn;
            double value = kBias;
            if (litRow >= 0 && litRow < geometry_.litRows && litColumn >= 0 &&
                litColumn < geometry_.litColumns) {
                const double s =
                    signal[static_cast<std::size_t>(litRow) * geometry_.litColumns + litColumn];
                value += s;
                if (noise) value += std::sqrt(s) * gauss(random_);
            }
            if (noise) value += kReadNoise * gauss(random_);
            samples[static_cast<std::size_t>(r) * geometry_.columns + c] = toSample(value);
        }
    }
}

uint16_t Sky::emptySample() {
    if (!settings_.noise) return toSample(kBias);
    // A cheap generator: empty positions are read by the thousand in every flush.
    emptyState_ ^= emptyState_ << 13;
    emptyState_ ^= emptyState_ >> 7;
    emptyState_ ^= emptyState_ << 17;
    const double uniform = static_cast<double>(emptyState_ >> 11) / 9007199254740992.0;
    return toSample(kBias + kReadNoise * 3.4641 * (uniform - 0.5)); // same spread as the noise
}

} // namespace ombrel::sim
