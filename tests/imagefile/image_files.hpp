// Helpers for the image file tests: a scratch folder, whole-file reads and writes, test images.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace ombrel::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }
    // Names of everything in the folder, sorted.
    std::vector<std::string> entries() const;

  private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);

// Pixels that differ from row to row and column to column and cover the whole 16-bit range,
// including 0, 1, 32767, 32768 and 65535.
std::vector<std::uint16_t> testImage(int width, int height);

// While it lives, files may grow to at most the given size: writes beyond it fail as on a
// full disk (the size-limit signal is ignored meanwhile).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// A header card: keyword padded to 8, then the rest, the whole padded to 80 characters.
std::string card(const std::string& keyword, const std::string& rest = std::string());

// A FITS file as another writer might lay it out: the cards, END, blanks to a whole block, then
// the pixels big-endian with 32768 subtracted, zero-padded to a whole block.
std::vector<std::uint8_t> fitsFile(const std::vector<std::string>& cards,
                                   const std::vector<std::uint16_t>& pixels);

} // namespace ombrel::testing
