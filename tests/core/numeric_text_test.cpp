// A numeric box's text: kept exactly as typed, its number read by the rules of the stored values.
#include "app/core/NumericText.hpp"

#include "app/core/settings/SettingsStore.hpp"

#include <gtest/gtest.h>

namespace ombrel::core {
namespace {

TEST(NumericTextTest, KeepsTheTextAndReadsItsLeadingNumber) {
    struct Case {
        const char* text;
        double number;
        int16_t int16;
        int32_t int32;
        bool blank;
    } cases[] = {
        {"", 0, 0, 0, true},
        {" ", 0, 0, 0, true},
        {"  12", 12, 12, 12, false},
        {"007", 7, 7, 7, false},
        {"12.5", 12.5, 12, 12, false}, // half to even
        {"13.5", 13.5, 14, 14, false},
        {"-3", -3, -3, -3, false},
        {"99999", 99999, 32767, 99999, false},
        {"-99999", -99999, -32768, -99999, false},
        {"3000000000", 3e9, 32767, 2147483647, false},
        {"1e5", 1, 1, 1, false}, // no exponent
        {"abc", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Set over a number already read, so that nothing of the earlier text is left.
        NumericText box = QStringLiteral("41");
        box = QString::fromLatin1(c.text);
        EXPECT_EQ(box.text(), QString::fromLatin1(c.text));
        EXPECT_DOUBLE_EQ(box.number(), c.number);
        EXPECT_EQ(box.int16(), c.int16);
        EXPECT_EQ(box.int32(), c.int32);
        EXPECT_EQ(box.isBlank(), c.blank);
        EXPECT_EQ(box.isEmpty(), c.text[0] == '\0');
        // The same rules as the values read from the Settings store.
        EXPECT_DOUBLE_EQ(box.number(), leadingNumber(box.text()));
        EXPECT_EQ(box.int16(), leadingInt16(box.text()));
        EXPECT_EQ(box.int32(), leadingInt32(box.text()));
    }
}

TEST(NumericTextTest, ASetNumberIsWrittenAsTheProgramWritesOne) {
    NumericText box = QStringLiteral("007");
    box.setNumber(int16_t{-3});
    EXPECT_EQ(box.text(), "-3");
    EXPECT_EQ(box.int16(), -3);
    box.setNumber(int32_t{2147483647});
    EXPECT_EQ(box.text(), "2147483647");
    EXPECT_EQ(box.int32(), 2147483647);
    box.setNumber(int64_t{5000000000});
    EXPECT_EQ(box.text(), "5000000000");
    EXPECT_DOUBLE_EQ(box.number(), 5e9);
}

} // namespace
} // namespace ombrel::core
