// Contrast on a frame in the program's buffers, through the real image library: the limits the
// histogram gives, the stretch in its three ways, the Min and Max checks, Auto, ZF and X, the
// histogram window's levels, the negative and Undo, and the boxes counted with the mouse.
#include "app/core/Core.hpp"
#include "tests/core/sxl8_core.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace ombrel::core {
namespace {

// Checks how a frame's brightness limits are found, shown and applied, and how the number boxes
// take keys and mouse presses. A test puts pixels into the full or the focus buffer, sets the
// stretch or histogram state, calls the core, and reads the pixels, box texts and messages that
// result. `run.focusDisplay` decides which buffer the contrast calls work on, so it is set before
// them. Limits count in bands of 256 pixel values: a pixel of 3,072 lies in band 12. Messages pile
// up across calls, so some tests clear them between steps.
class ContrastTest : public test::Sxl8Core {
  protected:
    void SetUp() override { Sxl8Core::SetUp(); }

    // The full frame on show, filled with one value.
    void showFullFrame(uint16_t value) {
        s().run.focusDisplay = false;
        std::fill(s().frames.fullBuffer.pixels.begin(), s().frames.fullBuffer.pixels.end(), value);
    }
    // The full frame's pixel at row r, column c of the program's view (stored column after
    // column: offset r + yMax * c).
    uint16_t& full(int r, int c) {
        // With a height of H, full(100, 5) is element 100 + 5 × H: the next row is the
        // neighbouring element, the next column is H elements on. Neither index is checked, so
        // both must lie inside the frame.
        return s()
            .frames.fullBuffer.pixels[static_cast<size_t>(r + s().frames.fullFrameHeight * c)];
    }
};

// --- the limits the histogram gives ---

TEST_F(ContrastTest, SamplesOnlyInBandsZeroAnd255LeaveTheLimitsCrossed) {
    showFullFrame(0);
    // Every second column meets the sampled ones (0, 5, 10 and so on) at 0, 10, 20, so row 100
    // puts samples in band 255 while the rest stay in band 0.
    for (int c = 0; c < s().frames.fullFrameWidth; c += 2)
        full(100, c) = 0xFFFF;
    s().stretch.autoStretch = true;
    core->contrast.stretchAndShow();
    // The low limit stays above the high one: samples in the two end bands count for neither
    // limit, and there is nothing between to set them.
    EXPECT_EQ(s().histogram.histLow, 255);
    EXPECT_EQ(s().histogram.histHigh, 0);
    EXPECT_EQ(s().stretch.stretchMin.text(), "255");
    EXPECT_EQ(s().stretch.stretchMax.text(), "0");

    // In 16 bits a limit is shown as its band times 256, so band 255 reads 255 × 256 = 65280 and
    // not 65535.
    s().stretch.limitsAs16Bit = true;
    core->contrast.stretchAndShow();
    EXPECT_EQ(s().stretch.stretchMin.text(), "65280");
    EXPECT_EQ(s().stretch.stretchMax.text(), "0");
}

TEST_F(ContrastTest, TheHistogramSamplesEveryFifthRunAndLeavesTheEndsOfFullFrameRunsOut) {
    showFullFrame(12 * 256);
    full(100, 5) = 200 * 256; // sampled: run 5
    full(100, 7) = 250 * 256; // run 7 is not sampled
    full(5, 10) = 251 * 256;  // ten pixels left out at each end of a run
    full(s().frames.fullFrameHeight - 5, 10) = 252 * 256;
    s().stretch.autoStretch = true;
    s().stretch.limitsAs16Bit = true;
    core->contrast.stretchAndShow();
    EXPECT_EQ(s().histogram.histLow, 12);
    EXPECT_EQ(s().histogram.histHigh, 200);
    EXPECT_EQ(s().stretch.stretchMin.text(), "3072");
    EXPECT_EQ(s().stretch.stretchMax.text(), "51200");
    // Rounded up, because run 0 is sampled too: a width of 512 gives (512 + 4) / 5 = 103 runs,
    // from 0 to 510.
    const int sampledRuns = (s().frames.fullFrameWidth + 4) / 5;
    // Twenty pixels drop out of each sampled run, and one sample went to band 200. The marks in
    // run 10 lie in the dropped ends and cost band 12 nothing further.
    EXPECT_EQ(s().histogram.histCounts[12], sampledRuns * (s().frames.fullFrameHeight - 20) - 1);
    EXPECT_EQ(s().histogram.histCounts[200], 1);
}

TEST_F(ContrastTest, TheFocusFrameIsSampledWhole) {
    s().run.focusDisplay = true;
    // With band 40 everywhere else, limits of 30 and 90 can come from the two end pixels alone;
    // were ten pixels left out at each end, both would read 40.
    std::fill(s().frames.focusBuffer.pixels.begin(), s().frames.focusBuffer.pixels.end(), 40 * 256);
    s().frames.focusBuffer.pixels[0] = 30 * 256;  // run 0, first pixel
    s().frames.focusBuffer.pixels[99] = 90 * 256; // run 0, last pixel
    s().stretch.autoStretch = true;
    core->contrast.stretchAndShow();
    EXPECT_EQ(s().stretch.stretchMin.text(), "30");
    EXPECT_EQ(s().stretch.stretchMax.text(), "90");
}

// --- the stretch ---

TEST_F(ContrastTest, WithoutApplyEachFrameShowsItsLimitsAndAutoStretchNowAppliesThem) {
    showFullFrame(0);
    // Rows 10 to 199 cover the bands 20 to 69, since r % 50 runs from 0 to 49. The rows left at 0
    // fall in band 0, which sets no limit.
    for (int c = 0; c < s().frames.fullFrameWidth; ++c)
        for (int r = 10; r < 200; ++r)
            full(r, c) = static_cast<uint16_t>((20 + r % 50) * 256);
    s().stretch.applyStretch = false;
    s().stretch.autoStretch = false;
    const std::vector<uint16_t> raw = s().frames.fullBuffer.pixels;
    core->contrast.stretchAndShow();
    EXPECT_EQ(s().stretch.stretchMin.text(), "20");
    EXPECT_EQ(s().stretch.stretchMax.text(), "69");
    EXPECT_EQ(s().frames.fullBuffer.pixels, raw) << "nothing is stretched";

    core->contrast.autoStretchNow();
    EXPECT_FALSE(s().stretch.applyStretch) << "Apply is put back";
    // Rows hold bands 20 + r % 50: band 20 at row 50, band 69 at row 49, band 45 at row 75.
    EXPECT_EQ(full(50, 3), 0) << "the black point goes black";
    // The pixel equals the white point, 69 × 256 = 17664, and is set to white outright: on the
    // ramp it would reach just 49 × 256 × 5 = 62720.
    EXPECT_EQ(full(49, 3), 65535) << "the white point goes white";
    // On the ramp: (45 - 20) x 256 times the step 65536 / (69 - 20) / 256 = 5.
    EXPECT_EQ(full(75, 3), 25 * 256 * 5);
}

TEST_F(ContrastTest, AutoStretchNowTwiceStretchesTheStretchedPixelsAgain) {
    showFullFrame(15 * 256);
    // With Auto off the limits come from the two boxes and not from the histogram, which would
    // find band 15 at both ends.
    s().stretch.autoStretch = false;
    s().stretch.stretchMin = "10";
    s().stretch.stretchMax = "20";
    core->contrast.autoStretchNow();
    // By the ramp's integer arithmetic the step is 65536 / 10 / 256 = 25, so 3840 becomes (3840 -
    // 2560) × 25 = 32000.
    const uint16_t once = full(100, 100);
    EXPECT_GT(once, 10 * 256);
    EXPECT_LT(once, 65535);
    core->contrast.autoStretchNow();
    EXPECT_EQ(full(100, 100), 65535) << "the stretched value lies above the white point";
}

TEST_F(ContrastTest, LevelsAbove255ReachTheLibraryAsTheTopOfItsRange) {
    // A white point wrapped to 11,264 would lie below this 51,200 and turn it to 65535, where the
    // right result is 48640.
    showFullFrame(200 * 256);
    s().histogram.blackLevel = 10;
    s().histogram.whiteLevel = 300; // 76,800: more than 16 bits carry
    core->contrast.histogramOk();
    EXPECT_EQ(s().stretch.stretchMin.text(), "10");
    EXPECT_EQ(s().stretch.stretchMax.text(), "300");
    EXPECT_FALSE(s().histogram.useLevels);
    // 51,200 on a ramp from 2,560 to 65,535 (step 1), not above a white point of 76,800 cut
    // to 16 bits (11,264).
    EXPECT_EQ(full(100, 100), 51200 - 2560);
}

TEST_F(ContrastTest, InvertTwiceGivesTheFrameBack) {
    for (bool focus : {false, true}) {
        SCOPED_TRACE(focus ? "focus frame" : "full frame");
        s().run.focusDisplay = focus;
        FrameBuffer& frame = focus ? s().frames.focusBuffer : s().frames.fullBuffer;
        // 7919 is odd, so 65,536 pixels in a row get 65,536 different values once cut to 16 bits,
        // and a pixel swapped with a neighbour shows.
        for (size_t i = 0; i < frame.pixels.size(); ++i)
            frame.pixels[i] = static_cast<uint16_t>(i * 7919);
        // The focus frame must count as shown at its present size, since stretching refuses one
        // whose size has changed.
        s().frames.shownFocusX = s().focusFrame.focusWidth;
        s().frames.shownFocusY = s().focusFrame.focusHeight;
        const std::vector<uint16_t> raw = frame.pixels;
        core->contrast.invertImage();
        EXPECT_EQ(frame.pixels[1], 65535 - raw[1]);
        EXPECT_EQ(frame.pixels.back(), 65535 - raw.back());
        core->contrast.invertImage();
        EXPECT_EQ(frame.pixels, raw);
    }
}

TEST_F(ContrastTest, UndoBringsBackTheFrameAsReadButNotOnTheFocusFrame) {
    showFullFrame(0);
    for (size_t i = 0; i < s().frames.fullBuffer.pixels.size(); ++i)
        s().frames.fullBuffer.pixels[i] = static_cast<uint16_t>(i);
    const std::vector<uint16_t> raw = s().frames.fullBuffer.pixels;
    // The copy has to be taken before the first change: undo brings back what the buffer held at
    // this call.
    core->capture.keepUndoCopy();
    s().stretch.stretchMin = "10";
    s().stretch.stretchMax = "20";
    core->contrast.autoStretchNow();
    core->contrast.invertImage();
    ASSERT_NE(s().frames.fullBuffer.pixels, raw);

    s().run.focusDisplay = true;
    core->contrast.undoToFrameAsRead();
    EXPECT_TRUE(said(1, "Undo not available on focus frame"));
    EXPECT_NE(s().frames.fullBuffer.pixels, raw);

    s().run.focusDisplay = false;
    core->contrast.undoToFrameAsRead();
    EXPECT_EQ(s().frames.fullBuffer.pixels, raw);
}

TEST_F(ContrastTest, AFocusFrameResizedSinceItWasShownIsNotStretched) {
    s().run.focusDisplay = true;
    s().frames.shownFocusX = 100;
    s().frames.shownFocusY = 100;
    s().focusFrame.focusWidth = 105;
    s().focusFrame.focusHeight = 105;
    // The buffer has to follow the new size of 105 × 105 before it is filled. The size shown stays
    // at 100 × 100, and that difference is what gets refused.
    core->focusFrame.resizeBuffers();
    std::fill(s().frames.focusBuffer.pixels.begin(), s().frames.focusBuffer.pixels.end(), 1234);
    core->contrast.autoStretchNow();
    EXPECT_TRUE(said(1, "Focus Frame Size has changed. Cannot stretch."));
    EXPECT_EQ(s().frames.focusBuffer.pixels[0], 1234);
    messages.clear();
    EXPECT_FALSE(core->contrast.openLinearStretch());
    EXPECT_TRUE(said(1, "Focus Frame Size has changed. Cannot stretch."));
    EXPECT_FALSE(s().histogram.shown);
}

// --- the Min and Max boxes ---

struct KeyCase {
    const char* name;
    const char* minBefore;
    const char* maxBefore;
    bool inMax;          // the key went into Max (else Min)
    const char* typed;   // the box after the key
    const char* message; // nullptr: accepted
    // The texts after the key-up. A refusal brings back the text from before the key, or "0" if
    // the box was empty, as when 3 is typed under a Min of 10.
    const char* minAfter;
    const char* maxAfter;
};

TEST_F(ContrastTest, MinAndMaxRefuseWhatCannotBeAStretch) {
    const KeyCase cases[] = {
        {"max at 255", "0", "100", true, "255", nullptr, "0", "255"},
        {"max 256", "0", "25", true, "256", "Maximum stretch is 255", "0", "25"},
        {"max under min", "10", "", true, "3", "Max cannot be less than the min", "10", "0"},
        {"min over max", "5", "20", false, "50", "Min cannot be greater than the max", "5", "20"},
        {"min equal to max", "5", "20", false, "20", nullptr, "20", "20"},
        {"max emptied", "5", "20", true, "", nullptr, "5", ""},
    };
    for (const KeyCase& k : cases) {
        SCOPED_TRACE(k.name);
        messages.clear();
        s().stretch.stretchMin = k.minBefore;
        s().stretch.stretchMax = k.maxBefore;
        if (k.inMax) {
            // Key down comes before the text changes, since the text to go back to can be noted at
            // that moment only; key up then judges the new text.
            core->contrast.stretchMaxKeyDown();
            s().stretch.stretchMax = k.typed;
            core->contrast.stretchMaxKeyUp();
        } else {
            core->contrast.stretchMinKeyDown();
            s().stretch.stretchMin = k.typed;
            core->contrast.stretchMinKeyUp();
        }
        if (k.message != nullptr)
            EXPECT_TRUE(said(1, k.message));
        else
            EXPECT_TRUE(messages.empty());
        EXPECT_EQ(s().stretch.stretchMin.text(), k.minAfter);
        EXPECT_EQ(s().stretch.stretchMax.text(), k.maxAfter);
    }
}

TEST_F(ContrastTest, OnlyDigitsAndBackspaceMayBeTyped) {
    // The list needs one element type, hence the int{} around the characters beside the plain 8,
    // which is backspace.
    for (int key : {int{'0'}, int{'9'}, 8})
        EXPECT_TRUE(core->numberBoxes.digitKeyAccepted(key)) << key;
    EXPECT_TRUE(messages.empty());
    for (int key : {'a', '-', '.', ' '}) {
        messages.clear();
        EXPECT_FALSE(core->numberBoxes.digitKeyAccepted(key)) << key;
        EXPECT_TRUE(said(1, "Only numbers are allowed for quantities")) << key;
    }
}

// --- Auto, ZF and X ---

TEST_F(ContrastTest, ZFRunsWithAutoAndClearingAutoBringsTheRememberedLimitsBack) {
    s().stretch.stretchMin = "12";
    s().stretch.stretchMax = "200";
    // Switching ZF on remembers 12 and 200 first, because the automatic limits will overwrite both
    // boxes.
    core->contrast.setLimitsAs16Bit(true);
    EXPECT_TRUE(s().stretch.autoStretch) << "ZF switches Auto on";
    EXPECT_EQ(s().contrast.savedMinStretch, 12);
    EXPECT_EQ(s().contrast.savedMaxStretch, 200);
    EXPECT_EQ(core->messageText(),
              "Pixel values are displayed as 12-bit values in the range 0-4095");
    EXPECT_TRUE(said(0, "Automatic stretch will be applied to display. Check Processed to save "
                        "the image stretch applied"));

    // These are 12 × 256 and 200 × 256. As 8-bit limits they would make no sense, so clearing Auto
    // has to go back to the remembered pair.
    s().stretch.stretchMin = "3072"; // a stretch showed the limits in 16 bits
    s().stretch.stretchMax = "51200";
    core->contrast.setAutoStretch(false);
    EXPECT_FALSE(s().stretch.limitsAs16Bit);
    EXPECT_EQ(s().stretch.stretchMin.text(), "12");
    EXPECT_EQ(s().stretch.stretchMax.text(), "200");
    EXPECT_EQ(core->messageText(), "Pixel values are displayed as 8-bit values in the range 0-255");

    core->camera.selectModel(CameraModel::Hx516);
    core->contrast.setLimitsAs16Bit(true);
    EXPECT_EQ(core->messageText(),
              "Pixel values are displayed as 16-bit values in the range 0-65535");
}

TEST_F(ContrastTest, AutoWithoutApplySaysTheLimitsAreOnlyShown) {
    s().stretch.applyStretch = false;
    core->contrast.setAutoStretch(true);
    EXPECT_EQ(core->messageText(), "Min and Max Pixel values displayed");
}

TEST_F(ContrastTest, XSetsExtremeLimitsUnlessZFPutsTheRememberedOnesBack) {
    core->contrast.setExtremeLimits();
    EXPECT_EQ(s().stretch.stretchMin.text(), "0");
    EXPECT_EQ(s().stretch.stretchMax.text(), "20");

    // Binned 2x2, the upper limit is four times as high, 4 × 20 = 80, as four pixels are read as
    // one.
    core->camera.setBin2x2(true);
    core->contrast.setExtremeLimits();
    EXPECT_EQ(s().stretch.stretchMax.text(), "80");

    // Switching ZF on makes 7 and 90 the remembered pair; X then clears ZF and Auto and shows them
    // in place of 0 and 80.
    s().stretch.stretchMin = "7";
    s().stretch.stretchMax = "90";
    core->contrast.setLimitsAs16Bit(true);
    core->contrast.setExtremeLimits();
    EXPECT_FALSE(s().stretch.autoStretch);
    EXPECT_FALSE(s().stretch.limitsAs16Bit);
    EXPECT_EQ(s().stretch.stretchMin.text(), "7");
    EXPECT_EQ(s().stretch.stretchMax.text(), "90");
}

// --- the histogram window's levels ---

TEST_F(ContrastTest, LevelBoxesTakeTheirLeadingNumberWithin0To300) {
    const std::pair<const char*, int> cases[] = {
        {"400", 300}, {"abc", 0}, {"42.9", 42}, {" 17x", 17}, {"-5", 0}};
    for (const auto& [text, level] : cases) {
        core->contrast.blackLevelEdited(text);
        EXPECT_EQ(s().histogram.blackLevel, level) << text;
        EXPECT_EQ(s().histogram.blackLevelText, QString::number(level)) << text;
        EXPECT_EQ(s().histogram.blackMarker, level + 10) << text;
    }
    core->contrast.setWhiteLevel(128);
    EXPECT_EQ(s().histogram.whiteLevelText, "128");
    EXPECT_EQ(s().histogram.whiteMarker, 138);
}

TEST_F(ContrastTest, OpeningTheHistogramCountsAndOkStopsFocusMode) {
    showFullFrame(100 * 256);
    EXPECT_TRUE(core->contrast.openLinearStretch());
    EXPECT_TRUE(s().histogram.shown);
    EXPECT_GT(s().histogram.histCounts[100], 0);
    EXPECT_EQ(s().histogram.blackLevelText, " 0");
    EXPECT_EQ(s().histogram.whiteLevelText, " 255");
    core->capture.toggleFocusMode();
    ASSERT_TRUE(core->capture.isFocusing());
    core->contrast.histogramOk();
    EXPECT_FALSE(core->capture.isFocusing());
    EXPECT_FALSE(s().histogram.shown) << "a stretch hides the window";
}

TEST_F(ContrastTest, AnOpenHistogramStaysOpenAndCountsEveryFrameRead) {
    showFullFrame(100 * 256);
    ASSERT_TRUE(core->contrast.openLinearStretch());
    showFullFrame(150 * 256); // the next frame read
    // The argument of true keeps the window open, as for a frame just read. The counts start
    // afresh, so band 100 falls back to 0.
    core->contrast.stretchAndShow(true);
    EXPECT_TRUE(s().histogram.shown);
    EXPECT_EQ(s().histogram.histCounts[100], 0);
    EXPECT_GT(s().histogram.histCounts[150], 0);
    core->contrast.autoStretchNow();
    EXPECT_FALSE(s().histogram.shown) << "the operator's stretch hides it";
}

// --- the boxes counted with the mouse ---

TEST_F(ContrastTest, APressSelectsABoxAndTheNextCountsItUpOrDownToItsStop) {
    s().setupRun.countIncrement = "5";
    struct Case {
        MouseBox box;
        NumericText* text;
        const char* before;
        // 1 counts up and 2 counts down; the row with 4 leaves its 3 unchanged.
        int button;
        const char* after;
    };
    // With an increment of 5, a box that must exceed it stops above zero (6 becomes 1, 5 stays),
    // while one that may equal it can reach 0.
    const Case cases[] = {
        {MouseBox::FocusMoveStep, &s().focusFrame.focusMoveStep, "5", 1, "10"},
        {MouseBox::FocusSizeStep, &s().focusFrame.focusSizeStep, "5", 2,
         "5"}, // must exceed the increment
        {MouseBox::FocusSizeStep, &s().focusFrame.focusSizeStep, "6", 2, "1"},
        {MouseBox::StretchMin, &s().stretch.stretchMin, "3", 4, "3"},
        {MouseBox::StretchMax, &s().stretch.stretchMax, "253", 1, "258"}, // no refusal past 255
        {MouseBox::Quantity1, &s().setupRun.quantities[0], "5", 2, "5"},  // must exceed
        {MouseBox::Quantity2, &s().setupRun.quantities[1], "5", 2, "0"},  // may equal
        {MouseBox::Quantity6, &s().setupRun.quantities[5], "5", 2, "0"},
        {MouseBox::StartNumber, &s().setupRun.startNumber, "5", 2, "0"},
        {MouseBox::WaitSeconds, &s().setupRun.waitSeconds, "15", 2, "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.box));
        *c.text = c.before;
        core->numberBoxes.mousePress(c.box, c.button);
        EXPECT_EQ(c.text->text(), c.before) << "the first press only selects";
        EXPECT_EQ(s().iface.mouseBox, c.box);
        core->numberBoxes.mousePress(c.box, c.button);
        EXPECT_EQ(c.text->text(), c.after);
        // The selection must be cleared after counting: two rows in turn use the focus size step,
        // and a box still selected would make the second row's first press count.
        EXPECT_EQ(s().iface.mouseBox, MouseBox::None);
    }
    // A press on another box selects that one instead.
    s().focusFrame.focusMoveStep = "5";
    core->numberBoxes.mousePress(MouseBox::FocusMoveStep, 1);
    core->numberBoxes.mousePress(MouseBox::FocusSizeStep, 1);
    // The second press moved the selection away, so this third one selects again and leaves the 5
    // uncounted.
    core->numberBoxes.mousePress(MouseBox::FocusMoveStep, 1);
    EXPECT_EQ(s().focusFrame.focusMoveStep.text(), "5");
}

TEST_F(ContrastTest, TheIncrementCountsUpPastTheTopOf32BitsWithoutWrapping) {
    s().setupRun.countIncrement = QStringLiteral("2147483647");
    core->numberBoxes.incrementUp();
    EXPECT_EQ(s().setupRun.countIncrement.text(), "2147483648");
    core->numberBoxes.incrementDown();
    EXPECT_EQ(s().setupRun.countIncrement.text(), "2147483646")
        << "read back at the top of 32 bits, one down from there";
}

} // namespace
} // namespace ombrel::core
