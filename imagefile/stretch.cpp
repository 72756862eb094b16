/*
 * Changes 16-bit pixels in place, either by a linear stretch between two levels or by inversion.
 * The entry points choose by mode; the linear path derives an integer step, fills a table on the
 * stack (128 KiB) and maps the pixels through it.
 */
#include "imagefile/stretch.hpp"

#include <algorithm>

namespace ombrel::imagefile {

namespace {

enum class Step { Frame, Focus };

void linearStretch(Step kind, std::uint16_t low, std::uint16_t high,
                   std::span<std::uint16_t> pixels) {
    // Equal levels leave the pixels unchanged. With high below low the step stays 0 and goes
    // unused, since the ramp is empty.
    if (high == low || pixels.empty()) return;
    std::uint32_t step = 0;
    if (high > low) {
        std::uint32_t range = high - low;
        // A range of 256 gives a step of 256 for Frame and 255 for Focus, so the last ramp value
        // is 65280 or 65025.
        step = kind == Step::Frame ? static_cast<std::uint16_t>(65536u / range) : 65535u / range;
    }
    StretchTable table;
    buildLinearTable(table, low, high, step);
    applyTable(table, pixels);
}

} // namespace

void buildLinearTable(StretchTable& table, std::uint16_t low, std::uint16_t high,
                      std::uint32_t step) {
    std::fill(table.begin(), table.begin() + low, std::uint16_t{0});
    for (std::uint32_t v = low; v < high; ++v)
        table[v] = static_cast<std::uint16_t>((v - low) * step);
    std::fill(table.begin() + high, table.end(), std::uint16_t{65535});
}

void invert(std::span<std::uint16_t> pixels) {
    // The table 65535 - v applied without building it.
    for (std::uint16_t& p : pixels)
        p = static_cast<std::uint16_t>(65535u - p);
}

void applyTable(const StretchTable& table, std::span<std::uint16_t> pixels) {
    // The table has an entry for every 16-bit value, so the index needs no check.
    for (std::uint16_t& p : pixels)
        p = table[p];
}

void frameStretch(std::int16_t mode, std::uint16_t low, std::uint16_t high,
                  std::span<std::uint16_t> pixels) {
    if (mode == linearStretchMode) {
        linearStretch(Step::Frame, low, high, pixels);
    } else if (mode == negativeMode) {
        invert(pixels);
    }
}

void focusStretch(std::int16_t mode, std::uint16_t low, std::uint16_t high,
                  std::span<std::uint16_t> pixels) {
    if (mode == linearStretchMode) {
        linearStretch(Step::Focus, low, high, pixels);
    } else {
        // The linear mode is handled above, so this call can only invert or do nothing.
        frameStretch(mode, low, high, pixels);
    }
}

void focusStretchLinearOnly(std::int16_t mode, std::uint16_t low, std::uint16_t high,
                            std::span<std::uint16_t> pixels) {
    if (mode == linearStretchMode) linearStretch(Step::Focus, low, high, pixels);
}

} // namespace ombrel::imagefile
