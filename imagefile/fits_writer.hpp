// Writing 16-bit images as FITS files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ombrel::imagefile {

inline constexpr std::size_t fitsBlockBytes = 2880;
inline constexpr std::size_t fitsCardBytes = 80;

// The header: nine fixed cards, the extra cards from byte 720 (a last partial card is filled
// with blanks so that END starts a card), END, blanks up to a whole number of blocks.
std::vector<std::uint8_t> buildFitsHeader(std::uint16_t naxis1, std::uint16_t naxis2,
                                          std::uint16_t bitsPerPixel,
                                          std::span<const std::uint8_t> extraHeader);

// Writes header, data and zero padding to a temporary file beside path and renames it over
// path once everything is on disk. Returns false (and leaves any previous file untouched)
// when nothing was saved, with errno saying why (ENOSPC or EDQUOT for a full disk); the
// temporary file is gone then. bitsPerPixel must be 16 or 8.
bool saveFits(const char* path, const std::uint16_t* pixels, std::uint16_t naxis2,
              std::uint16_t naxis1, std::uint16_t bitsPerPixel,
              std::span<const std::uint8_t> extraHeader);

} // namespace ombrel::imagefile
