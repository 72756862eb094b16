// Small POSIX file helpers shared by the FITS and bitmap routines: an owning descriptor and
// loops that finish partial reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace ombrel::imagefile {

// Owns a file descriptor; closes it on destruction unless close() was called.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    ~FileDescriptor();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    // Closes now; false when there was nothing to close or close() failed.
    bool close();

  private:
    int fd_ = -1;
};

// Opens an existing file for reading only.
FileDescriptor openForReading(const char* path);

// Writes all bytes, retrying partial writes and interruptions; returns how many were written.
std::size_t writeAll(int fd, std::span<const std::uint8_t> bytes);

// Reads from the offset until the span is full or the file ends; returns how many were read.
std::size_t readAt(int fd, std::uint64_t offset, std::span<std::uint8_t> bytes);

} // namespace ombrel::imagefile
