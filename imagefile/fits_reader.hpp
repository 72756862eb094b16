// Reading FITS images with 8- or 16-bit integer data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ombrel::imagefile {

// At most this many header blocks: 22 blocks (63,360 bytes) is the longest header whose
// length the 16-bit header length can carry.
inline constexpr unsigned maxFitsHeaderBlocks = 22;

// What a header scan found; a keyword that was not found stays empty.
struct FitsHeaderInfo {
    std::uint16_t headerBytes = 0;
    std::optional<std::int16_t> naxis1;
    std::optional<std::int16_t> naxis2;
    std::optional<std::int16_t> bitpix;
    std::optional<std::int16_t> bzero;
};

// The numeric value of a card (columns 11 to 80): leading blanks skipped, then an integer or
// a real number (10., 3.2768E4, 1.0D2), whole part taken. Empty when there is no number.
std::optional<double> parseCardValue(std::string_view card);

// Scans the header of the file. naxis1 is 0 when the file is not FITS or its image cannot be
// read (header over 22 blocks, an axis outside 0..65535); headerBytes is 0 when the file cannot
// be opened, is empty, or its header is too long.
FitsHeaderInfo readFitsHeader(const char* path);

// Reads the data after headerBytes into destination; see ReadFits. Returns false when the
// file could not be opened or bitsPerPixel is neither 8 nor 16 (destination untouched).
bool readFitsData(const char* path, std::span<std::uint16_t> destination, std::uint16_t headerBytes,
                  std::int16_t bitsPerPixel, std::uint16_t bzero);

} // namespace ombrel::imagefile
