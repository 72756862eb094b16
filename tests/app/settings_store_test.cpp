// The Settings store: keys found whatever their capitalisation, defaults, the save's order.
#include "app_fixture.hpp"

#include "app/core/settings/SettingsStore.hpp"
#include "app/windows/MainWindow.hpp"

namespace ombrel::app::test {
namespace {

// Joins the program fixture with a string parameter, so that every spelling is tried on a program
// and a settings file of its own.
class TempFilesCaseTest : public AppTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TempFilesCaseTest, TempFilesIsFoundUnderAnyCapitalisation) {
    // All three values are stored before start(), which reads them. The folder under the spelling
    // being tested is the one that matters here.
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    store("FileAccessSettings", GetParam(), "/somewhere/temp/");
    Program& p = start();
    EXPECT_EQ(p.state.files.tempFolder, "/somewhere/temp/");
    // Saved back under its own spelling, once.
    QSettings ini(settingsPath, QSettings::IniFormat);
    // The file is opened through a separate QSettings, so the check sees what was written and not
    // what the program holds in memory.
    ini.beginGroup("FileAccessSettings");
    int found = 0;
    // Keys are compared without regard to case in order to catch leftovers: an old "tempfiles"
    // kept beside a new "TempFiles" would count as 2.
    for (const QString& key : ini.childKeys())
        found += key.compare("TempFiles", Qt::CaseInsensitive) == 0 ? 1 : 0;
    EXPECT_EQ(found, 1);
    // The count alone would also accept a single key in the old spelling. This line requires the
    // program's own one.
    EXPECT_TRUE(ini.childKeys().contains("TempFiles"));
}

// The first value is the spelling the program writes itself, as the plain case; the others differ
// from it only in capitalisation.
INSTANTIATE_TEST_SUITE_P(Spellings, TempFilesCaseTest,
                         ::testing::Values("TempFiles", "tempfiles", "TEMPFILES", "tEMPfILES"));

using SaveTest = AppTest;

// The store's sections, keys (with their capitalisation) and the order of a save are what other
// tools and older settings files rely on: the whole "Section/key" of every write, in order.
TEST_F(SaveTest, SaveRegisteryWritesEveryKeyInItsOrder) {
    Program& p = start();
    // Start-up may write settings too. Emptying the record here leaves only the writes of the save
    // that follows.
    writes.clear();
    p.core.saveSettings();
    const std::vector<QString> expected = {
        "Startup/kestuok",
        "Startup/HiResTimersOk",
        "CameraSettings/CameraPort",
        "CameraSettings/CameraType",
        "CameraSettings/HXFast",
        "CameraSettings/Bin2x2",
        "CameraSettings/FastFocDelay",
        "CameraSettings/Simulator",
        "ImageSettings/xMax",
        "ImageSettings/yMax",
        "RotorSettings/wheelPortLpt",
        "RotorSettings/wheelPortCom",
        "RotorSettings/wheelType",
        "RotorSettings/currentFilter",
        "FileAccessSettings/OpenFiles",
        "FileAccessSettings/SaveFiles",
        "FileAccessSettings/TempFiles",
        "InterfaceSettings/FocusStretch",
        "InterfaceSettings/AutoFocusStretch",
        "InterfaceSettings/CycleFilters",
        "InterfaceSettings/PeriodicDarks",
        "InterfaceSettings/WaitOnce",
        "InterfaceSettings/WaitAlways",
        "InterfaceSettings/WaitText",
        "InterfaceSettings/InterruptsOff",
        "InterfaceSettings/ZFocus",
        "InterfaceSettings/ZOF",
        "InterfaceSettings/QTY1",
        "InterfaceSettings/QTY2",
        "InterfaceSettings/QTY3",
        "InterfaceSettings/QTY4",
        "InterfaceSettings/QTY5",
        "InterfaceSettings/QTY6",
        "InterfaceSettings/PREFIX1",
        "InterfaceSettings/PREFIX2",
        "InterfaceSettings/PREFIX3",
        "InterfaceSettings/PREFIX4",
        "InterfaceSettings/PREFIX5",
        "InterfaceSettings/PREFIX6",
        "InterfaceSettings/DownloadTimeFind",
        "InterfaceSettings/DownloadTimeFull",
        "InterfaceSettings/statTop",
        "InterfaceSettings/statLeft",
        "InterfaceSettings/mainTop",
        "InterfaceSettings/mainLeft",
        "InterfaceSettings/focTop",
        "InterfaceSettings/focLeft",
        "InterfaceSettings/intTop",
        "InterfaceSettings/intLeft",
        "InterfaceSettings/Buttons",
        "InterfaceSettings/CountIncrement",
        "DarkLibrary/DarksToTake",
        "DarkLibrary/RepairHotPixels",
    };
    // Comparing whole vectors catches a missing, additional or repeated key as well as a changed
    // order. A new setting therefore needs its line at the right place in the list.
    EXPECT_EQ(writes, expected);
}

TEST_F(SaveTest, WindowPositionsAreStoredInTwips) {
    Program& p = start();
    MainWindow& main = p.forms.get<MainWindow>();
    // A pixel is stored as 15 twips, which is 1440 to the inch at 96 pixels to the inch: 100
    // becomes 1500 and 40 becomes 600. Different values for left and top would reveal the two
    // being swapped.
    main.move(100, 40);
    p.core.saveSettings();
    EXPECT_EQ(stored("InterfaceSettings", "mainLeft"), "1500");
    EXPECT_EQ(stored("InterfaceSettings", "mainTop"), "600");
}

} // namespace
} // namespace ombrel::app::test
