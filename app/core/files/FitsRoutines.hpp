// The image library's FITS routines, as the program binds them by name: every image and every
// master dark is written and read through them.
#pragma once

#include <cstdint>

namespace ombrel::core {

using SaveFitsRoutine = void(const char* fileName, const uint16_t* pixels, int32_t naxis2,
                             int32_t naxis1, int32_t bitsPerPixel, const char* extraHeader,
                             int32_t extraLength);
using ReadFitsHeaderRoutine = void(const char* fileName, int16_t* naxis1, int16_t* naxis2,
                                   int16_t* headerBytes, int16_t* bitpix, int16_t* bzero);
using ReadFitsRoutine = void(const char* fileName, uint16_t* destination, int32_t headerBytes,
                             int32_t pixelCount, int32_t bitsPerPixel, int32_t bzero);

} // namespace ombrel::core
