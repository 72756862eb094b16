// Exit and the main window's unload step.
#include "app_fixture.hpp"

#include "app/windows/InfoWindow.hpp"
#include "app/windows/MainWindow.hpp"
#include "app/windows/RunWindow.hpp"
#include "app/windows/SetupRunWindow.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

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

// The question comes first: No leaves every window, value and setting as it was, and the
// next Exit saves what the windows show.
TEST_F(ExitTest, ExitWithNoChangesNothing) {
    answerYes = false;
    Program& p = start();
    SetupRunWindow& setupRun = p.forms.get<SetupRunWindow>();
    typeInto(setupRun.quantityBoxes[1], "4");
    const std::vector<Form*> before = p.forms.newestFirst();
    writes.clear();
    MainWindow& main = p.forms.get<MainWindow>();
    main.exitProgram();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(saves(writes), 0);
    EXPECT_EQ(p.forms.newestFirst(), before);
    EXPECT_EQ(main.exiting, 0);
    EXPECT_TRUE(setupRun.isVisible());
    EXPECT_EQ(setupRun.quantityBoxes[0]->text(), "1");
    EXPECT_EQ(setupRun.quantityBoxes[1]->text(), "4");

    answerYes = true;
    main.exitProgram();
    EXPECT_EQ(saves(writes), 1);
    EXPECT_EQ(stored("InterfaceSettings", "QTY1"), "1");
    EXPECT_EQ(stored("InterfaceSettings", "QTY2"), "4");
    EXPECT_EQ(stored("InterfaceSettings", "PREFIX1"), "M");
    EXPECT_TRUE(p.forms.newestFirst().empty());
}

// Settings that cannot be written at Exit: a box names the file and the reason and lets the
// operator stay (nothing closes, nothing changes) or quit all the same.
TEST_F(ExitTest, SettingsThatCannotBeWrittenAskBeforeQuitting) {
    // The settings' folder lies under a plain file: nothing can be written there, even by root.
    QFile blocker(dir.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    settingsPath = dir.path() + "/blocker/Ombrel/Ombrel.ini";
    Program& p = start();
    bool ended = false;
    p.mainWindowUnloaded = [&ended] { ended = true; };
    MainWindow& main = p.forms.get<MainWindow>();
    const std::vector<Form*> before = p.forms.newestFirst();

    // Answers the box when it comes up, with the button of that caption.
    QString shown;
    const auto answer = [&shown](const QString& button) {
        QTimer::singleShot(0, [&shown, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = box->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove(QLatin1Char('&')) == button) b->click();
        });
    };
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "the close box" : "File > Exit");
        shown.clear();
        answer("Stay");
        if (closeBox)
            EXPECT_FALSE(main.close());
        else
            main.exitProgram();
        EXPECT_TRUE(shown.contains(settingsPath)) << shown.toStdString();
        EXPECT_TRUE(shown.contains("Not a directory")) << shown.toStdString();
        EXPECT_FALSE(ended);
        EXPECT_EQ(p.forms.newestFirst(), before);
        EXPECT_EQ(main.exiting, 0);
        EXPECT_TRUE(main.isVisible());
    }

    answer("Quit Anyway");
    main.exitProgram();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(p.forms.newestFirst().empty());
}

// A side window's close box hides it; shown again it has its values and its place.
TEST_F(ExitTest, AClosedSideWindowComesBackAsItWas) {
    Program& p = start();
    SetupRunWindow& setupRun = p.forms.get<SetupRunWindow>();
    typeInto(setupRun.suffixBoxes[2], "Ha");
    const QPoint place = setupRun.frameGeometry().topLeft();
    setupRun.close(); // the close box
    EXPECT_FALSE(setupRun.isVisible());
    EXPECT_EQ(p.forms.loaded<SetupRunWindow>(), &setupRun);
    p.forms.get<MainWindow>().action("SetupRun")->trigger();
    EXPECT_TRUE(setupRun.isVisible());
    EXPECT_EQ(setupRun.frameGeometry().topLeft(), place);
    EXPECT_EQ(setupRun.suffixBoxes[2]->text(), "Ha");
    EXPECT_EQ(setupRun.quantityBoxes[0]->text(), "1");
    const size_t open = p.forms.newestFirst().size();
    for (Form* side :
         std::initializer_list<Form*>{&p.forms.get<RunWindow>(), &p.forms.get<InfoWindow>()}) {
        side->close();
        EXPECT_FALSE(side->isVisible());
    }
    EXPECT_EQ(p.forms.newestFirst().size(), open);
    EXPECT_NE(p.forms.loaded<InfoWindow>(), nullptr);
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

// A log folder that cannot be written: said once in red at the start; the program takes its
// frames and ends as ever.
TEST_F(ExitTest, AnUnwritableLogFolderIsSaidOnceAndTheProgramRunsAndEnds) {
    QFile blocker(dir.path() + "/state");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder would be
    blocker.close();
    logFolder = dir.path() + "/state/Ombrel/logs";
    Program& p = start();
    const auto saidNoLog = [this] {
        return std::count_if(messages.begin(), messages.end(), [](const auto& m) {
            return m.first == 1 && m.second.startsWith("No log is kept: ");
        });
    };
    EXPECT_EQ(saidNoLog(), 1);
    p.core.capture.toggleFocusMode();
    p.core.capture.tick(core::MainTimer::Exposure);
    EXPECT_EQ(p.core.capture.mode(), core::CaptureMode::Focusing);
    EXPECT_EQ(core::heartbeatText(p.state.run.heartbeat), "\\") << "a frame was read";
    bool ended = false;
    p.mainWindowUnloaded = [&ended] { ended = true; };
    p.forms.get<MainWindow>().action("Exit")->trigger();
    EXPECT_TRUE(ended);
    EXPECT_EQ(saidNoLog(), 1);
}

} // namespace
} // namespace ombrel::app::test
