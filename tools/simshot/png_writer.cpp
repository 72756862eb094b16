/*
 * Writes the frame row by row through libpng: each 16-bit pixel is scaled to the span between the
 * two levels, clamped, bent by a square root and rounded to 8 bits.
 */
#include "tools/simshot/png_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <png.h>
#include <vector>

namespace ombrel::tools {

bool writeStretchedPng(const std::string& path, std::span<const uint16_t> pixels, int width,
                       int height, uint16_t low, uint16_t high) {
    // The owning pointer closes the file on every return path, the libpng error path included.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         &std::fclose);
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(static_cast<std::size_t>(width));
    // libpng reports an error by jumping back here. The row buffer is built before this point, so
    // the jump cannot skip its destructor.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // At least 1, so equal or reversed levels cannot divide by zero.
    const double span = std::max(1, high - low);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            // With low 1000 and high 5000, a pixel of 2000 gives 0.25, its root 0.5, and is stored
            // as 128.
            const double v = (pixels[static_cast<std::size_t>(r) * width + c] - low) / span;
            // A square-root curve keeps the faint stars visible beside the bright ones.
            row[c] = static_cast<png_byte>(std::sqrt(std::clamp(v, 0.0, 1.0)) * 255.0 + 0.5);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace ombrel::tools
