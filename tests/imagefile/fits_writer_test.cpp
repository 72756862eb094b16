// SaveFits: the header cards byte by byte, the pixel encoding, the padded length, and that a
// save never destroys an image already on disk.
#include "ombrel/imagefile.h"
#include "tests/imagefile/image_files.hpp"
#include "tests/support/unprivileged.hpp"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ombrel {
namespace {

using testing::card;
using testing::readBytes;
using testing::ScratchDir;
using testing::testImage;

// Saves small images into a scratch folder and examines the raw bytes on disk, without going
// through the reader, so an error shared by writer and reader cannot hide. save supplies the usual
// arguments and headerCard cuts single cards out of the result. The first tests pin the layout of
// header, pixels and padding; the later ones care about what happens to the target name, and list
// the folder to find files left behind. The case that needs an ordinary user runs in a child
// process, since giving up root would affect the tests that follow.
std::string headerCard(const std::vector<std::uint8_t>& file, int number) {
    // Cards are counted from 1, so card 9 is bytes 640 to 719. The file must hold at least 80 *
    // number bytes; the slice has no check of its own.
    return std::string(file.begin() + 80 * (number - 1), file.begin() + 80 * number);
}

// Eleven cards like the ones the program's FITS header window builds.
std::string programCards() {
    const char* keywords[] = {"OBJECT",  "OBSERVER", "ORIGIN",   "DATE-OBS", "TIME",    "TELESCOP",
                              "EXPTIME", "CAMERA",   "CCD-TEMP", "APERTURE", "FOCALLEN"};
    // Eleven cards of 80 characters follow the nine fixed ones, which puts END at card 21.
    std::string cards;
    for (const char* k : keywords)
        cards += card(k, "= 12    / a comment");
    return cards;
}

// Takes the width first, like testImage, and swaps the two for SaveFits, which wants the height
// first. By default there are no extra cards, and a length of 0 is passed.
void save(const std::string& path, const std::vector<std::uint16_t>& pixels, int width, int height,
          const std::string& extra = std::string(), int bitsPerPixel = 16) {
    SaveFits(path.c_str(), pixels.data(), height, width, bitsPerPixel, extra.data(),
             static_cast<int32_t>(extra.size()));
}

TEST(SaveFits, WritesTheNineFixedCardsWithValuesEndingInColumn30) {
    ScratchDir dir;
    auto pixels = testImage(660, 500);
    save(dir.file("a.fts"), pixels, 660, 500);
    auto file = readBytes(dir.file("a.fts"));
    ASSERT_GE(file.size(), 2880u);

    const std::vector<std::string> expected = {
        card("SIMPLE", "=                    T"), card("BITPIX", "=                   16"),
        card("NAXIS", "=                    2"),  card("NAXIS1", "=                  660"),
        card("NAXIS2", "=                  500"), card("BZERO", "=               +32768"),
        card("BSCALE", "=                    1"),
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(headerCard(file, static_cast<int>(i) + 1), expected[i]) << "card " << i + 1;
    // Card 8 is left out of the list above because its text is free; only its form is checked
    // below.
    EXPECT_EQ(headerCard(file, 9), card("BYTESWAP", "=                    T"));

    // FITSPLUG: a quoted string from column 11, closed by column 80.
    std::string plug = headerCard(file, 8);
    EXPECT_EQ(plug.substr(0, 11), "FITSPLUG= '");
    // Index 10 holds the opening quote, so the search starts after it.
    std::size_t close = plug.find('\'', 11);
    ASSERT_NE(close, std::string::npos);
    // A closing quote at index 19 or later leaves at least eight characters, indexes 11 to 18,
    // between the quotes, as FITS asks of a fixed-format string.
    EXPECT_GE(close, 19u);
    EXPECT_EQ(plug.find_first_not_of(' ', close + 1), std::string::npos);
}

TEST(SaveFits, PutsEndRightAfterTheExtraCardsAndBlanksTheRestOfTheBlock) {
    struct Case {
        std::string extra;
        int endCard;
    };
    // END follows nine fixed cards and the extra ones: 9 + 0 + 1 = 10, 9 + 11 + 1 = 21 and 9 + 1 +
    // 1 = 11.
    const Case cases[] = {{"", 10}, {programCards(), 21}, {card("OBJECT", "= M42"), 11}};
    for (const auto& c : cases) {
        ScratchDir dir;
        auto pixels = testImage(4, 3);
        save(dir.file("a.fts"), pixels, 4, 3, c.extra);
        auto file = readBytes(dir.file("a.fts"));
        ASSERT_GE(file.size(), 2880u);
        std::string header(file.begin(), file.begin() + 2880);
        // 720 is the end of the nine fixed cards, 9 * 80.
        EXPECT_EQ(header.substr(720, c.extra.size()), c.extra);
        EXPECT_EQ(headerCard(file, c.endCard), card("END")) << c.endCard;
        EXPECT_EQ(header.find_first_not_of(' ', 80 * c.endCard), std::string::npos);
    }
}

TEST(SaveFits, StoresEachPixelAsTopBitInvertedBigEndianAndPadsTheDataToAWholeBlock) {
    ScratchDir dir;
    const std::vector<std::uint16_t> pixels = {0, 1, 32768, 65535, 0x1234, 0x8001};
    save(dir.file("a.fts"), pixels, 3, 2);
    auto file = readBytes(dir.file("a.fts"));
    ASSERT_EQ(file.size(), 2u * 2880);
    // Inverting the top bit equals subtracting 32768 in 16 bits, which BZERO undoes on reading: 0
    // becomes 0x8000, 65535 becomes 0x7FFF and 0x1234 becomes 0x9234, each with its high byte
    // first.
    const std::vector<std::uint8_t> expected = {0x80, 0x00, 0x80, 0x01, 0x00, 0x00,
                                                0x7F, 0xFF, 0x92, 0x34, 0x00, 0x01};
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 2880, file.begin() + 2892), expected);
    EXPECT_TRUE(std::all_of(file.begin() + 2892, file.end(), [](auto b) { return b == 0; }));
}

TEST(SaveFits, FileLengthIsHeaderPlusDataRoundedUpToWholeBlocks) {
    struct Case {
        int width, height;
        std::size_t length;
    };
    // The 660 by 500 frame has 660000 data bytes, a little over 229 blocks, so 230 are written. An
    // image without pixels is a header alone, with no data block.
    const Case cases[] = {
        {512, 512, 529920}, // 2880 + 524288 rounded up to 184 blocks
        {660, 500, 2880 + 230 * 2880},
        {100, 100, 2880 + 7 * 2880},
        {40, 30, 2 * 2880},
        {1440, 1, 2 * 2880}, // data of exactly one block: no padding block
        {0, 0, 2880},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        auto pixels = testImage(c.width, c.height);
        save(dir.file("a.fts"), pixels, c.width, c.height, programCards());
        EXPECT_EQ(readBytes(dir.file("a.fts")).size(), c.length) << c.width << "x" << c.height;
    }
}

TEST(SaveFits, LeavesTheSourcePixelsUnchanged) {
    ScratchDir dir;
    auto pixels = testImage(64, 64);
    const auto copy = pixels;
    save(dir.file("a.fts"), pixels, 64, 64);
    // The inversion and byte swap must not be done in the caller's buffer.
    EXPECT_EQ(pixels, copy);
}

TEST(SaveFits, ReadsOnlyTheLow16BitsOfEachArgument) {
    ScratchDir dir;
    auto pixels = testImage(6, 5);
    std::string extra = card("OBJECT", "= M42");
    // The low halves are height 5, width 6, 16 bits and 80 bytes of extra text. Taken whole, the
    // last argument would be 131152 and run far past the end of the one card.
    SaveFits(dir.file("a.fts").c_str(), pixels.data(), 0x70005, 0x30006, 0x10010, extra.data(),
             0x20000 + 80);
    auto file = readBytes(dir.file("a.fts"));
    ASSERT_EQ(file.size(), 2u * 2880);
    EXPECT_EQ(headerCard(file, 2), card("BITPIX", "=                   16"));
    EXPECT_EQ(headerCard(file, 4), card("NAXIS1", "=                    6"));
    EXPECT_EQ(headerCard(file, 5), card("NAXIS2", "=                    5"));
    EXPECT_EQ(headerCard(file, 10), extra);
    EXPECT_EQ(headerCard(file, 11), card("END"));
}

TEST(SaveFits, AnExtraTextThatEndsInsideACardIsBlankFilledSoEndStartsTheNextCard) {
    ScratchDir dir;
    auto pixels = testImage(2, 2);
    // 80 + 20 = 100 characters, filled up to 160. Without the fill END would begin in column 21 of
    // card 11, where a reader does not look for a keyword.
    std::string extra = card("OBJECT", "= M42") + "COMMENT a short line";
    save(dir.file("a.fts"), pixels, 2, 2, extra);
    auto file = readBytes(dir.file("a.fts"));
    EXPECT_EQ(headerCard(file, 11), card("COMMENT", "a short line"));
    EXPECT_EQ(headerCard(file, 12), card("END"));
}

TEST(SaveFits, AnExtraTextTooLongForOneBlockContinuesIntoASecondBlock) {
    ScratchDir dir;
    auto pixels = testImage(3, 3);
    std::string extra;
    // 9 + 30 = 39 cards with END as the 40th, four more than one block holds.
    for (int i = 0; i < 30; ++i)
        extra += card("COMMENT", " line " + std::to_string(i));
    save(dir.file("a.fts"), pixels, 3, 3, extra);
    auto file = readBytes(dir.file("a.fts"));
    ASSERT_EQ(file.size(), 3u * 2880);
    EXPECT_EQ(headerCard(file, 39), card("COMMENT", " line 29"));
    EXPECT_EQ(headerCard(file, 40), card("END"));
    EXPECT_EQ(file[5760], 0x80); // the first pixel, 0, after two header blocks
}

TEST(SaveFits, EightBitsWritesTheBufferBytesUnchangedWithBzeroZero) {
    ScratchDir dir;
    const std::vector<std::uint16_t> pixels = {0x0201, 0x0403, 0x0605};
    // Width 2, height 3 at one byte a pixel is six bytes, the whole of the three-element buffer.
    save(dir.file("a.fts"), pixels, 2, 3, "", 8);
    auto file = readBytes(dir.file("a.fts"));
    ASSERT_EQ(file.size(), 2u * 2880);
    EXPECT_EQ(headerCard(file, 2), card("BITPIX", "=                    8"));
    EXPECT_EQ(headerCard(file, 6), card("BZERO", "=                  0.0"));
    // Each value's low byte comes first, as it lies in memory, with no swap and no inversion. The
    // seventh byte is already padding.
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 2880, file.begin() + 2887),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 0}));
}

TEST(SaveFits, WritesNothingForBitsPerPixelOtherThan8Or16) {
    // -16 has the low 16 bits 0xFFF0, so it is no way around the check. The empty folder shows
    // that no file is even created.
    for (int bits : {0, 1, 12, 15, 17, 32, -16}) {
        ScratchDir dir;
        auto pixels = testImage(8, 8);
        save(dir.file("a.fts"), pixels, 8, 8, "", bits);
        EXPECT_TRUE(dir.entries().empty()) << bits;
    }
}

TEST(SaveFits, APathInAMissingFolderLeavesNoFileAndReturns) {
    ScratchDir dir;
    auto pixels = testImage(8, 8);
    save(dir.file("missing/a.fts"), pixels, 8, 8);
    // The missing folder must not be created either, since it would be listed here.
    EXPECT_TRUE(dir.entries().empty());
}

TEST(SaveFits, ReplacesAnExistingFileKeepingItsPermissionsAndLeavesNoTemporaryFile) {
    ScratchDir dir;
    std::string path = dir.file("a.fts");
    testing::writeText(path, "an older image");
    // A newly created file gets its mode from the creating call and the umask, so 0640 survives
    // only if the save carries it over.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    auto pixels = testImage(10, 10);
    save(path, pixels, 10, 10);
    EXPECT_EQ(readBytes(path).size(), 2u * 2880);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.fts"});
}

TEST(SaveFits, SavesUnderTheLongestNameTheFileSystemAllows) {
    ScratchDir dir;
    // 255 is the usual limit for a name on Linux file systems, so a temporary name made by adding
    // to this one would be refused.
    std::string name = std::string(251, 'n') + ".fts"; // 255 characters
    auto pixels = testImage(10, 10);
    save(dir.file(name), pixels, 10, 10);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{name});
}

TEST(SaveFits, ThroughASymbolicLinkReplacesTheFileItPointsToAndKeepsTheLink) {
    ScratchDir dir;
    testing::writeText(dir.file("real.fts"), "old");
    ASSERT_EQ(::symlink("real.fts", dir.file("link.fts").c_str()), 0);
    auto pixels = testImage(10, 10);
    save(dir.file("link.fts"), pixels, 10, 10);
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and could not show whether a regular
    // file had taken its place.
    ASSERT_EQ(::lstat(dir.file("link.fts").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readBytes(dir.file("real.fts")).size(), 2u * 2880);
}

// Targets a save must leave alone: a file the user may not write (only a user who is not root
// can see the refusal: root may write any file) and names that are no regular file. Runs in a
// child that gives up root; says on stderr which target was harmed and returns 1, else 0.
int refusedTargetsChild() {
    // Must come before the scratch folders are made, so that they belong to the user who saves.
    // Codes 10 and 11 mean that the setup failed, apart from 1 for a harmed target.
    if (!testing::becomeUnprivileged()) return 10;
    struct Target {
        const char* what;
        std::function<bool(const std::string&)> make;
        std::function<bool(const std::string&)> unchanged;
    };
    auto modeIs = [](const std::string& path, mode_t type, mode_t permissions) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type &&
               (st.st_mode & 07777) == permissions;
    };
    const Target targets[] = {
        {"a read-only file",
         [](const std::string& path) {
             testing::writeText(path, "an older image");
             // The folder stays writable, and a rename over a file needs write permission on the
             // folder only. The save therefore has to respect the file's own mode.
             return ::chmod(path.c_str(), 0444) == 0;
         },
         [&](const std::string& path) {
             const std::vector<std::uint8_t> kept = readBytes(path);
             return modeIs(path, S_IFREG, 0444) &&
                    std::string(kept.begin(), kept.end()) == "an older image";
         }},
        {"a named pipe", [](const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; },
         [&](const std::string& path) { return modeIs(path, S_IFIFO, 0644); }},
        {"a folder", [](const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; },
         [&](const std::string& path) { return modeIs(path, S_IFDIR, 0755); }},
    };
    int result = 0;
    for (const Target& target : targets) {
        ScratchDir dir;
        const std::string path = dir.file("a.fts");
        if (!target.make(path)) return 11;
        auto pixels = testImage(10, 10);
        save(path, pixels, 10, 10);
        if (!target.unchanged(path) || dir.entries() != std::vector<std::string>{"a.fts"}) {
            std::fprintf(stderr, "%s was replaced or left a temporary file\n", target.what);
            // The loop goes on, so one run names every target that was harmed.
            result = 1;
        }
    }
    return result;
}

TEST(SaveFits, LeavesAReadOnlyFileAndNamesThatAreNoRegularFileAsTheyAre) {
    if (!testing::canBecomeUnprivileged())
        GTEST_SKIP() << "root may not switch to the nobody user here";
    // EXPECT_EXIT runs the statement in a child process, so this one keeps its rights. _Exit ends
    // the child without running the exit handlers and static destructors it inherited.
    EXPECT_EXIT(std::_Exit(refusedTargetsChild()), ::testing::ExitedWithCode(0), "");
}

using testing::FileSizeLimit;

TEST(SaveFits, AFailedWriteKeepsThePreviousFileAndRemovesTheTemporaryOne) {
    // The limits stop the write in the header, in the pixels, and right after the last pixel. The
    // third file lacks only its padding (527168 of 529920 bytes), and that too must count as a
    // failure.
    for (rlim_t limit : {rlim_t{1000}, rlim_t{2880 + 5000}, rlim_t{2880 + 2 * 512 * 512}}) {
        ScratchDir dir;
        std::string path = dir.file("a.fts");
        testing::writeText(path, "the previous image");
        auto pixels = testImage(512, 512);
        {
            // The inner block ends the limit before the results are checked.
            FileSizeLimit full(limit);
            save(path, pixels, 512, 512);
        }
        std::vector<std::uint8_t> kept = readBytes(path);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "the previous image") << limit;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.fts"}) << limit;
    }
}

TEST(SaveFits, AFailedWriteOfANewFileLeavesNoFileAtAll) {
    ScratchDir dir;
    auto pixels = testImage(512, 512);
    {
        // The whole file would be 529920 bytes, so the write fails partway through the pixels.
        // With no earlier file to keep, the folder must end up empty.
        FileSizeLimit full(100000);
        save(dir.file("a.fts"), pixels, 512, 512);
    }
    EXPECT_TRUE(dir.entries().empty());
}

} // namespace
} // namespace ombrel
