// The arithmetic of master darks, plain C++ on 16-bit pixels without Qt: many darks combined
// into one by the median, a master for another exposure made from two (a CCD's dark is a bias
// that does not grow with the exposure plus a dark current that grows in proportion to it), the
// hot pixels of a master, and hot pixels replaced in a frame by what their neighbours show.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ombrel::core {

// Pixel by pixel, the median of `frames` (all of out.size() pixels or more) into `out`. With an
// even count the mean of the two middle values, rounded half up. Nothing happens without frames.
// Made for 1 to 64 frames, though any count works. Should a frame be shorter than `out`, only
// the pixels every frame holds are combined and the rest of `out` is left as it was.
void medianCombine(std::span<const std::span<const uint16_t>> frames, std::span<uint16_t> out);

// A master for `exposure` seconds from masters `a` (exposure `aSeconds`) and `b` (`bSeconds`,
// different from aSeconds), pixel by pixel: the dark current (b - a) / (bSeconds - aSeconds),
// the bias a - current * aSeconds, the result bias + current * exposure, rounded and held in
// 0..65535. With aSeconds equal to bSeconds there is no current to scale by: `a` is copied.
// Only the pixels that a, b and out all hold are written.
void scaleMaster(std::span<const uint16_t> a, double aSeconds, std::span<const uint16_t> b,
                 double bSeconds, double exposure, std::span<uint16_t> out);

// The hot pixels of a master (row-major indexes, ascending): those above the master's median by
// more than kHotSigmas robust standard deviations and by more than kHotMinimumExcess counts: hot
// when value > median + max(kHotSigmas * sigma, kHotMinimumExcess). sigma is the larger of
// 1.4826 times the median absolute deviation and 1.2533 times the mean absolute deviation of the
// pixels within max(6 x 1.4826 MAD, kHotCoreWindow) of the median (at least kHotMinimumSigma):
// the second holds where a camera's coarse steps leave the MAD at 0 or a whole step. The excess
// rules a master of little spread, where eight deviations are a handful of counts that a focus
// frame's noise hides anyway.
inline constexpr double kHotSigmas = 8.0;
inline constexpr double kHotMinimumSigma = 1.0;
inline constexpr double kHotMinimumExcess = 24.0;
inline constexpr double kHotCoreWindow = 48.0;
std::vector<uint32_t> findHotPixels(std::span<const uint16_t> master);

// Each hot pixel of a `width` x `height` frame replaced by the median of its neighbours (the
// eight around it, inside the frame, that are not hot themselves; left as it is when none is;
// of an even count the mean of the two middle ones, rounded half up).
// `hot` is ascending, as findHotPixels gives it (a list out of order is sorted first). Indexes
// past the frame are ignored; a span shorter than width x height is left alone.
void repairHotPixels(std::span<uint16_t> pixels, int width, int height,
                     std::span<const uint32_t> hot);

} // namespace ombrel::core
