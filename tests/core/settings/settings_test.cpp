// The Settings store and the key table: the first run, a save read back, values out of range,
// a file that is no settings file, a file that cannot be written.
#include "app/core/Core.hpp"
#include "app/core/settings/SettingsStore.hpp"
#include "app/core/settings/SettingsTable.hpp"
#include "tests/support/arrange_state.hpp"
#include "tests/support/small_disk.hpp"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace ombrel::core {
namespace {

// Builds Core objects on one ini path inside a temporary folder, so a test can put values in the
// file before make(), start a second Core on the same file, or read the file back through
// stored(). messages and writes go on collecting across cores; a test that cares only about a
// later step clears them first.
class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.path() + "/Ombrel/Ombrel.ini";
        QDir().mkpath(dir.path() + "/program");
    }
    // Each call replaces the core, so a reference from an earlier make() dangles afterwards. The
    // observers are attached once the Core is built, and loading is left to the test, so
    // everything loadSettings() reports or writes is recorded.
    Core& make() {
        CoreOptions options;
        options.settingsPath = path;
        options.libraryFolder = dir.path();
        options.programFolder = dir.path() + "/program";
        core = std::make_unique<Core>(options);
        core->messageObserver = [this](int16_t status, const QString& text) {
            messages.emplace_back(status, text);
        };
        core->settings.onWrite = [this](const QString& section, const QString& key) {
            writes.push_back(section + "/" + key);
        };
        return *core;
    }
    // The local QSettings writes the value out when it is destroyed at the end of this call, so
    // the file is complete before a Core opens it.
    void store(const QString& section, const QString& key, const QString& value) {
        QDir().mkpath(dir.path() + "/Ombrel");
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue(section + "/" + key, value);
    }
    // Reads through a second SettingsStore on the same path, not through the core's state. The
    // default "<missing>" tells an absent key from one stored with an empty value.
    QString stored(const char* section, const char* key) {
        return SettingsStore(path).read(section, key, "<missing>");
    }
    // Status 0 is an ordinary message, anything else counts as red. The order is kept, so the
    // first element is the earliest error.
    std::vector<std::pair<int16_t, QString>> errors() const {
        std::vector<std::pair<int16_t, QString>> red;
        for (const auto& m : messages)
            if (m.first != 0) red.push_back(m);
        return red;
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<Core> core;
    std::vector<std::pair<int16_t, QString>> messages;
    std::vector<QString> writes;
};

TEST_F(SettingsTest, FirstRunWritesItsValuesAndFillsTheSetupRunBoxes) {
    Core& c = make();
    c.loadSettings();
    // The program folder was handed to the core without a closing slash; the stored and the loaded
    // folder both carry one.
    const QString folder = dir.path() + "/program/";
    EXPECT_EQ(stored("Startup", "kestuok"), "1");
    EXPECT_EQ(stored("CameraSettings", "CameraPort"), "888");
    EXPECT_EQ(stored("RotorSettings", "wheelPortLpt"), "0");
    EXPECT_EQ(stored("RotorSettings", "wheelPortCom"), "0");
    EXPECT_EQ(stored("RotorSettings", "wheelType"), "0");
    EXPECT_EQ(stored("RotorSettings", "currentFilter"), "1");
    EXPECT_EQ(stored("FileAccessSettings", "SaveFiles"), folder);
    // Nothing else: the rest waits for the first save.
    EXPECT_EQ(stored("CameraSettings", "CameraType"), "<missing>");
    EXPECT_EQ(stored("InterfaceSettings", "QTY1"), "<missing>");
    // Counts every write call, so it also catches keys that are not named above: seven are checked
    // by value, ten are written.
    EXPECT_EQ(writes.size(), 10u) << writes.front().toStdString();
    // The state: port 888, SXL8, the wheel's COM 1 (stored as 0), the boxes' first values.
    EXPECT_EQ(test::arrange(c).camera.port, 888);
    // CameraType is not in the file at this point, so the model is the state's starting value and
    // not one read back.
    EXPECT_EQ(test::arrange(c).camera.model, CameraModel::Sxl8);
    EXPECT_EQ(test::arrange(c).wheel.portCom, 1);
    EXPECT_EQ(test::arrange(c).files.openFolder, folder);
    const char* suffixes[] = {"C", "F", "D", "R", "G", "B"};
    for (size_t i = 0; i < 6; ++i) {
        // Only the first filter starts with an image to take: the quantities are 1, 0, 0, 0, 0, 0.
        EXPECT_EQ(test::arrange(c).setupRun.quantities[i].text(), i == 0 ? "1" : "0");
        EXPECT_EQ(test::arrange(c).setupRun.fileSuffixes[i], suffixes[i]);
    }
    EXPECT_TRUE(errors().empty());
}

// Every key the table reads comes back as it was saved.
TEST_F(SettingsTest, ASaveIsReadBackKeyByKey) {
    Core& first = make();
    first.loadSettings();
    ProgramState& s = test::arrange(first);
    // Port 632 and filter 4 differ from the first-run 888 and 1, so a key that load skipped would
    // show up as a mismatch below.
    s.camera.port = 632;
    s.camera.model = CameraModel::Mx516;
    s.camera.hiResTimers = 1;
    s.camera.fastInterface = s.camera.focusDelay = s.camera.simulated = true;
    s.wheel.portLpt = 2;
    s.wheel.portCom = 0;
    s.wheel.type = WheelType::Manual;
    s.wheel.currentFilter = 4;
    // An unquoted comma separates list items in an ini file, so this path comes back whole only if
    // the store quotes or escapes it.
    s.files.openFolder = "/data/open, with comma/";
    s.files.saveFolder = "/data/save/";
    s.files.tempFolder = "/tmp/";
    s.capture.downloadTimeWithFocus = "0.25";
    s.capture.downloadTimeFull = "12.5";
    s.layout.mainTop = "2745";
    s.layout.mainLeft = "1800";
    s.layout.infoTop = "9000";
    s.setupRun.waitOnce = true;
    s.setupRun.waitSeconds = "30";
    s.stretch.autoStretch = true;
    s.stretch.limitsAs16Bit = true;
    s.setupRun.interlaced = true;
    s.setupRun.periodicDarks = true;
    s.setupRun.interruptsOff = true;
    s.setupRun.zeroOtherFilters = true;
    // The third quantity is empty on purpose: it has to come back empty and not turn into the
    // first-run "0".
    s.setupRun.quantities = {QStringLiteral("3"), QStringLiteral("2"), QString(),
                             QStringLiteral("7"), QStringLiteral("0"), QStringLiteral("12")};
    s.setupRun.fileSuffixes = {"L", "Ha", "D", "r_1", "g-2", "n/a"};
    // A negative step is valid here, while a negative quantity is refused (see the QTY2 row of
    // OutOfRangeTest).
    s.setupRun.countIncrement = "-2";
    s.iface.pictureButtons = true;
    ASSERT_TRUE(first.saveSettings());

    // The texts are copied out now because the next make() destroys the core that first and s
    // refer to.
    std::vector<QString> saved;
    for (const SettingKey& key : settingsTable())
        saved.push_back(key.get(test::arrange(first)));
    messages.clear();
    Core& second = make();
    second.loadSettings();
    size_t i = 0;
    for (const SettingKey& key : settingsTable()) {
        // A key without readDefault is written by a save but left out of the comparison.
        if (key.readDefault != nullptr) {
            EXPECT_EQ(key.get(test::arrange(second)), saved[i]) << key.key;
        }
        // Advances for the skipped keys too; otherwise saved[i] would belong to a different key
        // from the first skipped one onwards.
        ++i;
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(SettingsTest, SaveWritesTheTableInOrderBeginningWithTheMarker) {
    Core& c = make();
    c.loadSettings();
    // Drops the ten writes of the first run, so that only those of saveSettings() are compared
    // with the table.
    writes.clear();
    ASSERT_TRUE(c.saveSettings());
    const auto table = settingsTable();
    ASSERT_EQ(writes.size(), table.size());
    EXPECT_EQ(writes.front(), "Startup/kestuok");
    // The order is pinned at three places: the front, index 2 and the back. A key added before
    // CameraPort or after RepairHotPixels needs these lines changed with it.
    EXPECT_EQ(writes[2], "CameraSettings/CameraPort");
    EXPECT_EQ(writes.back(), "DarkLibrary/RepairHotPixels");
}

// One stored text that load has to refuse: text goes into the file under section and key, becomes
// is what the key's get returns after loading.
struct BadValue {
    const char* section;
    const char* key;
    const char* text;
    const char* becomes;
};

class OutOfRangeTest : public SettingsTest, public ::testing::WithParamInterface<BadValue> {};

TEST_P(OutOfRangeTest, TakesTheFirstRunValueAndNamesTheKeyInRed) {
    const BadValue bad = GetParam();
    // Puts in the marker that a first run writes, along with a valid port, so the file looks like
    // one from an earlier run.
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    // Written last so that it wins: in the CameraPort row it replaces the 888 above with 1234.
    store(bad.section, bad.key, bad.text);
    Core& c = make();
    c.loadSettings();
    const SettingKey* key = findSetting(bad.key);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->get(test::arrange(c)), bad.becomes);
    const auto red = errors();
    // Exactly one error, although the file holds two or three keys: keys that are absent take
    // their defaults without a message.
    ASSERT_EQ(red.size(), 1u);
    EXPECT_TRUE(red[0].second.contains(bad.key)) << red[0].second.toStdString();
    EXPECT_TRUE(red[0].second.contains(path));
    // The start-up's last line says it again, with the camera.
    c.reportStartup();
    EXPECT_EQ(c.messageStatus(), 1);
    EXPECT_TRUE(c.messageText().contains(bad.key));
    // Holds for the CameraType row as well, since 99 falls back to 1, the SXL-8.
    EXPECT_TRUE(c.messageText().contains("SXL-8"));
}

// The rows mix numbers out of range with texts that are no plain number. "1.5x" is refused
// although leadingNumber() would take 1.5 from such a text, so the check looks at the whole text.
// DarksToTake is refused on both sides, at 2 and at 65.
INSTANTIATE_TEST_SUITE_P(
    Keys, OutOfRangeTest,
    ::testing::Values(BadValue{"CameraSettings", "CameraType", "99", "1"},
                      BadValue{"CameraSettings", "CameraPort", "1234", "888"},
                      BadValue{"InterfaceSettings", "QTY2", "-3", "0"},
                      BadValue{"InterfaceSettings", "QTY1", "lots", "1"},
                      BadValue{"InterfaceSettings", "PREFIX1", "../../etc/x", "M"},
                      BadValue{"InterfaceSettings", "WaitText", "1e9", "15"},
                      BadValue{"InterfaceSettings", "mainTop", "nowhere", "0"},
                      BadValue{"InterfaceSettings", "DownloadTimeFull", "-5", "0"},
                      BadValue{"RotorSettings", "wheelType", "7", "0"},
                      BadValue{"RotorSettings", "currentFilter", "0", "1"},
                      BadValue{"CameraSettings", "Bin2x2", "2", "0"},
                      BadValue{"InterfaceSettings", "CountIncrement", "1.5x", "1"},
                      BadValue{"DarkLibrary", "DarksToTake", "2", "9"},
                      BadValue{"DarkLibrary", "DarksToTake", "65", "9"}));

TEST_F(SettingsTest, SoundStoredTextIsKeptAsItIs) {
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "956");
    // Empty is a valid quantity and differs from a missing key, which would give the default. Keys
    // count from 1 and the arrays from 0, so QTY3 is quantities[2].
    store("InterfaceSettings", "QTY3", "");
    // Larger than an int16 can hold (32767), yet kept, because the box holds text and not a
    // converted number.
    store("InterfaceSettings", "QTY4", "40000");
    store("InterfaceSettings", "mainTop", "3042.5");
    // A slash alone does not make a suffix invalid: "n/a" stays, while "../../etc/x" in the table
    // above is refused.
    store("InterfaceSettings", "PREFIX6", "n/a");
    Core& c = make();
    c.loadSettings();
    EXPECT_EQ(test::arrange(c).camera.port, 956);
    EXPECT_EQ(test::arrange(c).setupRun.quantities[2].text(), "");
    EXPECT_EQ(test::arrange(c).setupRun.quantities[3].text(), "40000");
    EXPECT_EQ(test::arrange(c).layout.mainTop.text(), "3042.5");
    EXPECT_EQ(test::arrange(c).setupRun.fileSuffixes[5], "n/a");
    EXPECT_TRUE(errors().empty());
}

TEST_F(SettingsTest, AFileThatIsNoSettingsFileIsKeptAsideAndTheStartIsAFirstRun) {
    QDir().mkpath(dir.path() + "/Ombrel");
    QFile junk(path);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    const char bytes[] = {'\x7f', 'E', 'L', 'F', '\0', '\x01', '\xff', '=', '\n', 'x', 'y'};
    // The array has a zero byte at index 4, so the length is passed explicitly; as a C string only
    // the first four of its 11 bytes would be written.
    junk.write(bytes, sizeof bytes);
    junk.close();
    Core& c = make();
    c.loadSettings();
    EXPECT_TRUE(QFile::exists(path + ".bad"));
    QFile aside(path + ".bad");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray(bytes, sizeof bytes));
    EXPECT_EQ(stored("Startup", "kestuok"), "1");
    QSettings fresh(path, QSettings::IniFormat);
    // General is the ini section QSettings uses for keys without a group, and the junk's line with
    // '=' could pass for such a key.
    EXPECT_FALSE(fresh.childGroups().contains("General"));
    const auto red = errors();
    ASSERT_FALSE(red.empty());
    EXPECT_TRUE(red[0].second.contains(".bad"));
    c.reportStartup();
    EXPECT_TRUE(c.messageText().contains("first-run"));
}

TEST_F(SettingsTest, AFailedSaveIsShownInRedWithTheFileAndTheReason) {
    // The settings' folder lies under a plain file: nothing can be written there, even by root.
    QFile blocker(dir.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Has to change before make(), which copies the path into the core's options.
    path = dir.path() + "/blocker/Ombrel/Ombrel.ini";
    Core& c = make();
    c.loadSettings(); // the first run's save fails too
    messages.clear();
    EXPECT_FALSE(c.saveSettings());
    const auto red = errors();
    // One failed save gives one message, even though a save covers the whole table.
    ASSERT_EQ(red.size(), 1u);
    EXPECT_TRUE(red[0].second.contains(path));
    EXPECT_TRUE(red[0].second.contains("Not a directory")) << red[0].second.toStdString();
}

// A full disk: the save fails with the folder and the reason, and the file holds the last save
// whole (it is replaced through a new file beside it), nothing else left beside it.
TEST(SettingsStoreTest, ASaveOnAFullDiskSaysSoAndKeepsTheLastSaveWhole) {
    testing::SmallDisk disk(256 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNot().toStdString();
    // disk.path() ends with a slash, so the parts are joined without one.
    const QString path = disk.path() + "Ombrel/Ombrel.ini";
    SettingsStore store(path);
    store.write("InterfaceSettings", "WaitText", "15");
    // This good save is the baseline; its bytes are kept in saved and compared after the failed
    // one.
    ASSERT_TRUE(store.sync()) << store.error().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();
    disk.fill();
    // 200 values of 200 characters need about 40 KB, on a disk that fill() has just used up.
    for (int n = 0; n < 200; ++n)
        store.write("InterfaceSettings", QStringLiteral("Key%1").arg(n), QString(200, 'x'));
    EXPECT_FALSE(store.sync());
    EXPECT_EQ(store.error(), disk.path() + "Ombrel: No space left on device");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), saved);
    file.close();
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be found.
    EXPECT_EQ(QDir(disk.path() + "Ombrel").entryList(QDir::Files | QDir::Hidden),
              QStringList{"Ombrel.ini"});
    ASSERT_TRUE(disk.freeSpace());
    // Nothing is written again before this call: the same store has to recover from its failed
    // sync once space is free.
    EXPECT_TRUE(store.sync()) << "saved once there is room";
}

TEST(SettingsStoreTest, MissingKeysReadAsTheDefaultAndTextWithCommasSurvives) {
    QTemporaryDir dir;
    SettingsStore store(dir.path() + "/s.ini");
    EXPECT_EQ(store.read("InterfaceSettings", "WaitText", "15"), "15");
    store.write("FileAccessSettings", "SaveFiles", "/data/a,b; c/");
    // Needed before the second store opens the file, which would otherwise have nothing to read.
    store.sync();
    SettingsStore again(dir.path() + "/s.ini");
    // Sections and keys are found whatever their case. The semicolon matters like the comma:
    // unquoted, it starts a comment in an ini file.
    EXPECT_EQ(again.read("fileaccesssettings", "savefiles", ""), "/data/a,b; c/");
}

// Leading blanks are skipped and reading stops at the first character that does not fit, so "
// 12abc" gives 12; text without a leading number gives 0.
TEST(SettingsStoreTest, LeadingNumbersAreReadAsStoredTextIs) {
    struct Case {
        const char* text;
        double number;
        // Halves round to the even neighbour, 1362.5 to 1362 but 1363.5 to 1364, and values too
        // large stop at the limit: 99999 becomes 32767 here while leadingNumber() keeps it.
        int16_t int16;
    } cases[] = {
        {"888", 888, 888},        {" 12abc", 12, 12}, {"", 0, 0},    {"1362.5", 1362.5, 1362},
        {"1363.5", 1363.5, 1364}, {"-4", -4, -4},     {"abc", 0, 0}, {"99999", 99999, 32767}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(leadingNumber(c.text), c.number) << c.text;
        EXPECT_EQ(leadingInt16(c.text), c.int16) << c.text;
    }
}

} // namespace
} // namespace ombrel::core
