// The header template of the display bitmaps, built once by the program at start-up and
// handed to FullBmpGen on every redraw. Header-only so that the program can use it without
// linking the library's objects.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ombrel::imagefile {

// The header is 1078 bytes: file header, info header and a 256-entry gray palette.
inline constexpr std::size_t bmpHeaderBytes = 1078;
// The template array has one entry more: entry 0 is unused, entry k holds file byte k - 1.
inline constexpr std::size_t bmpHeaderTemplateEntries = bmpHeaderBytes + 1;

using BmpHeaderTemplate = std::array<std::uint8_t, bmpHeaderTemplateEntries>;

namespace detail {
constexpr void putLittleEndian(std::span<std::uint8_t, bmpHeaderTemplateEntries> t,
                               std::size_t fileOffset, std::uint32_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i)
        t[1 + fileOffset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
} // namespace detail

// Fills entries 1 to 1078 with the header of a 512 x 512, 8-bit, uncompressed, bottom-up
// bitmap with the palette entry k = (k, k, k, 0); FullBmpGen patches the sizes per call.
// Entry 0 is left as it is.
constexpr void buildBmpHeaderTemplate(std::span<std::uint8_t, bmpHeaderTemplateEntries> t) {
    for (std::size_t k = 1; k < t.size(); ++k)
        t[k] = 0;
    t[1] = 'B';
    t[2] = 'M';
    detail::putLittleEndian(t, 2, 512 * 512 + bmpHeaderBytes, 4); // file size
    detail::putLittleEndian(t, 10, bmpHeaderBytes, 4);            // offset of the pixel rows
    detail::putLittleEndian(t, 14, 40, 4);                        // info header size
    detail::putLittleEndian(t, 18, 512, 4);                       // width
    detail::putLittleEndian(t, 22, 512, 4);                       // height, positive: bottom-up
    detail::putLittleEndian(t, 26, 1, 2);                         // colour planes
    detail::putLittleEndian(t, 28, 8, 2);                         // bits per pixel
    for (std::size_t k = 0; k < 256; ++k) {
        t[55 + 4 * k] = static_cast<std::uint8_t>(k); // blue
        t[56 + 4 * k] = static_cast<std::uint8_t>(k); // green
        t[57 + 4 * k] = static_cast<std::uint8_t>(k); // red
        t[58 + 4 * k] = 0;
    }
}

constexpr BmpHeaderTemplate makeBmpHeaderTemplate() {
    BmpHeaderTemplate t{};
    buildBmpHeaderTemplate(t);
    return t;
}

} // namespace ombrel::imagefile
