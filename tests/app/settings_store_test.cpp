// The Settings store: keys found whatever their capitalisation, defaults, the save's order.
#include "app_fixture.hpp"

#include "app/windows/MainWindow.hpp"
#include "app/core/SettingsStore.hpp"

namespace ombrel::app::test {
namespace {

class TempFilesCaseTest : public AppTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TempFilesCaseTest, TempFilesIsFoundUnderAnyCapitalisation) {
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    store("FileAccessSettings", GetParam(), "/somewhere/temp/");
    Program& p = start();
    EXPECT_EQ(p.state.TempFiles, "/somewhere/temp/");
    // Saved back under its own spelling, once.
    QSettings ini(settingsPath, QSettings::IniFormat);
    ini.beginGroup("FileAccessSettings");
    int found = 0;
    for (const QString& key : ini.childKeys())
        found += key.compare("TempFiles", Qt::CaseInsensitive) == 0 ? 1 : 0;
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(ini.childKeys().contains("TempFiles"));
}

INSTANTIATE_TEST_SUITE_P(Spellings, TempFilesCaseTest,
                         ::testing::Values("TempFiles", "tempfiles", "TEMPFILES", "tEMPfILES"));

using SaveTest = AppTest;

TEST_F(SaveTest, SaveRegisteryWritesEveryKeyInItsOrder) {
    Program& p = start();
    writes.clear();
    p.core.saveRegistery();
    std::vector<QString> keys;
    for (const QString& w : writes)
        keys.push_back(w.section('/', 1));
    const std::vector<QString> expected = {"kestuok",
                                           "HiResTimersOk",
                                           "CameraPort",
                                           "CameraType",
                                           "HXFast",
                                           "Bin2x2",
                                           "FastFocDelay",
                                           "Simulator",
                                           "xMax",
                                           "yMax",
                                           "wheelPortLpt",
                                           "wheelPortCom",
                                           "wheelType",
                                           "currentFilter",
                                           "OpenFiles",
                                           "SaveFiles",
                                           "TempFiles",
                                           "FocusStretch",
                                           "AutoFocusStretch",
                                           "CycleFilters",
                                           "PeriodicDarks",
                                           "WaitOnce",
                                           "WaitAlways",
                                           "WaitText",
                                           "InterruptsOff",
                                           "ZFocus",
                                           "ZOF",
                                           "QTY1",
                                           "QTY2",
                                           "QTY3",
                                           "QTY4",
                                           "QTY5",
                                           "QTY6",
                                           "PREFIX1",
                                           "PREFIX2",
                                           "PREFIX3",
                                           "PREFIX4",
                                           "PREFIX5",
                                           "PREFIX6",
                                           "DownloadTimeFind",
                                           "DownloadTimeFull",
                                           "statTop",
                                           "statLeft",
                                           "mainTop",
                                           "mainLeft",
                                           "focTop",
                                           "focLeft",
                                           "intTop",
                                           "intLeft",
                                           "Buttons",
                                           "CountIncrement"};
    EXPECT_EQ(keys, expected);
}

TEST_F(SaveTest, WindowPositionsAreStoredInTwips) {
    Program& p = start();
    MainWindow& main = p.forms.get<MainWindow>();
    main.move(100, 40);
    p.core.saveRegistery();
    EXPECT_EQ(stored("InterfaceSettings", "mainLeft"), "1500");
    EXPECT_EQ(stored("InterfaceSettings", "mainTop"), "600");
}

} // namespace
} // namespace ombrel::app::test
