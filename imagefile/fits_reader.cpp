/*
 * Loads a FITS image in two steps: a header scan that yields the dimensions, sample format and
 * header length, then a data read that starts at a given header length and converts 16-bit samples
 * in place. Both steps open the file anew, so the caller carries the results of the scan into the
 * read. Header numbers are parsed as doubles and reduced to 16-bit patterns, with a range check
 * first where a wrapped number would mislead. A short file is no error: what is absent counts as
 * blanks in the header and as zeros in the data.
 */
#include "imagefile/fits_reader.hpp"

#include "imagefile/file_io.hpp"
#include "imagefile/fits_writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace ombrel::imagefile {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr std::uint16_t swapBytes(std::uint16_t v) {
    return static_cast<std::uint16_t>(v << 8 | v >> 8);
}

// A value as a 16-bit pattern: whole part, taken modulo 65536 (so 32768 gives 0x8000).
std::int16_t wrap16(double value) {
    double whole = std::fmod(std::trunc(value), 65536.0);
    // fmod keeps the sign, so -32768 becomes 32768 here and ends as the same pattern as +32768.
    // Converting a negative double straight to an unsigned type would be undefined.
    if (whole < 0) whole += 65536.0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(whole));
}

bool fitsInt16(double value) {
    double whole = std::trunc(value);
    return whole >= -32768.0 && whole <= 32767.0;
}

// Axes up to 65535 pass although the result field is signed: 40000 is stored as -25536, and must
// be read back as unsigned.
bool isAxis(double value) {
    double whole = std::trunc(value);
    return whole >= 0.0 && whole <= 65535.0;
}

} // namespace

std::optional<double> parseCardValue(std::string_view card) {
    if (card.size() <= 10) return std::nullopt;
    std::string_view field = card.substr(10, 70);
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ')
        ++i;
    // Copy sign, digits, point and exponent into a buffer from_chars understands ('D' is the
    // FITS double-precision exponent letter).
    std::array<char, 80> text{};
    std::size_t n = 0;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        // A plus sign is dropped because from_chars rejects one at the start; in the exponent it
        // is accepted.
        if (field[i] == '-') text[n++] = '-';
        ++i;
    }
    std::size_t digits = 0;
    while (i < field.size() && isDigit(field[i]))
        text[n++] = field[i++], ++digits;
    if (i < field.size() && field[i] == '.') {
        text[n++] = field[i++];
        while (i < field.size() && isDigit(field[i]))
            text[n++] = field[i++], ++digits;
    }
    // Logical values such as T and quoted strings end here, while both "10." and ".5" pass.
    if (digits == 0) return std::nullopt;
    if (i + 1 < field.size() && std::strchr("EeDd", field[i]) != nullptr) {
        std::size_t j = i + 1;
        // Remembers the length before the exponent so that an incomplete one can be dropped: 1.0D2
        // becomes 1.0e2, which is 100, but "5E+" falls back to 5.
        std::size_t mark = n;
        text[n++] = 'e';
        if (field[j] == '+' || field[j] == '-') text[n++] = field[j++];
        if (j < field.size() && isDigit(field[j])) {
            while (j < field.size() && isDigit(field[j]))
                text[n++] = field[j++];
        } else {
            n = mark; // a bare letter is not an exponent
        }
    }
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + n, value);
    if (error == std::errc::result_out_of_range) {
        // Beyond double range: far outside every range this reader accepts.
        value = text[0] == '-' ? -1e300 : 1e300;
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    (void)end;
    return value;
}

FitsHeaderInfo readFitsHeader(const char* path) {
    FitsHeaderInfo info;
    if (path == nullptr) return info;
    FileDescriptor file = openForReading(path);
    if (!file.valid()) return info;

    std::array<std::uint8_t, fitsBlockBytes> block{};
    unsigned blocks = 0;
    bool axisUnreadable = false;
    for (;;) {
        std::size_t got = readAt(file.get(), std::uint64_t{blocks} * fitsBlockBytes, block);
        if (got == 0) break;
        // Tested after the read, so a file that ends after exactly 22 blocks still passes. A 23rd
        // block would make 66,240 bytes, which wraps in 16 bits.
        if (blocks == maxFitsHeaderBlocks) {
            // Still no END after 22 blocks: the length cannot be reported, nor the image read.
            info.headerBytes = 0;
            info.naxis1 = 0;
            return info;
        }
        ++blocks;
        // The buffer is reused, so after a short read its tail would still hold cards of the
        // previous block.
        std::fill(block.begin() + static_cast<std::ptrdiff_t>(got), block.end(), ' ');
        if (blocks == 1 && std::memcmp(block.data(), "SIMPLE  ", 8) != 0) {
            info.naxis1 = 0; // not FITS
            break;
        }
        bool ended = false;
        for (std::size_t offset = 0; offset < fitsBlockBytes; offset += fitsCardBytes) {
            std::string_view card(reinterpret_cast<const char*>(block.data() + offset),
                                  fitsCardBytes);
            std::string_view keyword = card.substr(0, 8);
            if (keyword == "END     ") {
                ended = true;
                continue;
            }
            std::optional<std::int16_t>* target = nullptr;
            bool axis = false;
            if (keyword == "NAXIS1  ") {
                target = &info.naxis1;
                axis = true;
            } else if (keyword == "NAXIS2  ") {
                target = &info.naxis2;
                axis = true;
            } else if (keyword == "BITPIX  ") {
                target = &info.bitpix;
            } else if (keyword == "BZERO   ") {
                target = &info.bzero;
            } else {
                continue;
            }
            // A card without a number counts as 0, unlike a missing card, whose field stays empty.
            // A repeated keyword replaces the earlier value.
            double value = parseCardValue(card).value_or(0.0);
            if (axis) {
                // An axis that does not fit 16 bits cannot be loaded; never report it wrapped.
                if (isAxis(value)) {
                    *target = wrap16(value);
                } else {
                    axisUnreadable = true;
                }
            } else if (target == &info.bitpix) {
                *target = fitsInt16(value) ? wrap16(value) : std::int16_t{0};
            } else {
                *target = wrap16(value); // BZERO is added modulo 65536
            }
        }
        if (ended) break;
    }
    info.headerBytes = static_cast<std::uint16_t>(blocks * fitsBlockBytes);
    // Applied after the scan, because a valid NAXIS1 card that follows an unreadable axis would
    // overwrite a 0 stored earlier.
    if (axisUnreadable) info.naxis1 = 0;
    return info;
}

bool readFitsData(const char* path, std::span<std::uint16_t> destination, std::uint16_t headerBytes,
                  std::int16_t bitsPerPixel, std::uint16_t bzero) {
    if (path == nullptr || (bitsPerPixel != 8 && bitsPerPixel != 16)) return false;
    FileDescriptor file = openForReading(path);
    if (!file.valid()) return false;

    auto* bytes = reinterpret_cast<std::uint8_t*>(destination.data());
    if (bitsPerPixel == 8) {
        // One byte per pixel into the first pixelCount bytes, unchanged.
        std::span<std::uint8_t> target(bytes, destination.size());
        std::size_t got = readAt(file.get(), headerBytes, target);
        std::fill(target.begin() + static_cast<std::ptrdiff_t>(got), target.end(), 0);
        return true;
    }
    std::span<std::uint8_t> target(bytes, destination.size_bytes());
    std::size_t got = readAt(file.get(), headerBytes, target);
    std::size_t pixels = got / 2;
    std::uint16_t* values = destination.data();
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint16_t value = values[i];
        if constexpr (std::endian::native == std::endian::little) value = swapBytes(value);
        // The sum wraps modulo 65536: with a bzero of 32768, a stored 0x8000 becomes 0 and 0x7FFF
        // becomes 65535.
        values[i] = static_cast<std::uint16_t>(value + bzero);
    }
    // A partial last pixel and everything the file does not hold read as 0.
    std::fill(destination.begin() + static_cast<std::ptrdiff_t>(pixels), destination.end(), 0);
    return true;
}

} // namespace ombrel::imagefile
