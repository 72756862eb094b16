/*
 * Creates and reads the files the image tests work on, and lays out FITS files byte by byte
 * without calling any image library. Text and raw bytes both reach the disk through writeBytes,
 * and readBytes brings a whole file back. ScratchDir and FileSizeLimit change the file system or
 * the process in their constructors and undo it in their destructors, so a test must keep the
 * object alive for as long as it needs the effect.
 */
#include "tests/imagefile/image_files.hpp"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ombrel::testing {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ombrel-imagefile-XXXXXX");
    // mkdtemp writes the unique name over the six X's in place, so afterwards pattern holds the
    // real path.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // A test may have made the folder read-only, which would stop its entries from being deleted.
    // Errors go to a variable because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writeText(const std::string& path, const std::string& text) {
    writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint16_t> testImage(int width, int height) {
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint16_t>(i * 40503u + (i / width) * 7u);
    const std::uint16_t corners[] = {0, 1, 32767, 32768, 65535};
    for (std::size_t i = 0; i < std::size(corners) && i < pixels.size(); ++i)
        pixels[i] = corners[i];
    return pixels;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process, so it has to be ignored before the limit drops.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered, so the destructor may raise it again without special rights.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
}

std::string card(const std::string& keyword, const std::string& rest) {
    std::string text = keyword;
    text.resize(8, ' ');
    text += rest;
    text.resize(80, ' ');
    return text;
}

std::vector<std::uint8_t> fitsFile(const std::vector<std::string>& cards,
                                   const std::vector<std::uint16_t>& pixels) {
    std::string header;
    for (const auto& c : cards)
        header += c;
    header += card("END");
    // Rounds up to whole blocks of 36 cards: 35 cards plus END fill 2880 bytes exactly and get no
    // padding, one more card makes 5760.
    header.resize((header.size() + 2879) / 2880 * 2880, ' ');
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    for (std::uint16_t v : pixels) {
        // Flipping the top bit subtracts 32768 modulo 65536: 0 is stored as 0x8000 (-32768), 32768
        // as 0.
        std::uint16_t stored = v ^ 0x8000u;
        bytes.push_back(static_cast<std::uint8_t>(stored >> 8));
        bytes.push_back(static_cast<std::uint8_t>(stored));
    }
    bytes.resize((bytes.size() + 2879) / 2880 * 2880, 0);
    return bytes;
}

} // namespace ombrel::testing
