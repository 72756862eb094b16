// The Message line: green information, red errors, everything else ignored.
#include "app_fixture.hpp"

#include "app/MainMenu.hpp"
#include "app/Stats.hpp"

namespace ombrel::app::test {
namespace {

using MessageLineTest = AppTest;

QColor textColour(const QLineEdit* line) {
    return line->palette().color(QPalette::Text);
}

TEST_F(MessageLineTest, StatusDecidesColourAndOtherStatusesChangeNothing) {
    Program& p = start();
    MainMenu& main = p.forms.get<MainMenu>();
    QLineEdit* line = p.forms.get<Stats>().Messages;
    const QColor green(0, 255, 0), red(255, 0, 0);

    main.displayMessage(1, "first");
    EXPECT_EQ(line->text(), "first");
    EXPECT_EQ(textColour(line), red);

    for (int16_t ignored : {2, 4, -1, 256}) {
        main.displayMessage(ignored, "ignored");
        EXPECT_EQ(line->text(), "first") << ignored;
        EXPECT_EQ(textColour(line), red) << ignored;
    }

    main.displayMessage(0, "second");
    EXPECT_EQ(line->text(), "second");
    EXPECT_EQ(textColour(line), green);

    main.displayMessage(3, "third");
    EXPECT_EQ(textColour(line), red);

    main.displayMessage(0, "");
    EXPECT_EQ(line->text(), "");
    EXPECT_EQ(textColour(line), green);
}

TEST_F(MessageLineTest, TheLineIsTheInfoWindowsLastRowWithItsOwnTexts) {
    Program& p = create();
    QLineEdit* line = p.forms.get<Stats>().Messages;
    EXPECT_EQ(line->objectName(), "Messages");
    EXPECT_EQ(line->text(), "Messages");
    EXPECT_EQ(line->toolTip(), "Red messages are errors, Green are info.");
    EXPECT_TRUE(line->isReadOnly());
}

TEST_F(MessageLineTest, StartUpEndsWithTheArrangementMessage) {
    start();
    EXPECT_EQ(lastMessage(), "Click and drag here to move the Info Window");
    EXPECT_EQ(messages.back().first, 0);
}

} // namespace
} // namespace ombrel::app::test
