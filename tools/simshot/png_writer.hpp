// An 8-bit grayscale PNG of a 16-bit frame, stretched between two levels.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ombrel::tools {

// Maps `low` and below to black and `high` and above to white; false when the file could not be
// written.
bool writeStretchedPng(const std::string& path, std::span<const uint16_t> pixels, int width,
                       int height, uint16_t low, uint16_t high);

} // namespace ombrel::tools
