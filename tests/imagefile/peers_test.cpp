// Other FITS software against our files: astropy, CFITSIO and fitsverify read what SaveFits
// writes, and ReadFitsHeader + ReadFits read what astropy and CFITSIO write. Every peer file is
// made here, in a scratch folder.
#include "ombrel/imagefile.h"
#include "tests/imagefile/image_files.hpp"
#include "tests/support/run_command.hpp"

#include <array>
#include <cstdio>
#include <fitsio.h>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace ombrel {
namespace {

using testing::card;
using testing::ScratchDir;
using testing::testImage;

struct Size {
    int width, height;
};
// The camera frames, their binned sizes, and focus frames.
const Size frameSizes[] = {{512, 512}, {660, 500}, {510, 290}, {256, 256},
                           {100, 100}, {64, 64},   {40, 30},   {101, 7}};

// Quotes for the shell by wrapping only, so the text itself must not contain a single quote.
std::string shellQuoted(const std::string& s) {
    return "'" + s + "'";
}

// Appends words to a command line, each after one space. (Built by appending rather than by
// " " + word: GCC 12 at -O3 takes that prepend for an overlapping copy and warns.)
void addWords(std::string& line, std::initializer_list<std::string> words) {
    // Each word brings its own leading space, so the finished list can be joined directly after "
    // check" or " write".
    for (const std::string& word : words) {
        line += ' ';
        line += word;
    }
}

using ombrel::testing::runCommand;

// Stores the pixels without a header, low byte first whatever the processor: 0x1234 becomes 34 12.
// The astropy script is handed these files as the plain counterpart of a FITS file.
void writeRaw(const std::string& path, const std::vector<std::uint16_t>& pixels) {
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t v : pixels) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    testing::writeBytes(path, bytes);
}

// Eleven cards like those the program writes before every save, every value filled in and
// string values quoted as FITS requires of whoever builds them.
std::string programCards() {
    // The result is 11 x 80 = 880 characters with no END card and no line breaks; card() pads each
    // entry, so the cards can simply be joined.
    return card("OBJECT", "= 'M42     '         / ") + card("OBSERVER", "= 'A. Observer'      /") +
           card("ORIGIN", "= 'Backyard'         / Location of Imaging Site") +
           card("DATE-OBS", "= '2024-01-05'       / Updated when saved") +
           card("TIME", "= '22:14:05'         / Updated when saved") +
           card("TELESCOP", "= '8in SCT '         / Description") +
           card("EXPTIME", "= 30                 / Exposure time in Seconds") +
           card("CAMERA", "= 'HX516   '         / camera model        ") +
           card("CCD-TEMP", "= -10                / Camera temperture in Celsius") +
           card("APERTURE", "= 203                / Scope Aperture in Millimetres") +
           card("FOCALLEN", "= 2032               / Scope focal length in Millimetres");
}

// Names the file by its size, so two images of the same size in one scratch folder would share a
// path. The tests here use each size once per folder.
std::string saveOurs(const ScratchDir& dir, Size s, const std::vector<std::uint16_t>& pixels) {
    std::string path = dir.file(std::to_string(s.width) + "x" + std::to_string(s.height) + ".fts");
    std::string extra = programCards();
    // The height goes before the width here, the reverse of Size and testImage; swapping them
    // would go unnoticed with the square frames but not with 660 x 500.
    SaveFits(path.c_str(), pixels.data(), s.height, s.width, 16, extra.data(),
             static_cast<int32_t>(extra.size()));
    return path;
}

// Reads in the two steps a caller has to take: the header first, then the pixels with the length,
// bitpix and bzero the header gave. The buffer is sized from the expected size, not from the file,
// and a wrong header is reported without stopping the read.
std::vector<std::uint16_t> readOurs(const std::string& path, Size expected, int headerBytes) {
    int16_t naxis1 = 0, naxis2 = 0, length = 0, bitpix = 0, bzero = 0;
    ReadFitsHeader(path.c_str(), &naxis1, &naxis2, &length, &bitpix, &bzero);
    EXPECT_EQ(naxis1, expected.width) << path;
    EXPECT_EQ(naxis2, expected.height) << path;
    // The length comes back in a signed 16-bit variable; the cast lets a header above 32767 bytes
    // compare as a positive number.
    EXPECT_EQ(static_cast<uint16_t>(length), headerBytes) << path;
    EXPECT_EQ(bitpix, 16) << path;
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(expected.width) * expected.height);
    ReadFits(path.c_str(), pixels.data(), length, static_cast<int32_t>(pixels.size()), bitpix,
             bzero);
    return pixels;
}

TEST(Peers, AstropyReadsOurFilesExactlyWithoutAWarningAndSavesThemAgain) {
    ScratchDir dir;
    std::string args;
    for (Size s : frameSizes) {
        auto pixels = testImage(s.width, s.height);
        std::string fits = saveOurs(dir, s, pixels);
        std::string raw = fits + ".raw";
        writeRaw(raw, pixels);
        // Four words per image are collected, so one run of the Python script checks all sizes
        // instead of starting the interpreter for each.
        addWords(args, {std::to_string(s.width), std::to_string(s.height), shellQuoted(fits),
                        shellQuoted(raw)});
    }
    std::string output;
    int status = runCommand(shellQuoted(OMBREL_ASTROPY_PYTHON) + " " +
                                shellQuoted(OMBREL_ASTROPY_PEER) + " check" + args,
                            output);
    EXPECT_EQ(status, 0) << output;
}

TEST(Peers, WeReadFilesWrittenByAstropyExactly) {
    ScratchDir dir;
    struct Case {
        Size size;
        int comments, headerBytes;
    };
    // A block holds 36 cards of 80 bytes. The 40 comments alone overflow the first block, so that
    // header takes two, 5760 bytes, and shows that the pixels are looked for after the real header
    // length.
    const Case cases[] = {{{660, 500}, 0, 2880}, {{40, 30}, 0, 2880}, {{64, 64}, 40, 5760}};
    std::string args;
    for (const auto& c : cases) {
        std::string name =
            dir.file("astropy-" + std::to_string(c.size.width) + "-" + std::to_string(c.comments));
        writeRaw(name + ".raw", testImage(c.size.width, c.size.height));
        addWords(args, {std::to_string(c.size.width), std::to_string(c.size.height),
                        shellQuoted(name + ".raw"), shellQuoted(name + ".fits"),
                        std::to_string(c.comments)});
    }
    std::string output;
    // Stops the test here on failure, since the files read below would not exist.
    ASSERT_EQ(runCommand(shellQuoted(OMBREL_ASTROPY_PYTHON) + " " +
                             shellQuoted(OMBREL_ASTROPY_PEER) + " write" + args,
                         output),
              0)
        << output;
    for (const auto& c : cases) {
        // Must build the same name as the loop above. Width and comment count together keep the
        // three cases apart.
        std::string name =
            dir.file("astropy-" + std::to_string(c.size.width) + "-" + std::to_string(c.comments));
        EXPECT_EQ(readOurs(name + ".fits", c.size, c.headerBytes),
                  testImage(c.size.width, c.size.height))
            << name;
    }
}

TEST(Peers, CfitsioReadsEveryPixelOfOurFilesIncludingTheLastRow) {
    ScratchDir dir;
    for (Size s : frameSizes) {
        auto pixels = testImage(s.width, s.height);
        std::string path = saveOurs(dir, s, pixels);
        // CFITSIO routines take the status along and do nothing once it is above 0, so one check
        // after several calls catches the first failure among them.
        int status = 0;
        fitsfile* file = nullptr;
        fits_open_file(&file, path.c_str(), READONLY, &status);
        ASSERT_EQ(status, 0) << path;
        int bitpix = 0, naxis = 0;
        // CFITSIO lists the fastest-changing axis first, so naxes[0] is the width. The elements
        // must be long, as the routine writes through that type.
        long naxes[2] = {0, 0};
        fits_get_img_param(file, 2, &bitpix, &naxis, naxes, &status);
        EXPECT_EQ(naxis, 2);
        EXPECT_EQ(naxes[0], s.width);
        EXPECT_EQ(naxes[1], s.height);
        // Starts as zeros, so a last row that CFITSIO did not deliver would differ from the test
        // image.
        std::vector<std::uint16_t> read(pixels.size(), 0);
        int anyNull = 0;
        // Pixel numbers start at 1. TUSHORT asks for values with BZERO already applied, and the
        // null pointer turns off the check for undefined pixels.
        fits_read_img(file, TUSHORT, 1, static_cast<LONGLONG>(read.size()), nullptr, read.data(),
                      &anyNull, &status);
        EXPECT_EQ(status, 0) << path;
        EXPECT_EQ(read, pixels) << path;
        fits_close_file(file, &status);
        EXPECT_EQ(status, 0) << path;
    }
}

// Writes an image with CFITSIO: unsigned (BZERO 32768) or signed 16-bit values (no BZERO).
void writeWithCfitsio(const std::string& path, Size s, int imageType, int dataType, void* pixels) {
    int status = 0;
    fitsfile* file = nullptr;
    // Creation fails if the file already exists, so each call needs a new path; the callers use a
    // fresh folder and a different width each time.
    fits_create_file(&file, path.c_str(), &status);
    long naxes[2] = {s.width, s.height};
    fits_create_img(file, imageType, 2, naxes, &status);
    fits_write_img(file, dataType, 1, static_cast<LONGLONG>(s.width) * s.height, pixels, &status);
    fits_close_file(file, &status);
    // A failure here leaves only this helper, not the test that called it, which then goes on to
    // read the file.
    ASSERT_EQ(status, 0) << path;
}

TEST(Peers, WeReadFilesWrittenByCfitsioExactly) {
    ScratchDir dir;
    for (Size s : {Size{660, 500}, Size{512, 512}, Size{40, 30}}) {
        auto pixels = testImage(s.width, s.height);
        std::string path = dir.file("cfitsio-" + std::to_string(s.width) + ".fits");
        writeWithCfitsio(path, s, USHORT_IMG, TUSHORT, pixels.data());
        EXPECT_EQ(readOurs(path, s, 2880), pixels) << path;
    }
    // Signed data without BZERO: each stored value read as its unsigned bit pattern.
    std::vector<short> signedPixels = {0, 1, -1, -32768, 32767, 1234};
    // Without an offset nothing is added back: -1 is stored as 0xFFFF and reads as 65535, -32768
    // as 0x8000 and reads as 32768.
    std::string path = dir.file("cfitsio-signed.fits");
    writeWithCfitsio(path, {3, 2}, SHORT_IMG, TSHORT, signedPixels.data());
    EXPECT_EQ(readOurs(path, {3, 2}, 2880),
              (std::vector<std::uint16_t>{0, 1, 65535, 32768, 32767, 1234}));
}

TEST(Peers, FitsverifyFindsNoErrorAndNoWarningInOurFiles) {
    ScratchDir dir;
    for (Size s : frameSizes) {
        std::string path = saveOurs(dir, s, testImage(s.width, s.height));
        std::string output;
        int status = runCommand(shellQuoted(OMBREL_FITSVERIFY) + " " + shellQuoted(path), output);
        EXPECT_EQ(status, 0) << output;
        // The summary line is required as well as the exit status, so a run that ends with 0
        // without having verified anything fails. The match is exact, including the "(s)".
        EXPECT_NE(output.find("Verification found 0 warning(s) and 0 error(s)."), std::string::npos)
            << output;
    }
}

} // namespace
} // namespace ombrel
