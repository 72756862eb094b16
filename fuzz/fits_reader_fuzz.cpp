// libFuzzer target for the FITS reader: any bytes as a file, read the way the program loads an
// image (ReadFitsHeader, then ReadFits into a buffer sized from what the header reports).
#include "ombrel/imagefile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Largest destination the target allocates: a full SXL8 frame and then some.
constexpr std::size_t maxPixels = 1 << 20;

// One in-memory file for the whole run, reached by path like any file on disk.
int memoryFile() {
    static int fd = memfd_create("fits", 0);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = memoryFile();
    if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
    for (size_t done = 0; done < size;) {
        ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return 0;
        done += static_cast<size_t>(n);
    }
    std::string path = "/proc/self/fd/" + std::to_string(fd);

    int16_t naxis1 = 0, naxis2 = 0, headerBytes = 0, bitpix = 0, bzero = 0;
    ReadFitsHeader(path.c_str(), &naxis1, &naxis2, &headerBytes, &bitpix, &bzero);

    std::size_t pixels = std::size_t{static_cast<uint16_t>(naxis1)} * static_cast<uint16_t>(naxis2);
    if (pixels > maxPixels) pixels = maxPixels;
    // Exactly the reported size, so that the address sanitizer sees any write beyond it.
    std::vector<uint16_t> destination(pixels);
    ReadFits(path.c_str(), destination.data(), static_cast<uint16_t>(headerBytes),
             static_cast<int32_t>(pixels), bitpix, bzero);
    // The reader must also cope with a caller that passes other bits per pixel.
    if (!destination.empty())
        ReadFits(path.c_str(), destination.data(), static_cast<uint16_t>(headerBytes),
                 static_cast<int32_t>(pixels), bitpix == 16 ? 8 : 16, bzero);
    return 0;
}
