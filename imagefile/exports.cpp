// The exported image file routines of libcamlib1.so: thin C wrappers with the export names.
// Arguments arrive in 32-bit slots; only their low 16 bits are read, unsigned unless signed
// is stated. No exception may cross into the caller.
#include "ombrel/imagefile.h"

#include "imagefile/bitmap_writer.hpp"
#include "imagefile/fits_reader.hpp"
#include "imagefile/fits_writer.hpp"
#include "imagefile/message_box.hpp"
#include "imagefile/stretch.hpp"

#include <cerrno>
#include <span>

using namespace ombrel::imagefile;

namespace {

std::uint16_t low16(std::int32_t slot) {
    return static_cast<std::uint16_t>(slot);
}
std::int16_t low16Signed(std::int32_t slot) {
    return static_cast<std::int16_t>(slot);
}

std::span<std::uint16_t> pixelRun(std::uint16_t* pixels, std::int32_t count) {
    if (pixels == nullptr || count <= 0) return {};
    return {pixels, static_cast<std::size_t>(count)};
}

} // namespace

void SaveFits(const char* fileName, const uint16_t* pixels, int32_t naxis2, int32_t naxis1,
              int32_t bitsPerPixel, const char* extraHeader, int32_t extraLength) {
    try {
        std::span<const std::uint8_t> extra;
        if (extraHeader != nullptr)
            extra = {reinterpret_cast<const std::uint8_t*>(extraHeader), low16(extraLength)};
        saveFits(fileName, pixels, low16(naxis2), low16(naxis1), low16(bitsPerPixel), extra);
    } catch (...) {
        // Nothing else is reported: the caller checks the file, and errno says why.
        errno = ENOMEM;
    }
}

void ReadFitsHeader(const char* fileName, int16_t* naxis1, int16_t* naxis2, int16_t* headerBytes,
                    int16_t* bitpix, int16_t* bzero) {
    FitsHeaderInfo info;
    try {
        info = readFitsHeader(fileName);
    } catch (...) {
        info = FitsHeaderInfo{};
    }
    auto store = [](int16_t* out, std::optional<std::int16_t> value) {
        if (out != nullptr && value) *out = *value;
    };
    store(naxis1, info.naxis1);
    store(naxis2, info.naxis2);
    store(bitpix, info.bitpix);
    store(bzero, info.bzero);
    if (headerBytes != nullptr) *headerBytes = static_cast<std::int16_t>(info.headerBytes);
}

void ReadFits(const char* fileName, uint16_t* destination, int32_t headerBytes, int32_t pixelCount,
              int32_t bitsPerPixel, int32_t bzero) {
    try {
        readFitsData(fileName, pixelRun(destination, pixelCount), low16(headerBytes),
                     low16Signed(bitsPerPixel), low16(bzero));
    } catch (...) {
    }
}

void Framestretch(int32_t mode, float, int32_t low, int32_t high, uint16_t* pixels, int32_t count) {
    frameStretch(low16Signed(mode), low16(low), low16(high), pixelRun(pixels, count));
}

void focstretch(int32_t mode, float, int32_t low, int32_t high, uint16_t* pixels, int32_t count) {
    focusStretch(low16Signed(mode), low16(low), low16(high), pixelRun(pixels, count));
}

void FullBmpGen(const char* fileName, const uint16_t* pixels, int32_t, int32_t width,
                int32_t height, const uint8_t* headerTemplate) {
    if (fileName == nullptr) return;
    std::uint16_t w = low16(width);
    std::uint16_t h = low16(height);
    // Without pixels the picture is empty rather than read from nowhere.
    if (pixels == nullptr) w = h = 0;
    try {
        writeDisplayBitmap(fileName, pixels, w, h, headerTemplate);
    } catch (...) {
    }
}

void SetMessageBoxHook(OmbrelMessageBoxHook hook, void* context) {
    setMessageBoxHook(hook, context);
}
