// The display bitmaps: 16-bit pixels shown as an 8-bit grayscale bitmap file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ombrel::imagefile {

// Padding columns of the display bitmap are drawn at this level.
inline constexpr std::uint8_t bmpPaddingLevel = 48;

// The rows of the bitmap, bottom row of the picture first: each pixel's high byte, each row
// padded with bmpPaddingLevel to a multiple of 4 bytes. The source's first row is the top.
std::vector<std::uint8_t> bitmapRows(const std::uint16_t* pixels, std::uint16_t width,
                                     std::uint16_t height);

// Writes the header (template entries 1 to 1078 with the size fields patched) and the rows.
// Every failure is shown as a message box and the next step still runs.
void writeDisplayBitmap(const char* path, const std::uint16_t* pixels, std::uint16_t width,
                        std::uint16_t height, const std::uint8_t* headerTemplate);

// A byte count as the "BMP Write Error. Only Wrote" box shows it: up to nine significant
// digits and a trailing decimal point, such as "0." or "263222.".
std::string formatByteCount(std::uint64_t count);

} // namespace ombrel::imagefile
