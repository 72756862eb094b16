// The Message line: green information, red errors, everything else ignored.
#include "app_fixture.hpp"

#include "app/windows/MainWindow.hpp"
#include "app/windows/InfoWindow.hpp"

namespace ombrel::app::test {
namespace {

using MessageLineTest = AppTest;

// The colour is read from the palette's Text role, so a colour set in another way, such as by a
// style sheet, would not be seen here.
QColor textColour(const QLineEdit* line) {
    return line->palette().color(QPalette::Text);
}

TEST_F(MessageLineTest, StatusDecidesColourAndOtherStatusesChangeNothing) {
    Program& p = start();
    QLineEdit* line = p.forms.get<InfoWindow>().messageLine;
    const QColor green(0, 255, 0), red(255, 0, 0);

    // Starts with red, so that the ignored statuses below have both a text and a colour they could
    // wrongly change.
    p.displayMessage(1, "first");
    EXPECT_EQ(line->text(), "first");
    EXPECT_EQ(textColour(line), red);

    // 2 and 4 lie on either side of 3, which does count. 256 has a low byte of 0, so it would pass
    // for information if the status were cut to eight bits.
    for (int16_t ignored : {2, 4, -1, 256}) {
        p.displayMessage(ignored, "ignored");
        EXPECT_EQ(line->text(), "first") << ignored;
        EXPECT_EQ(textColour(line), red) << ignored;
    }

    p.displayMessage(0, "second");
    EXPECT_EQ(line->text(), "second");
    EXPECT_EQ(textColour(line), green);

    // Status 3 is an error like 1. The line is green just before, so the red must come from this
    // call.
    p.displayMessage(3, "third");
    EXPECT_EQ(textColour(line), red);

    // An empty text is a message too: it clears the line and still sets the colour.
    p.displayMessage(0, "");
    EXPECT_EQ(line->text(), "");
    EXPECT_EQ(textColour(line), green);
}

TEST_F(MessageLineTest, TheLineIsTheInfoWindowsLastRowWithItsOwnTexts) {
    // The program is created but not started here, because messages shown during start-up would
    // replace the line's own text.
    Program& p = create();
    QLineEdit* line = p.forms.get<InfoWindow>().messageLine;
    EXPECT_EQ(line->objectName(), "Messages");
    EXPECT_EQ(line->text(), "Messages");
    EXPECT_EQ(line->toolTip(), "Red messages are errors, Green are info.");
    EXPECT_TRUE(line->isReadOnly());
}

TEST_F(MessageLineTest, StartUpArrangesAndEndsBySayingWhichCamera) {
    store("Startup", "kestuok", "1");
    // The port is stored in decimal and reported in hexadecimal: 956 is 3BC. The settings have to
    // be in the store before start() reads them.
    store("CameraSettings", "CameraPort", "956");
    store("CameraSettings", "CameraType", "3");
    start();
    EXPECT_TRUE(sawMessage(0, "Click and drag here to move the Info Window"));
    // The tests run with OMBREL_PORT=none.
    EXPECT_EQ(lastMessage(), "Camera: MX516 on port 3BC, but OMBREL_PORT=none sends its bytes "
                             "nowhere");
    EXPECT_EQ(messages.back().first, 0);
}

} // namespace
} // namespace ombrel::app::test
