#include "imagefile/bitmap_writer.hpp"

#include "imagefile/bmp_header_template.hpp"
#include "imagefile/file_io.hpp"
#include "imagefile/message_box.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace ombrel::imagefile {

namespace {

void putLittleEndian32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::size_t paddedWidthOf(std::uint16_t width) {
    return (std::size_t{width} + 3) / 4 * 4;
}

} // namespace

std::vector<std::uint8_t> bitmapRows(const std::uint16_t* pixels, std::uint16_t width,
                                     std::uint16_t height) {
    std::size_t paddedWidth = paddedWidthOf(width);
    std::vector<std::uint8_t> rows(paddedWidth * height, bmpPaddingLevel);
    const std::uint16_t* source = pixels;
    for (std::size_t r = height; r-- > 0;) {
        std::uint8_t* row = rows.data() + r * paddedWidth;
        for (std::size_t c = 0; c < width; ++c)
            row[c] = static_cast<std::uint8_t>(source[c] >> 8);
        source += width;
    }
    return rows;
}

std::string formatByteCount(std::uint64_t count) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.9G", static_cast<double>(count));
    std::string result(text.data());
    if (result.find_first_of(".E") == std::string::npos) result += '.';
    return result;
}

void writeDisplayBitmap(const char* path, const std::uint16_t* pixels, std::uint16_t width,
                        std::uint16_t height, const std::uint8_t* headerTemplate) {
    std::size_t paddedWidth = paddedWidthOf(width);
    std::uint64_t dataSize = std::uint64_t{paddedWidth} * height;
    std::uint64_t fileSize = dataSize + bmpHeaderBytes;

    std::array<std::uint8_t, bmpHeaderBytes> header{};
    if (headerTemplate != nullptr) {
        std::memcpy(header.data(), headerTemplate + 1, bmpHeaderBytes);
    } else {
        // Without the program's template, the one it would have built.
        static constexpr BmpHeaderTemplate standard = makeBmpHeaderTemplate();
        std::memcpy(header.data(), standard.data() + 1, bmpHeaderBytes);
    }
    putLittleEndian32(header.data() + 2, static_cast<std::uint32_t>(fileSize));
    putLittleEndian32(header.data() + 18, static_cast<std::uint32_t>(paddedWidth));
    putLittleEndian32(header.data() + 22, height);
    putLittleEndian32(header.data() + 34, static_cast<std::uint32_t>(dataSize));

    // Overwritten in place and cut to length afterwards rather than truncated on opening: the
    // file is rewritten on every focus frame, and a file truncated to nothing and written
    // again is flushed to disk on closing by common file systems, which costs milliseconds.
    int fd;
    do {
        fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    FileDescriptor file(fd);
    std::uint64_t written = 0;
    if (!file.valid()) {
        showMessageBox("File Open Failed");
    } else {
        std::size_t n = writeAll(file.get(), header);
        written += n;
        if (n != header.size()) showMessageBox("Dib Header Write Failed");

        bool dataWritten = false;
        try {
            std::vector<std::uint8_t> rows = bitmapRows(pixels, width, height);
            n = writeAll(file.get(), rows);
            written += n;
            dataWritten = n == rows.size();
        } catch (const std::bad_alloc&) {
            // No memory for the rows: the same as a write that failed.
        }
        // Whatever an earlier, longer bitmap left beyond what was written goes.
        if (::ftruncate(file.get(), static_cast<off_t>(written)) != 0) dataWritten = false;
        if (!dataWritten) showMessageBox("Dib Data Write Failed");
    }
    if (!file.close()) showMessageBox("Error Closing Bitmap for Display.");
    if (written < fileSize) showMessageBox("BMP Write Error. Only Wrote", formatByteCount(written));
}

} // namespace ombrel::imagefile
