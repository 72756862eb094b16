#include "imagefile/fits_writer.hpp"

#include "imagefile/file_io.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel::imagefile {

namespace {

// The free text of the FITSPLUG card, quoted so that every FITS reader accepts the header.
constexpr std::string_view writerNote = "Ombrel image file library, ombrel-astro@example.org";
static_assert(writerNote.size() <= 68, "the quoted text must end by column 80");

constexpr std::size_t extraHeaderOffset = 720;
// Pixels converted per write: 64 KiB of data, small enough to stay in the cache.
constexpr std::size_t pixelsPerChunk = std::size_t{1} << 15;

constexpr std::uint16_t bigEndian(unsigned v) {
    auto value = static_cast<std::uint16_t>(v);
    if constexpr (std::endian::native == std::endian::little)
        value = static_cast<std::uint16_t>(value << 8 | value >> 8);
    return value;
}

std::size_t roundUp(std::size_t n, std::size_t unit) {
    return (n + unit - 1) / unit * unit;
}

// Keyword in columns 1-8, "= " in columns 9-10, the value ending in column 30.
void putCard(std::uint8_t* card, std::string_view keyword, std::string_view value) {
    std::memcpy(card, keyword.data(), keyword.size());
    card[8] = '=';
    card[9] = ' ';
    std::memcpy(card + 30 - value.size(), value.data(), value.size());
}

// A string value: the opening quote in column 11.
void putStringCard(std::uint8_t* card, std::string_view keyword, std::string_view text) {
    std::memcpy(card, keyword.data(), keyword.size());
    card[8] = '=';
    card[9] = ' ';
    card[10] = '\'';
    std::memcpy(card + 11, text.data(), text.size());
    card[11 + std::max<std::size_t>(text.size(), 8)] = '\'';
}

// Where a file that replaces path must be written: beside the file a symbolic link points
// to, so that the link stays a link.
std::string resolveTarget(const char* path) {
    struct stat st {};
    if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path, nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return path;
}

// Creates a new, empty file in the target's folder, named after it.
FileDescriptor createTemporary(const std::string& target, std::string& name) {
    static std::atomic<unsigned> counter{0};
    std::size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // Cut so that a long file name still leaves room for the suffix within the name limit.
    std::string base =
        (slash == std::string::npos ? target : target.substr(slash + 1)).substr(0, 200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + "." + base + "." + std::to_string(::getpid()) + "-" +
               std::to_string(counter.fetch_add(1)) + ".part";
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return FileDescriptor(fd);
        if (errno != EEXIST && errno != EINTR) break;
    }
    name.clear();
    return FileDescriptor();
}

// Writes header, data and padding; false at the first write that fails.
bool writeContents(int fd, std::span<const std::uint8_t> header, const std::uint16_t* pixels,
                   std::size_t pixelCount, std::uint16_t bitsPerPixel) {
    if (writeAll(fd, header) != header.size()) return false;
    std::size_t dataBytes = 0;
    if (bitsPerPixel == 16) {
        std::array<std::uint16_t, pixelsPerChunk> chunk;
        for (std::size_t first = 0; first < pixelCount; first += pixelsPerChunk) {
            std::size_t count = std::min(pixelCount - first, pixelsPerChunk);
            const std::uint16_t* source = pixels + first;
            // v - 32768 as a big-endian two's-complement value: v with its top bit inverted.
            for (std::size_t i = 0; i < count; ++i)
                chunk[i] = bigEndian(source[i] ^ 0x8000u);
            std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(chunk.data()),
                                                2 * count);
            if (writeAll(fd, bytes) != bytes.size()) return false;
        }
        dataBytes = 2 * pixelCount;
    } else {
        // Eight bits: the first pixelCount bytes of the buffer, as the reader returns them.
        std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(pixels),
                                            pixelCount);
        if (writeAll(fd, bytes) != bytes.size()) return false;
        dataBytes = pixelCount;
    }
    static constexpr std::array<std::uint8_t, fitsBlockBytes> zeros{};
    std::size_t padding = roundUp(dataBytes, fitsBlockBytes) - dataBytes;
    std::span<const std::uint8_t> pad(zeros.data(), padding);
    return writeAll(fd, pad) == padding;
}

} // namespace

std::vector<std::uint8_t> buildFitsHeader(std::uint16_t naxis1, std::uint16_t naxis2,
                                          std::uint16_t bitsPerPixel,
                                          std::span<const std::uint8_t> extraHeader) {
    std::size_t extraCards = roundUp(extraHeader.size(), fitsCardBytes);
    std::size_t endOffset = extraHeaderOffset + extraCards;
    std::vector<std::uint8_t> header(roundUp(endOffset + fitsCardBytes, fitsBlockBytes), ' ');
    std::uint8_t* card = header.data();
    putCard(card + 0 * fitsCardBytes, "SIMPLE  ", "T");
    putCard(card + 1 * fitsCardBytes, "BITPIX  ", std::to_string(bitsPerPixel));
    putCard(card + 2 * fitsCardBytes, "NAXIS   ", "2");
    putCard(card + 3 * fitsCardBytes, "NAXIS1  ", std::to_string(naxis1));
    putCard(card + 4 * fitsCardBytes, "NAXIS2  ", std::to_string(naxis2));
    putCard(card + 5 * fitsCardBytes, "BZERO   ", bitsPerPixel == 16 ? "+32768" : "0.0");
    putCard(card + 6 * fitsCardBytes, "BSCALE  ", "1");
    putStringCard(card + 7 * fitsCardBytes, "FITSPLUG", writerNote);
    putCard(card + 8 * fitsCardBytes, "BYTESWAP", "T");
    std::copy(extraHeader.begin(), extraHeader.end(), header.begin() + extraHeaderOffset);
    std::memcpy(header.data() + endOffset, "END", 3);
    return header;
}

bool saveFits(const char* path, const std::uint16_t* pixels, std::uint16_t naxis2,
              std::uint16_t naxis1, std::uint16_t bitsPerPixel,
              std::span<const std::uint8_t> extraHeader) {
    // The reason of the first step that fails stays in errno for the caller.
    const auto refuse = [](int reason) {
        errno = reason;
        return false;
    };
    if (path == nullptr || *path == '\0') return refuse(ENOENT);
    if (bitsPerPixel != 16 && bitsPerPixel != 8) return refuse(EINVAL);
    std::size_t pixelCount = std::size_t{naxis1} * naxis2;
    if (pixels == nullptr && pixelCount > 0) return refuse(EINVAL);

    std::string target = resolveTarget(path);
    // A file the user may not write stays as it is, as it would with a plain overwrite.
    struct stat existing {};
    bool replacing = ::stat(target.c_str(), &existing) == 0;
    if (replacing && !S_ISREG(existing.st_mode)) return refuse(EISDIR);
    if (replacing && ::access(target.c_str(), W_OK) != 0) return refuse(errno);

    std::vector<std::uint8_t> header = buildFitsHeader(naxis1, naxis2, bitsPerPixel, extraHeader);
    std::string temporary;
    FileDescriptor file = createTemporary(target, temporary);
    if (!file.valid()) return refuse(errno);
    int reason = 0;
    const auto step = [&reason](bool done) {
        // A short write without an error of its own is a full disk.
        if (!done && reason == 0) reason = errno != 0 ? errno : ENOSPC;
        return done;
    };
    errno = 0;
    bool ok = step(writeContents(file.get(), header, pixels, pixelCount, bitsPerPixel));
    // A replaced file keeps its permissions.
    if (ok && replacing) ok = step(::fchmod(file.get(), existing.st_mode & 07777) == 0);
    // On disk before the name points at it: a crash then leaves the old file or the new one.
    if (ok) ok = step(::fdatasync(file.get()) == 0);
    ok = step(file.close()) && ok;
    if (ok) ok = step(::rename(temporary.c_str(), target.c_str()) == 0);
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = reason;
    }
    return ok;
}

} // namespace ombrel::imagefile
