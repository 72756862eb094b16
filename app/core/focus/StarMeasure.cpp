#include "app/core/focus/StarMeasure.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace ombrel::core {
namespace {

struct Frame {
    std::span<const uint16_t> pixels;
    int width;
    int height;
    double at(int row, int column) const {
        return pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(column)];
    }
};

// The light of a 3 x 3 box without its brightest pixel: a star keeps most of its light, a lone
// hot pixel, however bright, keeps none.
double boxWithoutBrightest(const Frame& f, int row, int column) {
    double sum = 0, brightest = 0;
    for (int r = row - 1; r <= row + 1; ++r)
        for (int c = column - 1; c <= column + 1; ++c) {
            const double v = f.at(r, c);
            sum += v;
            brightest = std::max(brightest, v);
        }
    return sum - brightest;
}

struct Place {
    int row = -1, column = -1;
};

Place brightestBox(const Frame& f) {
    Place best;
    double value = -1;
    for (int r = 1; r < f.height - 1; ++r)
        for (int c = 1; c < f.width - 1; ++c) {
            const double v = boxWithoutBrightest(f, r, c);
            if (v > value) {
                value = v;
                best = {r, c};
            }
        }
    return best;
}

// The median of a sample of the frame: a first background, before the star's size is known.
double frameMedian(const Frame& f) {
    const std::size_t n = static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height);
    const std::size_t step = std::max<std::size_t>(1, n / 4096);
    std::vector<uint16_t> sample;
    sample.reserve(n / step + 1);
    for (std::size_t i = 0; i < n; i += step)
        sample.push_back(f.pixels[i]);
    std::nth_element(sample.begin(), sample.begin() + static_cast<long>(sample.size() / 2),
                     sample.end());
    return sample[sample.size() / 2];
}

// Background and noise of an annulus by iterative 3-sigma clipping around the median.
struct Sky {
    double level = 0;
    double noise = 0;
    std::size_t count = 0;
};

Sky clippedSky(std::vector<double> values) {
    Sky sky;
    for (int pass = 0; pass < 10 && !values.empty(); ++pass) {
        std::vector<double> sorted = values;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2),
                         sorted.end());
        const double median = sorted[sorted.size() / 2];
        double mean = 0;
        for (double v : values)
            mean += v;
        mean /= static_cast<double>(values.size());
        double var = 0;
        for (double v : values)
            var += (v - mean) * (v - mean);
        const double sd = std::sqrt(var / static_cast<double>(values.size()));
        sky = {mean, sd, values.size()};
        const std::size_t before = values.size();
        std::erase_if(values, [&](double v) { return std::abs(v - median) > 3.0 * sd; });
        if (values.size() == before) break;
    }
    return sky;
}

// How far from the peak the light falls to half of its height over `level`, averaged over the
// four directions: a first size of the star, to choose the measuring radius.
double roughHalfWidth(const Frame& f, Place peak, double top, double level) {
    const double half = level + (top - level) / 2.0;
    constexpr std::array<std::array<int, 2>, 4> kDirections{{{0, 1}, {0, -1}, {1, 0}, {-1, 0}}};
    double total = 0;
    for (const auto& d : kDirections) {
        int r = peak.row, c = peak.column, steps = 0;
        while (steps < 64) {
            const int nr = r + d[0], nc = c + d[1];
            if (nr < 0 || nc < 0 || nr >= f.height || nc >= f.width) break;
            const double v = f.at(nr, nc);
            if (v < half) {
                // Between the last pixel above half and this one.
                const double above = f.at(r, c);
                total += steps + (above > v ? (above - half) / (above - v) : 0.5);
                break;
            }
            r = nr;
            c = nc;
            ++steps;
        }
        if (steps == 64) total += steps;
    }
    return std::max(0.5, total / 4.0);
}

} // namespace

uint16_t fullScaleOf(CameraModel model, CameraInterface iface, bool /*binned*/) {
    // Binned sums are multiples of the same sample step: the highest unwrapped sum is the same.
    if (model == CameraModel::Sxl8) return 0xFFF0;
    return iface == CameraInterface::Fast ? 0xFFFF : 0xFFFE;
}

std::optional<StarMeasurement> measureStar(std::span<const uint16_t> pixels, int width, int height,
                                           uint16_t fullScale) {
    if (width < 8 || height < 8 ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return std::nullopt;
    const Frame f{pixels, width, height};

    // Start at the brightest place once lone bright pixels are discounted.
    const Place peak = brightestBox(f);
    const double level0 = frameMedian(f);
    const double top0 = boxWithoutBrightest(f, peak.row, peak.column) / 8.0;
    if (top0 <= level0) return std::nullopt; // a flat frame

    // The measuring radius grows with the star: twice its rough FWHM and two pixels, which holds
    // all but a hair of a Gaussian's light; the background comes from beyond it.
    const double roughFwhm = 2.0 * roughHalfWidth(f, peak, top0, level0);
    const double radius = std::max(5.0, std::ceil(2.0 * roughFwhm + 2.0));
    if (peak.row - radius < 0 || peak.column - radius < 0 || peak.row + radius > height - 1 ||
        peak.column + radius > width - 1)
        return std::nullopt; // cut by the edge, or bigger than the frame
    const double inner = radius + 1.0;
    const double outer = inner + std::max(6.0, radius / 2.0);

    std::vector<double> annulus;
    const int reach = static_cast<int>(std::ceil(outer));
    for (int r = std::max(0, peak.row - reach); r <= std::min(height - 1, peak.row + reach); ++r)
        for (int c = std::max(0, peak.column - reach);
             c <= std::min(width - 1, peak.column + reach); ++c) {
            const double d2 =
                (r - peak.row) * (r - peak.row) + (c - peak.column) * (c - peak.column);
            if (d2 >= inner * inner && d2 <= outer * outer) annulus.push_back(f.at(r, c));
        }
    if (annulus.size() < 32) return std::nullopt;
    const Sky sky = clippedSky(std::move(annulus));
    // A noiseless frame still has its steps: no threshold below half a count.
    const double noise = std::max(sky.noise, 0.5);
    const double threshold = sky.level + 3.0 * noise;

    // A star: the peak's neighbourhood well above the sky, and more than a few pixels of it.
    if (top0 <= threshold) return std::nullopt;
    const int reachStar = static_cast<int>(radius);
    double sum = 0, sumRow = 0, sumColumn = 0;
    int above = 0;
    for (int r = peak.row - reachStar; r <= peak.row + reachStar; ++r)
        for (int c = peak.column - reachStar; c <= peak.column + reachStar; ++c) {
            const double d2 =
                (r - peak.row) * (r - peak.row) + (c - peak.column) * (c - peak.column);
            const double v = f.at(r, c);
            if (d2 > radius * radius || v <= threshold) continue;
            const double light = v - sky.level;
            sum += light;
            sumRow += light * r;
            sumColumn += light * c;
            ++above;
        }
    if (above < 4 || sum <= 0) return std::nullopt;

    StarMeasurement m;
    m.row = sumRow / sum;
    m.column = sumColumn / sum;
    m.background = sky.level;
    m.noise = sky.noise;
    m.radius = radius;
    // The disc around the centroid must lie inside the frame as well.
    if (m.row - radius < -0.5 || m.column - radius < -0.5 || m.row + radius > height - 0.5 ||
        m.column + radius > width - 0.5)
        return std::nullopt;

    // HFD: every pixel of the disc, background subtracted, spread evenly over a 4 x 4 grid of its
    // area into rings 1/20 pixel wide; twice the radius that holds half the light, interpolated
    // within its ring. The faint wings count too, so the pixels below the threshold are not left
    // out here (they would shrink the HFD of a faint star).
    constexpr int kSub = 4;
    constexpr double kRing = 0.05;
    const int rings = static_cast<int>(std::ceil((radius + 1.0) / kRing)) + 1;
    std::vector<double> ringLight(static_cast<std::size_t>(rings), 0.0);
    double flux = 0;
    int discPixels = 0;
    const int r0 = static_cast<int>(std::floor(m.row - radius)),
              r1 = static_cast<int>(std::ceil(m.row + radius));
    const int c0 = static_cast<int>(std::floor(m.column - radius)),
              c1 = static_cast<int>(std::ceil(m.column + radius));
    struct Sample {
        double d2, light;
    };
    std::vector<Sample> profile; // pixels well above the sky and below full scale
    uint16_t brightest = 0;
    for (int r = std::max(0, r0); r <= std::min(height - 1, r1); ++r)
        for (int c = std::max(0, c0); c <= std::min(width - 1, c1); ++c) {
            const double dr = r - m.row, dc = c - m.column;
            const double d2 = dr * dr + dc * dc;
            if (d2 > radius * radius) continue;
            const uint16_t raw = f.pixels[static_cast<std::size_t>(r) * width + c];
            brightest = std::max(brightest, raw);
            const double light = raw - sky.level;
            flux += light;
            ++discPixels;
            // Within the pixel the light follows the slope of its neighbours: the grid's
            // light is interpolated between pixel centres, then scaled to the pixel's own.
            std::array<double, kSub * kSub> share{};
            double shares = 0;
            for (int i = 0; i < kSub; ++i)
                for (int j = 0; j < kSub; ++j) {
                    const double u = (i + 0.5) / kSub - 0.5, v = (j + 0.5) / kSub - 0.5;
                    const int rn = std::clamp(r + (u < 0 ? -1 : 1), 0, height - 1);
                    const int cn = std::clamp(c + (v < 0 ? -1 : 1), 0, width - 1);
                    const double au = std::abs(u), av = std::abs(v);
                    const double here = (1 - au) * (1 - av) * light +
                                        au * (1 - av) * (f.at(rn, c) - sky.level) +
                                        (1 - au) * av * (f.at(r, cn) - sky.level) +
                                        au * av * (f.at(rn, cn) - sky.level);
                    share[static_cast<std::size_t>(i * kSub + j)] = std::max(0.0, here);
                    shares += std::max(0.0, here);
                }
            for (int i = 0; i < kSub; ++i)
                for (int j = 0; j < kSub; ++j) {
                    const double part =
                        shares > 0 ? light * share[static_cast<std::size_t>(i * kSub + j)] / shares
                                   : light / (kSub * kSub);
                    const double sr = dr + (i + 0.5) / kSub - 0.5;
                    const double sc = dc + (j + 0.5) / kSub - 0.5;
                    const auto ring =
                        static_cast<std::size_t>(std::sqrt(sr * sr + sc * sc) / kRing);
                    ringLight[std::min(ring, ringLight.size() - 1)] += part;
                }
            if (light > 3.0 * noise && raw < fullScale) profile.push_back({d2, light});
        }
    if (flux <= 0) return std::nullopt;
    double enclosed = 0, hfr = -1;
    for (std::size_t i = 0; i < ringLight.size(); ++i) {
        if (enclosed + ringLight[i] >= flux / 2.0) {
            const double into = ringLight[i] > 0 ? (flux / 2.0 - enclosed) / ringLight[i] : 0.5;
            hfr = (static_cast<double>(i) + into) * kRing;
            break;
        }
        enclosed += ringLight[i];
    }
    if (hfr <= 0) return std::nullopt;
    // FWHM: ln(light) = ln(A) - d2 / (2 sigma^2), least squares weighted by light^2 (the
    // logarithm's error grows as the light falls), on the pixels above the sky and below full
    // scale (a saturated core has lost its shape) within 1.2 HFD of the centre: a Gaussian is
    // down to a twentieth there, and the light of a neighbour further out would bend the fit.
    const double fitReach = std::max(1.5, 1.2 * 2.0 * hfr);
    double fitW = 0, fitX = 0, fitY = 0, fitXX = 0, fitXY = 0;
    int fitted = 0;
    for (const Sample& sample : profile) {
        if (sample.d2 > fitReach * fitReach) continue;
        const double w = sample.light * sample.light;
        const double y = std::log(sample.light);
        fitW += w;
        fitX += w * sample.d2;
        fitY += w * y;
        fitXX += w * sample.d2 * sample.d2;
        fitXY += w * sample.d2 * y;
        ++fitted;
    }
    const double det = fitW * fitXX - fitX * fitX;
    if (fitted < 3 || det <= 0) return std::nullopt;
    const double slope = (fitW * fitXY - fitX * fitY) / det;
    if (slope >= 0) return std::nullopt; // light that does not fall away from the centre
    m.hfd = 2.0 * hfr;
    m.fwhm = 2.0 * std::sqrt(2.0 * std::log(2.0)) * std::sqrt(-1.0 / (2.0 * slope));
    m.flux = flux;
    m.snr = flux / (noise * std::sqrt(static_cast<double>(discPixels)));
    m.peak = brightest;
    m.saturated = brightest >= fullScale;
    return m;
}

void StarWatch::add(const std::optional<StarMeasurement>& measured) {
    ++frames;
    last = measured;
    if (!measured) return;
    const Point point{frames, measured->hfd};
    graph.push_back(point);
    while (graph.size() > kFrames)
        graph.pop_front();
    if (!best || point.hfd < best->hfd) best = point;
}

} // namespace ombrel::core
