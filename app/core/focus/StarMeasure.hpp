// The focus aid's measurement: the brightest star of a 16-bit frame, its background and noise,
// centre, half-flux diameter (HFD), full width at half maximum (FWHM), peak and signal-to-noise
// ratio. Plain C++ on the pixels as read, without Qt, so that any driver can use it.
#pragma once

#include "app/core/camera/CameraNames.hpp"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>

namespace ombrel::core {

struct StarMeasurement {
    double column = 0, row = 0; // centroid, pixel centres at whole numbers
    double hfd = 0;             // pixels
    double fwhm = 0;            // pixels, from a Gaussian fitted to the radial profile
    uint16_t peak = 0;          // the brightest pixel of the star, as read (background included)
    double background = 0;      // per pixel, from the clipped annulus
    double noise = 0;           // the background's standard deviation per pixel
    double flux = 0;            // background-subtracted, within the measuring radius
    double snr = 0;             // flux against the background noise of the measuring disc
    double radius = 0;          // the measuring radius around the centroid
    bool saturated = false;     // the brightest pixels reach the camera's full scale
};

// The brightest star of a `width` x `height` frame (row-major), or nothing when the frame holds
// none that can be measured whole: a flat frame, noise, lone hot pixels, a star cut by the edge.
// `fullScale` is the highest value the camera delivers in this mode (fullScaleOf).
std::optional<StarMeasurement> measureStar(std::span<const uint16_t> pixels, int width, int height,
                                           uint16_t fullScale);

// The highest pixel value a read delivers. The SXL8 converts to 12 bits in bits 4 to 15
// (0xFFF0); the HX516 and MX516 deliver bits 15 to 1 through the normal interface (0xFFFE) and
// all 16 bits through the fast one (0xFFFF). A binned pixel is the 16-bit sum of four, which
// wraps: four full-scale pixels sum to 4 x 0xFFF0 = 0x3FFC0, read as 0xFFC0 (0xFFF8 normal,
// 0xFFFC fast), and any sum past 0xFFFF comes back small. The highest sum that cannot have
// wrapped is the largest multiple of the sample step up to 0xFFFF: the same three numbers. A
// binned star reaching it is flagged; a brighter one wraps to a dark core, which no value shows.
uint16_t fullScaleOf(CameraModel model, CameraInterface iface, bool binned);

// The focus aid's record: the last measurement and the HFD of the last frames, for the graph.
struct StarWatch {
    static constexpr std::size_t kFrames = 100;
    struct Point {
        int frame = 0; // frames measured since the last reset, counting from 1
        double hfd = 0;
    };
    std::optional<StarMeasurement> last;
    int frames = 0;            // frames measured since the last reset, with or without a star
    std::deque<Point> graph;   // the last kFrames frames that held a star
    std::optional<Point> best; // the smallest HFD since the last reset

    void add(const std::optional<StarMeasurement>& measured);
    void reset() { *this = StarWatch{}; }
};

} // namespace ombrel::core
