/*
 * Gives a POSIX descriptor a single owner and loops over reads and writes that may move less than
 * asked. A value of -1 means nothing is owned, so a second close or the destruction of a
 * moved-from object does nothing. Failures show as an invalid descriptor or a count short of the
 * span's size.
 */
#include "imagefile/file_io.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace ombrel::imagefile {

namespace {
// A single read or write moves at most this much, well below the kernel's own cap.
constexpr std::size_t maxChunk = std::size_t{1} << 30;
} // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        // The old descriptor is closed before it is overwritten, or it would leak; on
        // self-assignment this would close the file being kept.
        close();
        fd_ = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    close();
}

int FileDescriptor::release() {
    return std::exchange(fd_, -1);
}

bool FileDescriptor::close() {
    if (fd_ < 0) return false;
    // On Linux the descriptor is gone even when close() reports an error: never retry.
    return ::close(std::exchange(fd_, -1)) == 0;
}

FileDescriptor openForReading(const char* path) {
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return FileDescriptor(fd);
}

std::size_t writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t chunk = std::min(bytes.size() - done, maxChunk);
        ssize_t n = ::write(fd, bytes.data() + done, chunk);
        if (n < 0 && errno == EINTR) continue;
        // An error or a zero return ends the loop, so callers must compare the count with the
        // size.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t readAt(int fd, std::uint64_t offset, std::span<std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t chunk = std::min(bytes.size() - done, maxChunk);
        // pread takes an explicit offset, so the descriptor's own file position does not move.
        ssize_t n = ::pread(fd, bytes.data() + done, chunk, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace ombrel::imagefile
