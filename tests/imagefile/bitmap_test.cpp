// The display bitmaps: the header template, FullBmpGen's layout, and its message boxes.
#include "imagefile/bitmap_writer.hpp"
#include "imagefile/bmp_header_template.hpp"
#include "ombrel/imagefile.h"
#include "tests/imagefile/image_files.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace ombrel {
namespace {

using imagefile::BmpHeaderTemplate;
using imagefile::makeBmpHeaderTemplate;
using testing::readBytes;
using testing::ScratchDir;

// Reads four bytes, lowest first, as bitmap headers store them; at + 3 must lie inside b, nothing
// checks it. The top byte is cast before the shift because a byte of 128 or more, promoted to int,
// would be shifted into the sign bit.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Collects the message boxes shown while it is installed.
class MessageBoxes {
  public:
    // The hook gets this as its context pointer, so the object has to stay where it is while
    // installed.
    MessageBoxes() { SetMessageBoxHook(&MessageBoxes::record, this); }
    // Clears the hook instead of putting an earlier one back, so two of these do not nest.
    // writeBitmap() has its own, which is why tests that check messages call FullBmpGen directly.
    ~MessageBoxes() { SetMessageBoxHook(nullptr, nullptr); }
    std::vector<std::pair<std::string, std::string>> shown;

  private:
    static void record(void* self, const char* title, const char* body) {
        // Copies both texts into strings, so the pointers need to be valid only during the call.
        static_cast<MessageBoxes*>(self)->shown.emplace_back(title, body);
    }
};

TEST(BmpHeaderTemplate, HoldsA512By512GrayBitmapHeaderFromEntry1) {
    BmpHeaderTemplate t;
    // A filler that shows which entries the builder leaves alone; entry 0 must still hold it
    // afterwards.
    t.fill(0xEE);
    imagefile::buildBmpHeaderTemplate(t);
    EXPECT_EQ(t[0], 0xEE); // entry 0 is not part of the header
    std::vector<std::uint8_t> h(t.begin() + 1, t.end());
    ASSERT_EQ(h.size(), 1078u);
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[1], 'M');
    // 1078 header bytes plus 512 * 512 = 262144 pixels. The 1078 are 14 for the file header, 40
    // for the info header and 256 * 4 for the palette.
    EXPECT_EQ(le32(h, 2), 263222u);
    EXPECT_EQ(le32(h, 6), 0u);
    EXPECT_EQ(le32(h, 10), 1078u);
    EXPECT_EQ(le32(h, 14), 40u);
    EXPECT_EQ(le32(h, 18), 512u);
    EXPECT_EQ(le32(h, 22), 512u);
    EXPECT_EQ(le16(h, 26), 1);
    EXPECT_EQ(le16(h, 28), 8);
    // Offset 34, the size of the pixel data, is 0 in the template; FullBmpGen fills it in for each
    // picture.
    for (std::size_t at : {30, 34, 38, 42, 46, 50})
        EXPECT_EQ(le32(h, at), 0u) << at;
    // Each palette entry is blue, green, red and a zero byte; equal colours make level k the gray
    // k.
    for (std::size_t k = 0; k < 256; ++k) {
        EXPECT_EQ(h[54 + 4 * k], k);
        EXPECT_EQ(h[55 + 4 * k], k);
        EXPECT_EQ(h[56 + 4 * k], k);
        EXPECT_EQ(h[57 + 4 * k], 0);
    }
}

struct Picture {
    std::vector<std::uint8_t> file;
};

// Writes one picture, expects that no message box appeared, and returns the file's bytes. The
// pixel vector has to hold width * height values, row by row.
Picture writeBitmap(const ScratchDir& dir, const std::vector<std::uint16_t>& pixels, int width,
                    int height, const BmpHeaderTemplate& t = makeBmpHeaderTemplate()) {
    MessageBoxes boxes;
    FullBmpGen(dir.file("S8buffer.bmp").c_str(), pixels.data(), width * height, width, height,
               t.data());
    EXPECT_TRUE(boxes.shown.empty());
    return {readBytes(dir.file("S8buffer.bmp"))};
}

TEST(FullBmpGen, PadsRowsToAMultipleOf4WithLevel48AndPatchesTheSizes) {
    struct Case {
        int width, height, padded;
    };
    // Widths already divisible by 4 stay as they are, 101 grows to 104 and 1 to 4. The 0 by 0
    // picture leaves just the 1078 header bytes.
    const Case cases[] = {{512, 512, 512}, {660, 500, 660}, {510, 290, 512},
                          {101, 100, 104}, {1, 1, 4},       {0, 0, 0}};
    for (const auto& c : cases) {
        ScratchDir dir;
        // All pixels are 0xFFFF, so a picture byte is 0xFF and cannot be mistaken for the padding
        // level 48.
        std::vector<std::uint16_t> pixels(static_cast<std::size_t>(c.width) * c.height, 0xFFFF);
        auto file = writeBitmap(dir, pixels, c.width, c.height).file;
        std::uint32_t dataSize = static_cast<std::uint32_t>(c.padded * c.height);
        ASSERT_EQ(file.size(), 1078u + dataSize) << c.width;
        EXPECT_EQ(le32(file, 2), 1078u + dataSize);
        // The header gives the padded width, so the padding columns count as part of the picture.
        EXPECT_EQ(le32(file, 18), static_cast<std::uint32_t>(c.padded));
        EXPECT_EQ(le32(file, 22), static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(le32(file, 34), dataSize);
        for (int r = 0; r < c.height; ++r) {
            const std::uint8_t* row = file.data() + 1078 + r * c.padded;
            for (int col = 0; col < c.padded; ++col)
                ASSERT_EQ(row[col], col < c.width ? 0xFF : 48) << c.width << " " << r << " " << col;
        }
    }
}

TEST(FullBmpGen, WritesTheHighByteWithTheSourcesFirstRowAtTheTopOfThePicture) {
    ScratchDir dir;
    // Three rows of five: row r, column c holds (r * 16 + c) in the high byte.
    std::vector<std::uint16_t> pixels;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            pixels.push_back(static_cast<std::uint16_t>((r * 16 + c) << 8 | 0xAB));
    // Pixel 0 would otherwise have a high byte of 0; 0x12 marks the source's very first pixel in
    // the expected rows.
    pixels[0] = 0x12AB;
    auto file = writeBitmap(dir, pixels, 5, 3).file;
    ASSERT_EQ(file.size(), 1078u + 8 * 3);
    const std::vector<std::uint8_t> rows(file.begin() + 1078, file.end());
    const std::vector<std::uint8_t> expected = {
        0x20, 0x21, 0x22, 0x23, 0x24, 48, 48, 48, // the source's last row, bottom of the picture
        0x10, 0x11, 0x12, 0x13, 0x14, 48, 48, 48,
        0x12, 0x01, 0x02, 0x03, 0x04, 48, 48, 48, // the source's first row, 0x12AB as 0x12
    };
    EXPECT_EQ(rows, expected);
}

TEST(FullBmpGen, CopiesTheTemplateFromEntry1AndPatchesOnlyTheSizeFields) {
    ScratchDir dir;
    // The edits below are made at 1 + offset because the header starts at entry 1; expected,
    // copied from that entry, uses the plain offsets.
    BmpHeaderTemplate t = makeBmpHeaderTemplate();
    t[0] = 0x55;          // unused entry
    t[1 + 38] = 0x13;     // horizontal resolution, not a size field
    t[1 + 54 + 4] = 0x99; // palette entry 1, blue
    t[1 + 2] = 0x77;      // file size: overwritten
    std::vector<std::uint16_t> pixels(8 * 2, 0);
    auto file = writeBitmap(dir, pixels, 8, 2, t).file;
    std::vector<std::uint8_t> expected(t.begin() + 1, t.end());
    // The new file size is 1078 + 8 * 2 = 1094, or 0x0446, stored as 0x46 and then 0x04.
    expected[2] = (1078 + 16) & 0xFF;
    expected[3] = (1078 + 16) >> 8;
    expected[4] = 0;
    expected[5] = 0;
    expected[18] = 8;
    expected[19] = 0;
    expected[22] = 2;
    expected[23] = 0;
    expected[34] = 16;
    // Compares the whole header, so the changed resolution and palette bytes must come through as
    // well as the patched sizes.
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 1078), expected);
}

TEST(FullBmpGen, ReplacesALargerEarlierBitmapCompletely) {
    ScratchDir dir;
    std::vector<std::uint16_t> large(512 * 512, 0xFFFF);
    writeBitmap(dir, large, 512, 512);
    std::vector<std::uint16_t> small(101 * 3, 0x1200);
    auto file = writeBitmap(dir, small, 101, 3).file;
    ASSERT_EQ(file.size(), 1078u + 104 * 3);
    EXPECT_EQ(le32(file, 2), 1078u + 104 * 3);
    // Only the 303 picture bytes are 0x12; the three padding bytes of each row are 48, and the
    // size check above rules out a tail of the larger file.
    EXPECT_EQ(std::count(file.begin() + 1078, file.end(), 0x12), 101 * 3);
}

TEST(FullBmpGen, ReadsOnlyTheLow16BitsOfWidthAndHeight) {
    ScratchDir dir;
    std::vector<std::uint16_t> pixels(4 * 3, 0x4000);
    MessageBoxes boxes;
    // 0x10004 is read as 4 and 0x20003 as 3. The pixel count passed is 0 and the 12 pixels are
    // written all the same, so the data size comes from width and height.
    FullBmpGen(dir.file("a.bmp").c_str(), pixels.data(), 0, 0x10004, 0x20003,
               makeBmpHeaderTemplate().data());
    auto file = readBytes(dir.file("a.bmp"));
    EXPECT_EQ(file.size(), 1078u + 12);
    EXPECT_EQ(le32(file, 18), 4u);
    EXPECT_EQ(le32(file, 22), 3u);
}

TEST(FullBmpGen, AFileThatCannotBeCreatedShowsThreeMessagesInTurn) {
    ScratchDir dir;
    std::vector<std::uint16_t> pixels(16, 0);
    MessageBoxes boxes;
    FullBmpGen(dir.file("missing/S8buffer.bmp").c_str(), pixels.data(), 16, 4, 4,
               makeBmpHeaderTemplate().data());
    // A failed open does not end the call: closing and the byte count are still reported, in this
    // order, with 0 bytes written.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"File Open Failed", ""},
        {"Error Closing Bitmap for Display.", ""},
        {"BMP Write Error. Only Wrote", "0."},
    };
    EXPECT_EQ(boxes.shown, expected);
    // Neither the file nor the missing folder was created.
    EXPECT_TRUE(dir.entries().empty());
}

using testing::FileSizeLimit;

TEST(FullBmpGen, AWriteThatFailsIsReportedAndTheNextStepsStillRun) {
    struct Case {
        rlim_t limit;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    // The whole file would take 1078 + 100 * 100 = 11078 bytes. A limit of 2000 is reached within
    // the pixels, after a complete header; 500 is reached within the header, so both writes fail.
    // The last message gives the bytes that did get in.
    const Case cases[] = {
        {2000, {{"Dib Data Write Failed", ""}, {"BMP Write Error. Only Wrote", "2000."}}},
        {500,
         {{"Dib Header Write Failed", ""},
          {"Dib Data Write Failed", ""},
          {"BMP Write Error. Only Wrote", "500."}}},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        std::vector<std::uint16_t> pixels(100 * 100, 0x8000);
        MessageBoxes boxes;
        {
            // Kept in its own block so the limit is gone before the check prints anything.
            FileSizeLimit full(c.limit);
            FullBmpGen(dir.file("a.bmp").c_str(), pixels.data(), 0, 100, 100,
                       makeBmpHeaderTemplate().data());
        }
        EXPECT_EQ(boxes.shown, c.expected) << c.limit;
    }
}

TEST(FullBmpGen, WithoutAnInstalledHookMessagesGoToStandardError) {
    ScratchDir dir;
    std::vector<std::uint16_t> pixels(4, 0);
    SetMessageBoxHook(nullptr, nullptr);
    ::testing::internal::CaptureStderr();
    FullBmpGen(dir.file("missing/a.bmp").c_str(), pixels.data(), 4, 2, 2,
               makeBmpHeaderTemplate().data());
    // Each message is one line. Title and body are joined by a space, and an empty body adds none.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "File Open Failed\nError Closing Bitmap for Display.\n"
              "BMP Write Error. Only Wrote 0.\n");
}

TEST(FullBmpGen, FormatsTheByteCountWithATrailingPoint) {
    // Nine digits are the most shown: 123456789 fits in full, while 4294902838 has ten and is
    // rounded to nine with an exponent.
    const std::pair<std::uint64_t, const char*> cases[] = {{0, "0."},
                                                           {1078, "1078."},
                                                           {263222, "263222."},
                                                           {123456789, "123456789."},
                                                           {4294902838u, "4.29490284E+09"}};
    for (auto [count, text] : cases)
        EXPECT_EQ(imagefile::formatByteCount(count), text);
}

} // namespace
} // namespace ombrel
