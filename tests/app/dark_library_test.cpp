// The dark library as the operator reaches it: Take Darks from Setup Run's button and the Setup
// menu (the telescope covered first unless a wheel turns to its dark position), the Dark Library
// window's masters and Delete, and Take Darks' settings across a restart.
#include "app_fixture.hpp"
#include "tests/support/arrange_state.hpp"

#include "app/windows/DarkLibraryWindow.hpp"
#include "app/windows/MainWindow.hpp"
#include "app/windows/SetupRunWindow.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>

#include <vector>

namespace ombrel::app::test {
namespace {

using DarkLibraryTest = AppTest;

// Puts a wheel in place without going through the Filter Transport window. The type is written
// first, so that load() and changed() both run with the new wheel already in the state.
void useWheel(Program& p, core::WheelType type) {
    ombrel::core::test::arrange(p.core).wheel.type = type;
    p.core.filterTransport.load();
    p.core.changed();
}

// A row of the table as the operator reads it.
QStringList rowText(const QTableWidget* table, int row) {
    QStringList cells;
    // item() gives null for a cell that was never filled, and the result is used at once, so this
    // helper needs a table with an item in every cell of the row.
    for (int column = 0; column < table->columnCount(); ++column)
        cells.append(table->item(row, column)->text());
    return cells;
}

// Each case starts a program of its own and presses the same control twice: once to take darks,
// with or without the question, and once more to stop them. The button, the menu item and the
// program's state are compared after each press, since all of them must tell the same story
// whichever control was used.
TEST_F(DarkLibraryTest, TakeDarksAsksToCoverTheTelescopeUnlessAWheelTurnsToItsDarkPosition) {
    struct Case {
        const char* what;
        core::WheelType wheel;
        bool menu;      // the Setup menu's item instead of Setup Run's button
        bool covered;   // the operator's answer, when asked
        bool asked;     // whether the question comes
        bool startsToo; // whether darks are taken after it
    };
    // A manual wheel is asked about just as no wheel is. The CFW-8 row has covered false on
    // purpose: a question that came all the same would be answered No, and the series that the row
    // expects would not start.
    const Case cases[] = {
        {"no wheel, Cancel", core::WheelType::None, false, false, true, false},
        {"manual wheel, OK", core::WheelType::Manual, false, true, true, true},
        {"manual wheel, OK, from the menu", core::WheelType::Manual, true, true, true, true},
        {"CFW-8, which turns to its dark position", core::WheelType::Cfw8, false, false, false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last case's program is gone before the next one starts, and the messages are
        // emptied, so that "no master kept" cannot be found left over from an earlier case.
        program.reset();
        messages.clear();
        Program& p = start();
        useWheel(p, c.wheel);
        SetupRunWindow& setupRun = p.forms.get<SetupRunWindow>();
        QAction* menuItem = p.forms.get<MainWindow>().action("mnuTakeDarks");
        const auto press = [&] {
            if (c.menu)
                menuItem->trigger();
            else
                setupRun.takeDarksButton->click();
        };
        EXPECT_EQ(setupRun.takeDarksButton->text(), "Take Darks...");
        EXPECT_EQ(setupRun.takeDarksButton->accessibleName(), "Take Darks...");

        // Counted from here, so that questions asked while starting do not matter. The count is
        // not set back before the second press, so a question on stopping would show as one too
        // many.
        questions = 0;
        answerYes = c.covered;
        press();
        EXPECT_EQ(questions, c.asked ? 1 : 0);
        // After Cancel nothing is running, and a second press would ask again instead of stopping,
        // so the rest of the case is passed over.
        if (!c.startsToo) {
            EXPECT_TRUE(p.core.capture.isIdle());
            EXPECT_FALSE(p.state.darkSeries.underway);
            EXPECT_EQ(setupRun.takeDarksButton->text(), "Take Darks...");
            continue;
        }
        EXPECT_TRUE(p.core.capture.isTakingDarks());
        EXPECT_TRUE(p.state.darkSeries.underway);
        EXPECT_EQ(setupRun.takeDarksButton->text(), "Stop Darks");
        EXPECT_EQ(setupRun.takeDarksButton->accessibleName(), "Stop Darks");
        // The menu's caption carries an ampersand for its shortcut letter and the button's does
        // not, so the two texts are compared separately.
        EXPECT_EQ(menuItem->text(), "&Stop Darks");
        EXPECT_FALSE(setupRun.darksCountBox->isEnabled()) << "the series keeps its count";

        // Stopping asks nothing and keeps nothing.
        press();
        EXPECT_EQ(questions, c.asked ? 1 : 0);
        EXPECT_TRUE(p.core.capture.isIdle());
        EXPECT_TRUE(sawMessage(0, "Take Darks stopped: no master kept"));
        EXPECT_EQ(setupRun.takeDarksButton->text(), "Take Darks...");
        EXPECT_EQ(menuItem->text(), "&Take Darks...");
        EXPECT_TRUE(setupRun.darksCountBox->isEnabled());
        // Either state of the folder will do: not there at all, or there without files in it.
        EXPECT_FALSE(QFileInfo::exists(darkLibraryFolder()) &&
                     !QDir(darkLibraryFolder()).isEmpty(QDir::Files))
            << "no master written";
    }
}

// Two masters of the full frame of the camera in use, written by the library itself (the real
// image library writes the files), are listed newest first; Delete asks and No keeps the file, Yes
// removes it and its row; a file gone behind the program's back is said in red.
TEST_F(DarkLibraryTest, TheWindowListsTheMastersAndDeleteAsksFirst) {
    Program& p = start(QStringLiteral(OMBREL_TEST_BIN_DIR));
    MainWindow& main = p.forms.get<MainWindow>();
    std::vector<QString> asked;
    // Takes the place of the real question and notes which file it was asked about. answerYes is
    // read at each call, so changing it further down changes the next answer.
    p.confirmDeleteMaster = [&](const QString& file) {
        asked.push_back(file);
        return answerYes;
    };

    main.action("mnuDarkLibrary")->trigger();
    // loaded() gives null for a window that is not open, where get() would load it, so this shows
    // that the menu item itself opened the window.
    DarkLibraryWindow* window = p.forms.loaded<DarkLibraryWindow>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->masterTable->rowCount(), 0);
    EXPECT_EQ(window->summaryLine->text(), "No master darks yet. Take Darks... makes one.");
    EXPECT_FALSE(window->deleteButton->isEnabled());
    EXPECT_EQ(window->folderLabel->toolTip(), darkLibraryFolder());
    QStringList headers;
    for (int column = 0; column < window->masterTable->columnCount(); ++column)
        headers.append(window->masterTable->horizontalHeaderItem(column)->text());
    EXPECT_EQ(headers, QStringList({"Camera", "Binning", "Frame", "Exposure", "Darks combined",
                                    "Date", "Hot pixels"}));

    ASSERT_TRUE(p.state.camera.model.has_value());
    const core::CameraModel model = *p.state.camera.model;
    const core::FrameSize size = core::frameSize(model, false);
    core::MasterKey key;
    // Both masters are stored under this one key, so the rows differ only in exposure, darks
    // combined and date.
    key.model = model;
    key.width = size.columns;
    key.height = size.rows;
    // The width is made a size_t before multiplying, so the product is not worked out in int. The
    // flat level of 900 lets the two pixels at 65000 stand out.
    std::vector<uint16_t> pixels(static_cast<size_t>(size.columns) * size.rows, 900);
    pixels[1000] = pixels[5000] = 65000; // two hot pixels
    const QDateTime evening(QDate(2025, 1, 10), QTime(21, 0), Qt::UTC);
    // store() answers with an empty text when it succeeds, so a failure prints its reason here.
    ASSERT_EQ(p.core.darkLibrary.store(key, 2, 9, evening, pixels), "");
    // One day and 5400 seconds (an hour and a half) after 21:00 on the 10th is 22:30 on the 11th.
    // This newer master is stored second yet expected in row 0, which shows that the list goes by
    // date and not by the order of storing.
    ASSERT_EQ(p.core.darkLibrary.store(key, 10, 16, evening.addDays(1).addSecs(5400), pixels), "");
    // The masters went straight into the library and not through the window, so the list is
    // refreshed before it is read.
    window->refreshButton->click();

    ASSERT_EQ(window->masterTable->rowCount(), 2);
    EXPECT_EQ(window->summaryLine->text(), "2 master darks");
    const QString camera = core::modelCaption(model);
    // The count comes from the library instead of being written here as 2. One value serves both
    // rows because both masters were made from the same pixels.
    const QString hot = QString::number(p.core.darkLibrary.masters().front().hotPixels);
    EXPECT_EQ(rowText(window->masterTable, 0),
              QStringList({camera, "1x1", "Full", "10 s", "16", "2025-01-11 22:30 UTC", hot}));
    EXPECT_EQ(rowText(window->masterTable, 1),
              QStringList({camera, "1x1", "Full", "2 s", "9", "2025-01-10 21:00 UTC", hot}));
    // The paths are copied now, while both masters are listed; after the deletes the library could
    // no longer supply them.
    const QString newer = p.core.darkLibrary.masters().front().path;
    const QString older = p.core.darkLibrary.masters().back().path;

    window->masterTable->selectRow(0);
    EXPECT_TRUE(window->deleteButton->isEnabled());
    answerYes = false;
    window->deleteButton->click();
    EXPECT_EQ(asked, std::vector<QString>{newer});
    EXPECT_TRUE(QFileInfo::exists(newer));
    EXPECT_EQ(window->masterTable->rowCount(), 2);

    answerYes = true;
    // The row is not selected again: the selection must outlast the No for this click to reach the
    // same master.
    window->deleteButton->click();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(newer));
    ASSERT_EQ(window->masterTable->rowCount(), 1);
    EXPECT_EQ(rowText(window->masterTable, 0)[3], "2 s");
    EXPECT_EQ(window->summaryLine->text(), "1 master dark");

    // Removed by someone else after it was listed: the delete fails, and says so.
    ASSERT_TRUE(QFile::remove(older));
    // answerYes is still true, so the delete goes past the question and fails at the missing file.
    window->masterTable->selectRow(0);
    window->deleteButton->click();
    EXPECT_TRUE(sawMessage(1, "Could not delete " + older));
    // The row goes although the delete failed, since no file stands behind it any more.
    EXPECT_EQ(window->masterTable->rowCount(), 0);

    window->closeButton->click();
    EXPECT_FALSE(window->isVisible());
}

// Each case uses two programs: the first sets and saves the values, the second must show them.
// Every count differs from the first run's 9, so a default cannot pass for a restored value.
TEST_F(DarkLibraryTest, DarksToCombineAndRepairHotPixelsSurviveARestart) {
    struct Case {
        int count;
        bool repair;
    };
    for (const Case& c : {Case{3, true}, Case{17, false}, Case{64, true}}) {
        SCOPED_TRACE(c.count);
        program.reset();
        // Without a settings file the next start is a first run, whatever the case before has
        // saved.
        QFile::remove(settingsPath);
        Program& p = start();
        SetupRunWindow& setupRun = p.forms.get<SetupRunWindow>();
        EXPECT_EQ(setupRun.darksCountBox->value(), 9) << "the first run's count";
        EXPECT_FALSE(setupRun.repairHotPixelsBox->isChecked());
        setupRun.darksCountBox->setValue(c.count);
        operate(setupRun.repairHotPixelsBox, c.repair);
        EXPECT_EQ(p.state.frames.darksToTake, c.count);
        EXPECT_EQ(p.state.frames.repairHotPixels, c.repair);
        // Saved directly and not by way of Exit, so the stored text can be checked before the
        // restart.
        ASSERT_TRUE(p.core.saveSettings());
        EXPECT_EQ(stored("DarkLibrary", "DarksToTake"), QString::number(c.count));

        program.reset();
        // The first program's windows went with it, so the window and the state are fetched anew
        // from the second.
        Program& again = start();
        SetupRunWindow& shown = again.forms.get<SetupRunWindow>();
        EXPECT_EQ(shown.darksCountBox->value(), c.count);
        EXPECT_EQ(shown.repairHotPixelsBox->isChecked(), c.repair);
        EXPECT_EQ(again.state.frames.darksToTake, c.count);
        EXPECT_EQ(again.state.frames.repairHotPixels, c.repair);
    }
}

} // namespace
} // namespace ombrel::app::test
