// ReadFitsHeader and ReadFits: our own files, headers as other writers lay them out, and files
// that are damaged, short or not FITS at all.
#include "imagefile/fits_reader.hpp"
#include "ombrel/imagefile.h"
#include "tests/imagefile/image_files.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ombrel {
namespace {

using testing::card;
using testing::fitsFile;
using testing::ScratchDir;
using testing::testImage;
using testing::writeBytes;

// Round trips through files in a scratch folder: SaveFits or hand-built cards put a file on disk,
// readHeader fetches its five values, and readPixels passes three of them back to ReadFits to
// locate and decode the pixels. The order matters, because ReadFits is told where the data starts
// and how it is encoded rather than finding out itself. Neither routine's result is checked as a
// status, so the tests prefill outputs with marker values (7, 0xDEAD, 0xEEEE) and look at which
// ones survive. One test calls parseCardValue directly.
struct Header {
    int16_t naxis1 = 0, naxis2 = 0, headerBytes = 0, bitpix = 0, bzero = 0;
};

Header readHeader(const std::string& path) {
    Header h;
    ReadFitsHeader(path.c_str(), &h.naxis1, &h.naxis2, &h.headerBytes, &h.bitpix, &h.bzero);
    return h;
}

std::vector<std::uint16_t> readPixels(const std::string& path, const Header& h, std::size_t count) {
    // The fill shows up in a comparison wherever ReadFits left a pixel unwritten.
    std::vector<std::uint16_t> pixels(count, 0xDEAD);
    // The length arrives in a signed 16-bit field, so the cast keeps large ones positive: 63360 is
    // held there as -2176.
    ReadFits(path.c_str(), pixels.data(), static_cast<uint16_t>(h.headerBytes),
             static_cast<int32_t>(count), h.bitpix, h.bzero);
    return pixels;
}

// Builds the smallest header these tests need, without an END card. Numbers are right-aligned in
// 20 characters after "= ", so they end in column 30: a width of 512 gets 17 blanks and 3 digits.
// BZERO must stay last, because tests swap it through cards.back().
std::vector<std::string> simpleCards(int width, int height) {
    return {card("SIMPLE", "=                    T"),
            card("BITPIX", "=                   16"),
            card("NAXIS", "=                    2"),
            card("NAXIS1", "= " + std::string(20 - std::to_string(width).size(), ' ') +
                               std::to_string(width)),
            card("NAXIS2", "= " + std::string(20 - std::to_string(height).size(), ' ') +
                               std::to_string(height)),
            card("BZERO", "=                32768")};
}

TEST(ReadFits, ReadsBackA512By512FileSavedHereExactly) {
    ScratchDir dir;
    auto pixels = testImage(512, 512);
    std::string extra = card("OBJECT", "= M42      /") + card("EXPTIME", "= 10");
    // 160 is the length of two 80-character cards. With the nine fixed cards and END that makes 12
    // of the 36 cards in a block, hence the single 2880-byte header expected below.
    SaveFits(dir.file("a.fts").c_str(), pixels.data(), 512, 512, 16, extra.data(), 160);
    Header h = readHeader(dir.file("a.fts"));
    EXPECT_EQ(h.naxis1, 512);
    EXPECT_EQ(h.naxis2, 512);
    EXPECT_EQ(h.headerBytes, 2880);
    EXPECT_EQ(h.bitpix, 16);
    // The card says 32768, one more than int16_t can hold; its bit pattern 0x8000 reads as -32768.
    EXPECT_EQ(h.bzero, -32768);
    EXPECT_EQ(readPixels(dir.file("a.fts"), h, pixels.size()), pixels);
}

TEST(ReadFits, ReadsNonSquareFramesRowAfterRow) {
    // Unequal sides expose a swap of the axes, which the 512 by 512 test cannot see.
    for (auto [w, h] : {std::pair{660, 500}, std::pair{40, 30}, std::pair{101, 7}}) {
        ScratchDir dir;
        auto pixels = testImage(w, h);
        // SaveFits takes the height before the width, while NAXIS1 is the width.
        SaveFits(dir.file("a.fts").c_str(), pixels.data(), h, w, 16, nullptr, 0);
        Header header = readHeader(dir.file("a.fts"));
        EXPECT_EQ(header.naxis1, w);
        EXPECT_EQ(header.naxis2, h);
        EXPECT_EQ(readPixels(dir.file("a.fts"), header, pixels.size()), pixels);
    }
}

TEST(ReadFitsHeader, ReadsHeadersLaidOutByOtherWriters) {
    // Cards a general FITS library writes: EXTEND, COMMENT, BSCALE before BZERO, an unsigned
    // 32768, comments after "/", a real value written "10.", values in free format.
    std::vector<std::string> cards = {
        card("SIMPLE", "=                    T / conforms to FITS standard"),
        card("BITPIX", "=                   16 / array data type"),
        card("NAXIS", "=                    2 / number of array dimensions"),
        card("NAXIS1", "=                    5"),
        card("NAXIS2", "=                    3"),
        card("EXTEND", "=                    T"),
        card("COMMENT", "  NAXIS1 = 999 in a comment is not a value"),
        card("BSCALE", "=                  1.0"),
        card("BZERO", "=                32768 / offset data range to that of unsigned short"),
        card("EXPTIME", "=                  10. / seconds"),
        card("HISTORY", " written by another program"),
    };
    ScratchDir dir;
    auto pixels = testImage(5, 3);
    // The COMMENT card contains the text "NAXIS1 = 999", so a search for the keyword anywhere but
    // at the start of a card would report 999 instead of 5.
    writeBytes(dir.file("a.fits"), fitsFile(cards, pixels));
    Header h = readHeader(dir.file("a.fits"));
    EXPECT_EQ(h.naxis1, 5);
    EXPECT_EQ(h.naxis2, 3);
    EXPECT_EQ(h.headerBytes, 2880);
    EXPECT_EQ(h.bitpix, 16);
    EXPECT_EQ(h.bzero, -32768);
    EXPECT_EQ(readPixels(dir.file("a.fits"), h, pixels.size()), pixels);
}

TEST(ReadFitsHeader, ParsesCardValuesAsNumbers) {
    struct Case {
        std::string field; // from column 11
        // No value means that the field holds no number, which is different from a parsed 0.
        std::optional<double> value;
    };
    // A D exponent counts like an E, and an exponent letter without digits is dropped, so "1E"
    // gives 1. A lone sign, a logical T, a quoted string and a blank field give no value.
    const Case cases[] = {
        {"              +32768", 32768},
        {"               32768 / comment", 32768},
        {"                 0.0", 0},
        {"                  16", 16},
        {"                 10.", 10},
        {"                 -32", -32},
        {"            3.2768E4", 32768},
        {"          3.2768D+04", 32768},
        {"              12.75", 12.75},
        {"                1E", 1},
        {"32768", 32768},                                     // free format, starting in column 11
        {"                                    32768", 32768}, // beyond column 30
        {"                   T", std::nullopt},
        {"'a string'", std::nullopt},
        {"", std::nullopt},
        {"                   -", std::nullopt},
    };
    for (const auto& c : cases) {
        std::string text = card("KEY", "= " + c.field);
        EXPECT_EQ(imagefile::parseCardValue(text), c.value) << text;
    }
}

TEST(ReadFitsHeader, ReportsValuesAs16BitPatterns) {
    struct Case {
        std::string bzero;
        int16_t reported;
    };
    // 32768 and -32768 share the low 16 bits 0x8000, so both come back as -32768 and the caller
    // cannot tell them apart.
    const Case cases[] = {{"32768", -32768},  {"+32768", -32768},   {"0.0", 0},
                          {"-32768", -32768}, {"3.2768E4", -32768}, {"1", 1}};
    for (const auto& c : cases) {
        ScratchDir dir;
        auto cards = simpleCards(2, 2);
        cards.back() = card("BZERO", "= " + c.bzero);
        writeBytes(dir.file("a.fits"), fitsFile(cards, testImage(2, 2)));
        EXPECT_EQ(readHeader(dir.file("a.fits")).bzero, c.reported) << c.bzero;
    }
}

TEST(ReadFits, WithBzeroZeroReturnsTheStoredValuesAsUnsignedBitPatterns) {
    ScratchDir dir;
    auto cards = simpleCards(4, 1);
    cards.back() = card("BZERO", "=                  0.0");
    // Stored values 0, 1, -1, -32768 (the writer helper subtracts 32768 from what it is given).
    writeBytes(dir.file("a.fits"), fitsFile(cards, {32768, 32769, 32767, 0}));
    Header h = readHeader(dir.file("a.fits"));
    EXPECT_EQ(h.bzero, 0);
    // With BZERO 0 no offset is applied: stored -1 is 0xFFFF and reads as 65535, and stored -32768
    // is 0x8000 and reads as 32768.
    EXPECT_EQ(readPixels(dir.file("a.fits"), h, 4),
              (std::vector<std::uint16_t>{0, 1, 65535, 32768}));
}

TEST(ReadFitsHeader, AHeaderOfTwoBlocksReports5760AndThePixelsFollowIt) {
    ScratchDir dir;
    auto cards = simpleCards(3, 2);
    // 6 cards, 34 fillers and END make 41, five more than a block holds, so the header takes 2 *
    // 2880 = 5760 bytes.
    for (int i = 0; i < 34; ++i)
        cards.push_back(card("COMMENT", " filler"));
    auto pixels = testImage(3, 2);
    writeBytes(dir.file("a.fits"), fitsFile(cards, pixels));
    Header h = readHeader(dir.file("a.fits"));
    EXPECT_EQ(h.headerBytes, 5760);
    EXPECT_EQ(h.naxis1, 3);
    EXPECT_EQ(readPixels(dir.file("a.fits"), h, pixels.size()), pixels);
}

TEST(ReadFitsHeader, AnEmptyOrMissingFileReportsHeaderLengthZeroAndLeavesTheRest) {
    ScratchDir dir;
    writeBytes(dir.file("empty.fits"), {});
    for (const std::string& name : {dir.file("empty.fits"), dir.file("missing.fits")}) {
        // The sevens tell a field that was left alone from one set to 0; only the header length
        // may change here.
        Header h{7, 7, 7, 7, 7};
        ReadFitsHeader(name.c_str(), &h.naxis1, &h.naxis2, &h.headerBytes, &h.bitpix, &h.bzero);
        EXPECT_EQ(h.headerBytes, 0) << name;
        EXPECT_EQ(h.naxis1, 7);
        EXPECT_EQ(h.naxis2, 7);
        EXPECT_EQ(h.bitpix, 7);
        EXPECT_EQ(h.bzero, 7);
    }
}

TEST(ReadFitsHeader, AFileThatDoesNotStartWithSimpleIsNotFits) {
    ScratchDir dir;
    // The text has a well-formed NAXIS1 card, so only the missing SIMPLE at the start can make the
    // reader reject it.
    testing::writeText(dir.file("a.txt"), "NAXIS1  =                  512\nhello");
    Header h{7, 7, 7, 7, 7};
    ReadFitsHeader(dir.file("a.txt").c_str(), &h.naxis1, &h.naxis2, &h.headerBytes, &h.bitpix,
                   &h.bzero);
    // Width 0 marks a file that was read but is no usable image, and the length still counts one
    // block although the file is far shorter. A file that is missing or empty reports length 0
    // instead, so a caller has to look at both values.
    EXPECT_EQ(h.naxis1, 0);
    EXPECT_EQ(h.headerBytes, 2880);
}

TEST(ReadFitsHeader, AHeaderWithoutEndStopsAtTheEndOfTheFile) {
    ScratchDir dir;
    std::string text;
    for (const auto& c : simpleCards(8, 8))
        text += c;
    text.resize(2 * 2880 + 100, ' '); // two blocks and a bit, no END anywhere
    testing::writeText(dir.file("a.fits"), text);
    Header h = readHeader(dir.file("a.fits"));
    EXPECT_EQ(h.naxis1, 8);
    EXPECT_EQ(h.naxis2, 8);
    // The 100 bytes after the second block count as a whole third block, giving 8640. The cards
    // found before the end of the file still supply the axes.
    EXPECT_EQ(h.headerBytes, 3 * 2880);
}

TEST(ReadFitsHeader, AHeaderLongerThan22BlocksIsNotReadableRatherThanAWrappedLength) {
    struct Case {
        int commentCards; // after the six fixed ones and before END
        int16_t naxis1, headerBytes;
    };
    // 22 blocks hold 792 cards: 785 comments + 6 + END fit; one more card needs block 23.
    const Case cases[] = {{785, 8, static_cast<int16_t>(63360)}, {786, 0, 0}, {5000, 0, 0}};
    for (const auto& c : cases) {
        ScratchDir dir;
        auto cards = simpleCards(8, 8);
        for (int i = 0; i < c.commentCards; ++i)
            cards.push_back(card("COMMENT"));
        writeBytes(dir.file("a.fits"), fitsFile(cards, testImage(8, 8)));
        Header h = readHeader(dir.file("a.fits"));
        EXPECT_EQ(h.naxis1, c.naxis1) << c.commentCards;
        EXPECT_EQ(h.headerBytes, c.headerBytes) << c.commentCards;
    }
}

TEST(ReadFitsHeader, AnAxisOutside16BitsMakesTheImageUnreadable) {
    for (std::string bad : {"NAXIS1", "NAXIS2"}) {
        for (std::string value : {"70000", "-5", "1E9"}) {
            ScratchDir dir;
            auto cards = simpleCards(8, 8);
            // The bad card comes after a valid one for the same axis, so the reader must not
            // settle for the first. Cut to 16 bits, 70000 would pass as a width of 4464.
            cards.push_back(card(bad, "= " + value));
            writeBytes(dir.file("a.fits"), fitsFile(cards, testImage(8, 8)));
            // A bad NAXIS2 also shows up as width 0, since naxis1 is the mark for an unreadable
            // image.
            EXPECT_EQ(readHeader(dir.file("a.fits")).naxis1, 0) << bad << " " << value;
        }
    }
    // Up to 65535 an axis is carried as its 16-bit pattern.
    ScratchDir dir;
    auto cards = simpleCards(40000, 1);
    writeBytes(dir.file("a.fits"), fitsFile(cards, {}));
    // 40000 is carried as -25536, and the cast to unsigned restores it.
    EXPECT_EQ(static_cast<uint16_t>(readHeader(dir.file("a.fits")).naxis1), 40000);
}

TEST(ReadFitsHeader, OpensTheFileForReadingOnly) {
    // procfs refuses write access to this file even to root.
    Header h;
    ReadFitsHeader("/proc/self/cmdline", &h.naxis1, &h.naxis2, &h.headerBytes, &h.bitpix, &h.bzero);
    // The length starts at 0 and a file that cannot be opened reports 0, so 2880 proves that the
    // open succeeded.
    EXPECT_EQ(h.headerBytes, 2880);
}

TEST(ReadFits, OpensTheFileForReadingOnly) {
    auto expected = testing::readBytes("/proc/self/cmdline");
    ASSERT_FALSE(expected.empty());
    // One 16-bit element for each expected byte, twice the room that the 8-bit read needs.
    std::vector<std::uint16_t> destination(expected.size(), 0xFFFF);
    // Header length 0 and 8 bits make ReadFits copy the file's bytes from the very start, so they
    // can be compared with a plain read.
    ReadFits("/proc/self/cmdline", destination.data(), 0, static_cast<int32_t>(expected.size()), 8,
             0);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(destination.data());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + expected.size()), expected);
}

TEST(ReadFits, AShortFileFillsWhatItHoldsAndLeavesTheRestZeroWithinTheCount) {
    ScratchDir dir;
    auto pixels = testImage(10, 10);
    auto bytes = fitsFile(simpleCards(10, 10), pixels);
    // The half pixel must be dropped: destination[37] is expected to be 0, not a value made from
    // one byte.
    bytes.resize(2880 + 2 * 37 + 1); // 37 pixels and half of the 38th
    writeBytes(dir.file("a.fits"), bytes);
    Header h = readHeader(dir.file("a.fits"));
    std::vector<std::uint16_t> destination(100 + 8, 0xDEAD); // 8 guard pixels beyond the count
    // The count of 100 reaches past the end of the file but not into the guard pixels, so the
    // three loops below separate read, zeroed and untouched pixels.
    ReadFits(dir.file("a.fits").c_str(), destination.data(), h.headerBytes, 100, h.bitpix, h.bzero);
    for (int i = 0; i < 37; ++i)
        EXPECT_EQ(destination[i], pixels[i]) << i;
    for (int i = 37; i < 100; ++i)
        EXPECT_EQ(destination[i], 0) << i;
    for (int i = 100; i < 108; ++i)
        EXPECT_EQ(destination[i], 0xDEAD) << i;
}

TEST(ReadFits, NeverWritesBeyondThePixelCountWhateverTheFileHolds) {
    ScratchDir dir;
    auto pixels = testImage(64, 64);
    SaveFits(dir.file("a.fts").c_str(), pixels.data(), 64, 64, 16, nullptr, 0);
    for (int bits : {16, 8}) {
        std::vector<std::uint16_t> destination(20 + 4, 0xDEAD);
        // The file holds 4096 pixels but 20 are asked for. At 8 bits the count is in bytes, so 20
        // covers only the first 10 elements.
        ReadFits(dir.file("a.fts").c_str(), destination.data(), 2880, 20, bits, 0x8000);
        for (int i = 20; i < 24; ++i)
            EXPECT_EQ(destination[i], 0xDEAD) << bits << " " << i;
        if (bits == 16) {
            EXPECT_EQ(std::vector<std::uint16_t>(destination.begin(), destination.begin() + 20),
                      std::vector<std::uint16_t>(pixels.begin(), pixels.begin() + 20));
        }
    }
}

TEST(ReadFits, EightBitsFillsTheFirstPixelCountBytesUnchanged) {
    ScratchDir dir;
    const std::vector<std::uint16_t> source = {0x0201, 0x0403, 0x0605};
    // Height 3, width 2 and 8 bits make six bytes, exactly the three 16-bit values in the source.
    SaveFits(dir.file("a.fts").c_str(), source.data(), 3, 2, 8, nullptr, 0);
    Header h = readHeader(dir.file("a.fts"));
    EXPECT_EQ(h.bitpix, 8);
    EXPECT_EQ(h.bzero, 0);
    std::vector<std::uint16_t> destination(6, 0xEEEE);
    ReadFits(dir.file("a.fts").c_str(), destination.data(), h.headerBytes, 6, h.bitpix, h.bzero);
    EXPECT_EQ(std::vector<std::uint16_t>(destination.begin(), destination.begin() + 3), source);
    EXPECT_EQ(destination[3], 0xEEEE); // the second half of the buffer is not touched
}

TEST(ReadFits, LeavesTheDestinationUnchangedForAMissingFileOrUnsupportedBits) {
    ScratchDir dir;
    auto pixels = testImage(4, 4);
    SaveFits(dir.file("a.fts").c_str(), pixels.data(), 4, 4, 16, nullptr, 0);
    struct Case {
        std::string path;
        int bits;
    };
    const Case cases[] = {{dir.file("missing.fts"), 16},
                          {dir.file("a.fts"), 32},
                          {dir.file("a.fts"), -32},
                          {dir.file("a.fts"), 12},
                          {dir.file("a.fts"), 0}};
    for (const auto& c : cases) {
        std::vector<std::uint16_t> destination(16, 0xDEAD);
        // A refused read must not even clear the buffer, unlike the short file above, whose
        // missing pixels become 0.
        ReadFits(c.path.c_str(), destination.data(), 2880, 16, c.bits, 0x8000);
        EXPECT_EQ(destination, std::vector<std::uint16_t>(16, 0xDEAD)) << c.path << c.bits;
    }
}

} // namespace
} // namespace ombrel
