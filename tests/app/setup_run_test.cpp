// The run inputs as the operator reaches them: what the quantity and file-name boxes take, typed
// or pasted; the boxes counted with the mouse; the increment buttons; the exposure scales'
// texts; the filter buttons, QuickSave and Reset; locked rows that look locked.
#include "app_fixture.hpp"
#include "tests/support/arrange_state.hpp"

#include "app/windows/MainWindow.hpp"
#include "app/windows/RunWindow.hpp"
#include "app/windows/SetupRunWindow.hpp"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include <map>
#include <tuple>

namespace ombrel::app::test {
namespace {

using SetupRunTest = AppTest;

// A manual wheel: all six rows of the Setup Run window in use.
void useManualWheel(Program& p) {
    // The type is written straight into the state, so the transport's load() and then changed()
    // follow by hand, in that order, before a test relies on the six rows. Tests call this after
    // they have fetched the Setup Run window.
    ombrel::core::test::arrange(p.core).wheel.type = core::WheelType::Manual;
    p.core.filterTransport.load();
    p.core.changed();
}

// Sends one whole keystroke to the box itself. sendEvent returns only when the event has been
// handled, so a test can check the box and the messages on the next line. Key and text must agree:
// a line edit inserts the text the event carries, not the key code.
void typeKey(QLineEdit* box, int key, const QString& text) {
    box->setFocus();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(box, &release);
}

// Presses and releases at (4, 4), in the box's own coordinates, without running an event loop. It
// doesn't set the focus or the selection itself, which matters to tests where the first press
// selects and the next one counts.
void press(QWidget* box, Qt::MouseButton button) {
    const QPointF at(4, 4);
    QMouseEvent down(QEvent::MouseButtonPress, at, box->mapToGlobal(at), button, button,
                     Qt::NoModifier);
    QApplication::sendEvent(box, &down);
    // On a release the button that caused the event is still named, but the set of buttons held
    // down no longer contains it, hence NoButton here where the press had the button twice.
    QMouseEvent up(QEvent::MouseButtonRelease, at, box->mapToGlobal(at), button, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(box, &up);
}

TEST_F(SetupRunTest, QuantitiesTakeDigitsAndNamesTakeFileNameCharactersTypedOrPasted) {
    Program& p = start();
    SetupRunWindow& w = p.forms.get<SetupRunWindow>();
    useManualWheel(p);
    w.show();
    // Emptied first, so that the refused letter must leave an empty text and the accepted digit
    // alone makes "7" instead of joining a default quantity.
    w.quantityBoxes[2]->setText(QString());
    typeKey(w.quantityBoxes[2], Qt::Key_A, QStringLiteral("a"));
    EXPECT_TRUE(sawMessage(1, QStringLiteral("Only numbers are allowed for quantities")));
    EXPECT_EQ(w.quantityBoxes[2]->text(), "");
    typeKey(w.quantityBoxes[2], Qt::Key_7, QStringLiteral("7"));
    // Read from the state and not from the box: a typed digit has to arrive there with the
    // keystroke, without Enter or leaving the box.
    EXPECT_EQ(p.state.setupRun.quantities[2].text(), "7");

    w.suffixBoxes[2]->setText(QString());
    typeKey(w.suffixBoxes[2], Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(p.state.setupRun.fileSuffixes[2], "a");
    messages.clear();
    typeKey(w.suffixBoxes[2], Qt::Key_Period, QStringLiteral("."));
    EXPECT_TRUE(sawMessage(1, QStringLiteral("Not a valid filename character")));
    EXPECT_EQ(w.suffixBoxes[2]->text(), "a");

    // Pasting goes through the same filters: "12x" into a quantity, "../" into a prefix.
    messages.clear();
    // insert() goes through the line edit's validation, which setText() bypasses. The text is
    // refused as a whole: the box keeps 7 and doesn't take the 12. The typed letter raised the
    // same message earlier, so without the clearing just above the check could pass on the old
    // one.
    w.quantityBoxes[2]->insert(QStringLiteral("12x"));
    EXPECT_EQ(w.quantityBoxes[2]->text(), "7");
    EXPECT_TRUE(sawMessage(1, QStringLiteral("Only numbers are allowed for quantities")));
    w.filePrefixBox->insert(QStringLiteral("../"));
    EXPECT_EQ(w.filePrefixBox->text(), "IMG-");
    EXPECT_TRUE(sawMessage(1, QStringLiteral("Not a valid filename character")));
}

TEST_F(SetupRunTest, PressesSelectThenCountAndTheIncrementButtonsStopAtZero) {
    Program& p = start();
    SetupRunWindow& w = p.forms.get<SetupRunWindow>();
    w.show();
    // Row 1 starts at 1 and row 2 at 0, while the increment is still its initial 1. Row 2 can
    // therefore go up to 1 and back to 0, but row 1 already stands at its lower limit.
    ombrel::core::test::arrange(p.core).setupRun.quantities[0] = QStringLiteral("1");
    ombrel::core::test::arrange(p.core).setupRun.quantities[1] = QStringLiteral("0");
    p.core.changed();
    press(w.quantityBoxes[1], Qt::LeftButton); // selects
    press(w.quantityBoxes[1], Qt::LeftButton); // + 1
    EXPECT_EQ(w.quantityBoxes[1]->text(), "1");
    press(w.quantityBoxes[1], Qt::LeftButton); // selects again
    EXPECT_EQ(w.quantityBoxes[1]->text(), "1");
    press(w.quantityBoxes[1], Qt::RightButton);
    EXPECT_EQ(w.quantityBoxes[1]->text(), "0") << "boxes 2 to 6 may come down to the increment";
    // Two presses, since the first may do no more than select the box. The second then tries to
    // count 1 down by 1, which must be refused for the first row.
    press(w.quantityBoxes[0], Qt::RightButton);
    press(w.quantityBoxes[0], Qt::RightButton);
    EXPECT_EQ(w.quantityBoxes[0]->text(), "1") << "box 1 must stay above it";

    w.countDownButton->click();
    EXPECT_EQ(w.countIncrementBox->text(), "0");
    w.countDownButton->click();
    EXPECT_EQ(w.countIncrementBox->text(), "0");
    press(w.quantityBoxes[1], Qt::LeftButton);
    press(w.quantityBoxes[1], Qt::LeftButton);
    EXPECT_EQ(w.quantityBoxes[1]->text(), "0") << "an increment of 0 changes nothing";
    w.countUpButton->click();
    w.countUpButton->click();
    EXPECT_EQ(w.countIncrementBox->text(), "2");
}

TEST_F(SetupRunTest, TheExposureTextsShareOneScaleFactor) {
    Program& p = start();
    RunWindow& run = p.forms.get<RunWindow>();
    run.fullFrameSliderBar->setValue(25);
    run.fullFrameScaleList->setCurrentIndex(2);
    // setCurrentIndex() doesn't emit activated(), which Qt keeps for a choice made by the user, so
    // the signal is raised by hand. With tenths chosen, the slider's 25 reads 25 x 0.1 = 2.50 s.
    Q_EMIT run.fullFrameScaleList->activated(2); // "10ths"
    EXPECT_EQ(run.fullFrameExposureText->text(), "2.50s");
    run.focusSliderBar->setValue(3); // "Seconds" on the focus scale, the factor of 10ths
    EXPECT_EQ(run.focusExposureText->text(), "0.30 s");
}

TEST_F(SetupRunTest, FilterButtonsQuickSaveAndReset) {
    Program& p = start(QStringLiteral(OMBREL_TEST_BIN_DIR)); // the real image library saves
    SetupRunWindow& w = p.forms.get<SetupRunWindow>();
    useManualWheel(p); // the buttons prompt
    ombrel::core::test::arrange(p.core).setupRun.zeroOtherFilters = true;
    w.filterButtons[3]->click();
    // Button index 3 stands for filter 4: the quantity rows count from 0 and currentFilter from 1.
    // Row 1 has a quantity of 1 after a first start, so its 0 here shows that the other rows
    // really were zeroed.
    for (size_t n = 0; n < 6; ++n)
        EXPECT_EQ(p.state.setupRun.quantities[n].text(), n == 3 ? "1" : "0") << n;
    EXPECT_EQ(p.state.wheel.currentFilter, 4);
    EXPECT_TRUE(p.state.wheel.manualPromptShown);

    // The folder ends in a slash because the expected path is the folder directly followed by the
    // file name: prefix IMG-, the number in five digits, the suffix R, then .fts.
    ombrel::core::test::arrange(p.core).files.saveFolder = dir.path() + "/";
    ombrel::core::test::arrange(p.core).runs.runFilter = 4;
    p.core.imageFiles.newImageShown();
    w.saveThisButton->click();
    EXPECT_TRUE(sawMessage(0, "Saved " + dir.path() + "/IMG-00001R.fts"));
    EXPECT_EQ(w.totalCountBox->text(), "1");
    ombrel::core::test::arrange(p.core).runs.takenCount = {2, 0, 0, 0, 0, 0};
    w.resetRunButton->click();
    EXPECT_EQ(w.startNumberBox->text(), "2");
    EXPECT_EQ(w.totalCountBox->text(), "0");
}

// A text box as drawn: its background (the commonest colour) and its text (the colour farthest
// from the background that more than a few pixels have).
struct BoxColours {
    QColor background, text;
};

// Draws the widget into an image and counts its colours. Two pixels are left out on each side to
// keep the frame out of the count, and the alpha byte is forced to opaque so that equal colours
// share one key.
BoxColours drawnColours(QWidget* box) {
    const QImage picture = box->grab().toImage();
    std::map<QRgb, int> counts;
    for (int y = 2; y < picture.height() - 2; ++y)
        for (int x = 2; x < picture.width() - 2; ++x)
            ++counts[picture.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = 0;
    for (const auto& [colour, n] : counts)
        if (n > most) std::tie(background, most) = std::tie(colour, n);
    // The sum of the three channel differences: pure green on black is 255 away, white on black
    // 765.
    auto distance = [background](QRgb c) {
        return std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background)) +
               std::abs(qBlue(c) - qBlue(background));
    };
    // Starting from the background makes an empty box recognisable: if no other colour covers at
    // least four pixels, both colours come back equal and the caller's EXPECT_NE fails.
    QRgb text = background;
    for (const auto& [colour, n] : counts)
        if (n > 3 && distance(colour) > distance(text)) text = colour;
    return {QColor(background), QColor(text)};
}

// Without a wheel only the first row can be used; the other rows' quantities and suffixes are
// locked but keep their values, and must look locked, in the designed colours and at night.
TEST_F(SetupRunTest, LockedBoxesKeepTheirValuesAndLookLocked) {
    Program& p = start();
    SetupRunWindow& w = p.forms.get<SetupRunWindow>();
    w.show();
    ASSERT_TRUE(w.quantityBoxes[0]->isEnabled());
    ASSERT_FALSE(w.quantityBoxes[3]->isEnabled()) << "no wheel: row 4 is locked";
    ASSERT_FALSE(w.suffixBoxes[3]->isEnabled());
    w.quantityBoxes[0]->setText("88");
    w.quantityBoxes[3]->setText("88");
    w.suffixBoxes[3]->setText("XX");
    // The designed colours have to come first, because night vision is switched on in the second
    // pass and isn't switched off again.
    for (bool night : {false, true}) {
        if (night) p.forms.get<MainWindow>().action("NightVision")->trigger();
        SCOPED_TRACE(night ? "night vision" : "designed colours");
        for (auto [usable, locked] : {std::pair{w.quantityBoxes[0], w.quantityBoxes[3]},
                                      std::pair{w.quantityBoxes[0], w.suffixBoxes[3]}}) {
            const BoxColours open = drawnColours(usable);
            const BoxColours shut = drawnColours(locked);
            EXPECT_NE(open.background, open.text) << "the usable box shows its value";
            EXPECT_NE(shut.background, shut.text) << "the locked box still shows its value";
            EXPECT_NE(open.background, shut.background) << locked->objectName().toStdString();
            EXPECT_NE(open.text, shut.text) << locked->objectName().toStdString();
            EXPECT_EQ(open.text, QColor(0, 255, 0)) << "usable boxes stay green";
        }
    }
}

} // namespace
} // namespace ombrel::app::test
