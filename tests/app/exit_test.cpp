// Exit and the main window's unload step.
#include "app_fixture.hpp"

#include "app/windows/SetupRunWindow.hpp"
#include "app/windows/MainWindow.hpp"

#include <QCloseEvent>
#include <QCoreApplication>

namespace ombrel::app::test {
namespace {

using ExitTest = AppTest;

int saves(const std::vector<QString>& writes) {
    return static_cast<int>(std::count(writes.begin(), writes.end(), "Startup/kestuok"));
}

TEST_F(ExitTest, ExitWithYesSavesOnceAndClosesEveryWindow) {
    Program& p = start();
    bool ended = false;
    p.mainWindowUnloaded = [&ended] { ended = true; };
    writes.clear();
    p.forms.get<MainWindow>().action("Exit")->trigger();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(saves(writes), 1);
    EXPECT_TRUE(p.forms.newestFirst().empty());
    EXPECT_TRUE(ended);
}

TEST_F(ExitTest, ExitWithNoKeepsTheMainWindowAndClosesTheOthers) {
    answerYes = false;
    Program& p = start();
    writes.clear();
    MainWindow& main = p.forms.get<MainWindow>();
    main.Exit();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(saves(writes), 1);
    const std::vector<Form*> open = p.forms.newestFirst();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0], &main);
    EXPECT_EQ(main.exiting, 1);
    EXPECT_TRUE(main.isVisible());
    // A window touched again is created afresh, its load step with it.
    EXPECT_EQ(p.forms.loaded<SetupRunWindow>(), nullptr);
    SetupRunWindow& again = p.forms.get<SetupRunWindow>();
    EXPECT_EQ(again.Command2->text(), "Keep As Dark");
}

TEST_F(ExitTest, CloseBoxAsksThenRunsExit) {
    Program& p = start();
    writes.clear();
    MainWindow& main = p.forms.get<MainWindow>();
    EXPECT_TRUE(main.close());
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(saves(writes), 1);
    EXPECT_TRUE(p.forms.newestFirst().empty());
}

TEST_F(ExitTest, CloseBoxWithNoChangesNothing) {
    answerYes = false;
    Program& p = start();
    writes.clear();
    MainWindow& main = p.forms.get<MainWindow>();
    EXPECT_FALSE(main.close());
    EXPECT_EQ(saves(writes), 0);
    EXPECT_EQ(main.exiting, 0);
    EXPECT_GE(p.forms.newestFirst().size(), 4u);
}

} // namespace
} // namespace ombrel::app::test
