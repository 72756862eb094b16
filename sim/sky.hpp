// The simulated sky and sensor response: what each physical pixel holds after an exposure,
// already as the 16-bit sample the camera's converter makes of it.
#pragma once

#include "sim/geometry.hpp"

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace ombrel::sim {

struct SkySettings {
    // The star field and the sensor's fixed pattern (hot pixels and their rates): the same seed,
    // the same sky and the same sensor, as a real camera keeps them from night to night.
    uint64_t seed = 1;
    // Read noise, shot noise, twinkle and the empty positions' noise; none: from `seed`, so that
    // a sky built with only a seed repeats itself exactly.
    std::optional<uint64_t> noiseSeed;
    bool noise = true;       // read noise, shot noise and twinkle; off: same exposure, same frame
    double seeingFwhm = 2.5; // star image width in pixels

    bool operator==(const SkySettings&) const = default;
};

// Sensor response in 16-bit units.
inline constexpr double kBias = 1200.0;
inline constexpr double kReadNoise = 10.0;
inline constexpr double kSkyPerSecond = 120.0;
inline constexpr double kDarkPerSecond = 4.0;

class OMBREL_PORTIO_API Sky {
  public:
    Sky(const SensorGeometry& geometry, const SkySettings& settings);

    // The samples of every physical position (row-major, geometry.rows × geometry.columns) after
    // an exposure of `seconds` through a filter passing `transmission` of the light (0 = dark).
    void expose(double seconds, double transmission, std::vector<uint16_t>& samples);

    // What the converter gives for an empty register position: the bias and read noise.
    uint16_t emptySample();

    struct Star {
        double row, column; // lit-area coordinates of the centre
        double flux;        // whole star, per second
    };
    const std::vector<Star>& stars() const { return stars_; }

  private:
    void renderStar(const Star& star, double scale, std::vector<double>& signal) const;

    SensorGeometry geometry_;
    SkySettings settings_;
    std::vector<Star> stars_;
    std::vector<std::pair<int, double>> hotPixels_; // lit-area index, extra dark per second
    std::mt19937_64 random_;
    uint64_t exposures_ = 0;
    uint64_t emptyState_;
};

} // namespace ombrel::sim
