// Stretch tables: every pixel value is looked up in a 65536-entry table built for the call.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace ombrel::imagefile {

using StretchTable = std::array<std::uint16_t, 65536>;

inline constexpr std::int16_t linearStretchMode = 1;
inline constexpr std::int16_t negativeMode = 2;

// 0 below low, the low 16 bits of (v - low) x step from low up to high, 65535 from high on;
// when high is below low the last rule wins, so values from high on are 65535.
void buildLinearTable(StretchTable& table, std::uint16_t low, std::uint16_t high,
                      std::uint32_t step);

void applyTable(const StretchTable& table, std::span<std::uint16_t> pixels);

// The negative, 65535 - v: its own inverse, and black becomes white.
void invert(std::span<std::uint16_t> pixels);

// The full frame's stretch: step 65536 / (high - low), cut to 16 bits (a one-level range
// thus gives a step of 0, a hard threshold). Mode 2: the negative. Other modes: nothing.
void frameStretch(std::int16_t mode, std::uint16_t low, std::uint16_t high,
                  std::span<std::uint16_t> pixels);

// The focus frame's stretch: step 65535 / (high - low). Mode 2: the negative.
void focusStretch(std::int16_t mode, std::uint16_t low, std::uint16_t high,
                  std::span<std::uint16_t> pixels);

// The HX516 library's own focus stretch: the linear stretch only; other modes do nothing.
void focusStretchLinearOnly(std::int16_t mode, std::uint16_t low, std::uint16_t high,
                            std::span<std::uint16_t> pixels);

} // namespace ombrel::imagefile
