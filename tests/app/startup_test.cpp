// Start-up from Main: the first run, the stored cases, and the click steps start-up relies on.
#include "app_fixture.hpp"
#include "tests/support/arrange_state.hpp"

#include "app/core/camera/MachineAnswers.hpp"

#include "app/windows/CameraSetupWindow.hpp"
#include "app/windows/InfoWindow.hpp"
#include "app/windows/InterfaceWindow.hpp"
#include "app/windows/MainModule.hpp"
#include "app/windows/MainWindow.hpp"
#include "app/windows/RunWindow.hpp"
#include "app/windows/SetupRunWindow.hpp"

#include <QFile>

namespace ombrel::app::test {
namespace {

using StartupTest = AppTest;

// Starts on an empty store, so the values checked here are the defaults that the program itself
// has written.
TEST_F(StartupTest, EmptyStoreTakesFirstRunPathThenHoldsEveryKey) {
    Program& p = start();
    // The first-run path writes its values first.
    const std::vector<QString> firstRun = {"Startup/kestuok",
                                           "CameraSettings/CameraPort",
                                           "RotorSettings/wheelPortLpt",
                                           "RotorSettings/wheelPortCom",
                                           "FileAccessSettings/OpenFiles",
                                           "FileAccessSettings/SaveFiles",
                                           "FileAccessSettings/TempFiles",
                                           "RotorSettings/wheelType",
                                           "RotorSettings/currentFilter",
                                           "CameraSettings/Simulator"};
    // The three-iterator is_permutation below reads as many writes as there are expected keys, so
    // a shorter list must stop the test here, before it is read past its end.
    ASSERT_GE(writes.size(), firstRun.size());
    // The order among these ten keys is free, but they must be exactly the first ten writes:
    // another key in between, or one of them written twice, fails the check.
    EXPECT_TRUE(std::is_permutation(firstRun.begin(), firstRun.end(), writes.begin()));

    EXPECT_EQ(stored("Startup", "kestuok"), "1");
    EXPECT_EQ(stored("InterfaceSettings", "PREFIX1"), "M");
    EXPECT_EQ(stored("InterfaceSettings", "PREFIX6"), "B");
    EXPECT_EQ(stored("InterfaceSettings", "QTY1"), "1");
    EXPECT_EQ(stored("RotorSettings", "wheelPortCom"), "0");
    EXPECT_EQ(stored("CameraSettings", "CameraType"), "1");
    EXPECT_EQ(stored("CameraSettings", "CameraPort"), "888");
    // The folder ends in a slash in the store as well as in the state, so a file name can be
    // appended to it directly.
    const QString folder = dir.path() + "/program/";
    EXPECT_EQ(stored("FileAccessSettings", "TempFiles"), folder);
    EXPECT_EQ(p.state.files.openFolder, folder);
    // The store's PREFIX1 is what the window shows as the suffix of row 1. The box index counts
    // from 0 and the key from 1.
    EXPECT_EQ(p.forms.get<SetupRunWindow>().suffixBoxes[0]->text(), "M");

    // Every key of the store is there after start-up.
    const char* const keys[][2] = {{"Startup", "HiResTimersOk"},
                                   {"CameraSettings", "HXFast"},
                                   {"CameraSettings", "Bin2x2"},
                                   {"CameraSettings", "FastFocDelay"},
                                   {"ImageSettings", "xMax"},
                                   {"ImageSettings", "yMax"},
                                   {"InterfaceSettings", "DownloadTimeFind"},
                                   {"InterfaceSettings", "DownloadTimeFull"},
                                   {"InterfaceSettings", "statTop"},
                                   {"InterfaceSettings", "intLeft"},
                                   {"InterfaceSettings", "Buttons"},
                                   {"InterfaceSettings", "FocusStretch"},
                                   {"InterfaceSettings", "AutoFocusStretch"},
                                   {"InterfaceSettings", "ZFocus"},
                                   {"InterfaceSettings", "CycleFilters"},
                                   {"InterfaceSettings", "PeriodicDarks"},
                                   {"InterfaceSettings", "WaitOnce"},
                                   {"InterfaceSettings", "WaitAlways"},
                                   {"InterfaceSettings", "WaitText"},
                                   {"InterfaceSettings", "InterruptsOff"},
                                   {"InterfaceSettings", "ZOF"},
                                   {"InterfaceSettings", "QTY6"},
                                   {"InterfaceSettings", "CountIncrement"}};
    // Only the presence of the key is tested here, so a default may change without breaking this
    // loop. The key is part of the failure text because a line number couldn't tell the entries
    // apart.
    for (const auto& key : keys)
        EXPECT_NE(stored(key[0], key[1]), "<missing>") << key[0] << "/" << key[1];
    EXPECT_EQ(stored("InterfaceSettings", "WaitText"), "15");
    EXPECT_EQ(stored("ImageSettings", "xMax"), "512");
    EXPECT_EQ(p.state.frames.fullFrameWidth, 512);
}

TEST_F(StartupTest, StateAfterMain) {
    Program& p = start();
    const core::ProgramState& s = ombrel::core::test::arrange(p.core);
    EXPECT_EQ(p.core.capture.mode(), ombrel::core::CaptureMode::Idle);
    EXPECT_EQ(s.runs.runFilter, 1);
    EXPECT_EQ(s.frames.loadedFocusLeft, 129);
    EXPECT_EQ(s.wheel.currentFilter, 1);
    EXPECT_FLOAT_EQ(s.capture.sliderStepSeconds, 1.0f);
    // The size of the focus frame explains its place on the picture further down: (512 - 100) / 2
    // = 206 in both directions.
    EXPECT_EQ(s.frames.focusBuffer.columns, 100);
    EXPECT_EQ(s.frames.focusBuffer.rows, 100);
    EXPECT_EQ(s.camera.hiResTimers, 1); // the fixture's clock resolves a nanosecond
    MainWindow& main = p.forms.get<MainWindow>();
    EXPECT_EQ(main.fileDialogFilter, "Pictures (*.*)|*.*");
    EXPECT_TRUE(main.isVisible());
    // The timers are found by object name, so renaming one breaks this lookup. A missing timer has
    // to stop the test, as the next line calls through the pointer.
    for (const char* name : {"Timer1", "Timer2", "Timer3", "Countdown", "totalTimer"}) {
        auto* timer = main.findChild<QTimer*>(name);
        ASSERT_NE(timer, nullptr) << name;
        EXPECT_FALSE(timer->isActive()) << name;
    }
    EXPECT_EQ(main.waitTimer->interval(), 5000);
    InfoWindow& info = p.forms.get<InfoWindow>();
    EXPECT_EQ(info.fields[1]->text(), "00:00:00");
    EXPECT_EQ(info.fields[11]->text(), "00:00:00");
    EXPECT_EQ(info.fields[9]->text(), "None");
    EXPECT_EQ(info.fields[5]->text(), "None");
    EXPECT_TRUE(info.isVisible());
    EXPECT_TRUE(p.forms.get<SetupRunWindow>().isVisible());
    EXPECT_TRUE(p.forms.get<RunWindow>().isVisible());
    // The focus frame is centred on the SXL8's frame.
    EXPECT_EQ(main.focusFrameImage->pos(), QPoint(206, 206));
    // The bitmap header template.
    EXPECT_EQ(s.frames.bmpHeaderTemplate[1], 'B');
    // The template counts from 1, so index n holds byte n - 1 of the file.
    EXPECT_EQ(s.frames.bmpHeaderTemplate[2], 'M');
    // The file size, low byte first: 1078 bytes before the pixels plus 512 x 512 = 262144 pixels
    // of one byte make 263222. A different default frame changes this number.
    EXPECT_EQ(s.frames.bmpHeaderTemplate[3] | s.frames.bmpHeaderTemplate[4] << 8 |
                  s.frames.bmpHeaderTemplate[5] << 16,
              263222);
    // The pixels start after the 14-byte file header, the 40-byte info header and 256 palette
    // entries of 4 bytes: 14 + 40 + 1024 = 1078.
    EXPECT_EQ(s.frames.bmpHeaderTemplate[11] | s.frames.bmpHeaderTemplate[12] << 8, 1078);
    // The palette starts at file byte 54, which is index 55 here, with four bytes per entry. Entry
    // 200 holds the grey level 200 in its first byte, and its fourth byte, at 58 + 4 * 200, is the
    // unused 0.
    EXPECT_EQ(s.frames.bmpHeaderTemplate[55 + 4 * 200], 200);
    EXPECT_EQ(s.frames.bmpHeaderTemplate[58 + 4 * 200], 0);
}

// type and bin are text, just as they are put in the store. columns and rows are the frame
// expected after binning, not the size of the unbinned sensor.
struct StoredCamera {
    const char* type;
    const char* bin;
    int columns, rows;
};

class StoredCameraTest : public AppTest, public ::testing::WithParamInterface<StoredCamera> {};

TEST_P(StoredCameraTest, BuffersAndFrameFollowTheStoredCamera) {
    const StoredCamera c = GetParam();
    // With this key at 1 the store counts as already set up and start-up doesn't take the
    // first-run path. The port must be stored too, because a missing one is reported as a corrupt
    // store.
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    store("CameraSettings", "CameraType", c.type);
    store("CameraSettings", "Bin2x2", c.bin);
    Program& p = start();
    const core::ProgramState& s = ombrel::core::test::arrange(p.core);
    // The picture, its dark frame and the undo copy must have the same shape, each with one
    // element per pixel; a binned 330 x 250 frame needs 82500 elements.
    for (const core::FrameBuffer* b :
         {&s.frames.fullBuffer, &s.frames.fullDarkBuffer, &s.frames.undoBuffer}) {
        EXPECT_EQ(b->columns, c.columns);
        EXPECT_EQ(b->rows, c.rows);
        EXPECT_EQ(b->pixels.size(), static_cast<size_t>(c.columns * c.rows));
    }
    EXPECT_EQ(s.frames.fullFrameWidth, c.columns);
    EXPECT_EQ(s.frames.fullFrameHeight, c.rows);
    EXPECT_EQ(p.forms.get<MainWindow>().fullFrameImage->size(), QSize(c.columns, c.rows));
}

// Each model comes unbinned and binned, and binning halves both sides: 660 x 500 becomes 330 x
// 250. A new camera type needs its own pair of cases here.
INSTANTIATE_TEST_SUITE_P(
    Cameras, StoredCameraTest,
    ::testing::Values(StoredCamera{"1", "0", 512, 512}, StoredCamera{"1", "1", 256, 256},
                      StoredCamera{"2", "0", 660, 500}, StoredCamera{"2", "1", 330, 250},
                      StoredCamera{"3", "0", 510, 290}, StoredCamera{"3", "1", 255, 145}));

// A stored port of 0 isn't accepted: it is reported and replaced by 888, which is 378 in
// hexadecimal, hence the option that must be checked. The new value must also reach the store, so
// that the next start finds a valid port.
TEST_F(StartupTest, CorruptPortIsReportedAndBecomes888) {
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "0");
    Program& p = start();
    EXPECT_TRUE(sawMessage(1, "Registery Corrupt. Please setup Ombrel again."));
    EXPECT_EQ(p.state.camera.port, 888);
    EXPECT_TRUE(p.forms.get<CameraSetupWindow>().port378Option->isChecked());
    EXPECT_EQ(stored("CameraSettings", "CameraPort"), "888");
}

// The store is marked as set up but has no port. That must lead to the same report and the same
// default as a port of 0, and not to the first-run path.
TEST_F(StartupTest, MissingPortIsReportedToo) {
    store("Startup", "kestuok", "1");
    Program& p = start();
    EXPECT_TRUE(sawMessage(1, "Registery Corrupt. Please setup Ombrel again."));
    EXPECT_EQ(p.state.camera.port, 888);
}

// Reading the flag back isn't enough: the stored binning has to go through the real step, which
// announces itself, ticks the box and halves the default 512 columns to 256.
TEST_F(StartupTest, StoredBinningRunsTheBinningStepWithItsMessage) {
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    store("CameraSettings", "Bin2x2", "1");
    Program& p = start();
    EXPECT_TRUE(sawMessage(0, "SXL8 in 2x2 Binned mode"));
    EXPECT_TRUE(p.forms.get<SetupRunWindow>().bin2x2Box->isChecked());
    EXPECT_EQ(p.state.frames.fullBuffer.columns, 256);
    EXPECT_EQ(p.state.frames.fullFrameWidth, 256);
}

// Without a wheel both stored options are refused, each with its own message whose text ends in a
// space. The interlaced option is also written back as 0, so the refusal changes the store and not
// just the window.
TEST_F(StartupTest, StoredRunOptionsNeedingAWheelAreRefusedWithoutOne) {
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    store("InterfaceSettings", "CycleFilters", "1");
    store("InterfaceSettings", "PeriodicDarks", "1");
    Program& p = start();
    EXPECT_TRUE(sawMessage(1, "Need filter transport for Interlaced Filters "));
    EXPECT_TRUE(sawMessage(1, "Need filter transport for Periodic Darks "));
    EXPECT_FALSE(p.forms.get<SetupRunWindow>().interlacedBox->isChecked());
    EXPECT_FALSE(p.forms.get<SetupRunWindow>().periodicDarksBox->isChecked());
    EXPECT_FALSE(p.state.runs.darkPending);
    EXPECT_EQ(stored("InterfaceSettings", "CycleFilters"), "0");
}

// The counterpart of the refusal test: the same two options with wheel type 3, the manual wheel.
// Both boxes stay ticked, and the periodic darks leave a dark pending from the start.
TEST_F(StartupTest, StoredRunOptionsStayWithAManualWheel) {
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    store("RotorSettings", "wheelType", "3");
    store("InterfaceSettings", "CycleFilters", "1");
    store("InterfaceSettings", "PeriodicDarks", "1");
    Program& p = start();
    EXPECT_TRUE(p.forms.get<SetupRunWindow>().interlacedBox->isChecked());
    EXPECT_TRUE(p.forms.get<SetupRunWindow>().periodicDarksBox->isChecked());
    EXPECT_TRUE(p.state.runs.darkPending);
    EXPECT_EQ(p.state.wheel.type, ombrel::core::WheelType::Manual);
}

TEST_F(StartupTest, StoredThreeDButtonsDressTheButtonsWithPictures) {
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    store("InterfaceSettings", "Buttons", "1");
    Program& p = start();
    SetupRunWindow& setupRun = p.forms.get<SetupRunWindow>();
    EXPECT_TRUE(p.forms.get<InterfaceWindow>().pictureButtonsBox->isChecked());
    // A dressed button shows the picture instead of its caption, so the text must be empty and the
    // icon set. The caption has to be remembered somewhere else, because clearing the option must
    // bring back the exact wording.
    EXPECT_TRUE(setupRun.keepAsDarkButton->text().isEmpty());
    EXPECT_FALSE(setupRun.keepAsDarkButton->icon().isNull());
    EXPECT_TRUE(p.forms.get<RunWindow>().startStopButton->text().isEmpty());
    // Clearing the box puts the captions back.
    operate(p.forms.get<InterfaceWindow>().pictureButtonsBox, false);
    EXPECT_EQ(setupRun.keepAsDarkButton->text(), "Keep As Dark");
    EXPECT_EQ(p.forms.get<RunWindow>().startStopButton->text(), "Start Focus");
}

TEST_F(StartupTest, HiResTimersOkMissingIsLearntFromTheClockAndStoredValueWins) {
    struct Case {
        const char* what;
        bool firstRun;
        const char* stored; // HiResTimersOk in the store, or nothing
        int64_t resolutionNs;
        int16_t hiRes;
    };
    // The last column follows the clock when the key is missing: 1 ns gives 1, and 4'000'000 ns,
    // the 4 ms of a 250 Hz tick, gives 0. The last two cases pair a stored value with a clock that
    // says the opposite, so only the store can explain the result.
    const Case cases[] = {
        {"a first start on a fine clock", true, nullptr, 1, 1},
        {"a first start on a 250 Hz tick", true, nullptr, 4'000'000, 0},
        {"a store without the key, fine clock", false, nullptr, 1, 1},
        {"a store without the key, coarse clock", false, nullptr, 4'000'000, 0},
        {"a stored 0 on a fine clock", false, "0", 1, 0},
        {"a stored 1 on a coarse clock", false, "1", 4'000'000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous program has to be gone before the settings file is removed, so that it
        // can't write to the file again and pass its learnt value on to the next case.
        program.reset();
        QFile::remove(settingsPath);
        if (!c.firstRun) {
            store("Startup", "kestuok", "1");
            store("CameraSettings", "CameraPort", "888");
        }
        if (c.stored != nullptr) store("Startup", "HiResTimersOk", c.stored);
        // The clock's answer must be in place before start(), because the resolution is asked for
        // during start-up.
        core::answerClockResolution([&] { return c.resolutionNs; });
        EXPECT_EQ(start().state.camera.hiResTimers, c.hiRes);
    }
}

TEST_F(StartupTest, StartsWithItsFourWindowsShownAndTheFilterTransportWindowGone) {
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    Program& p = start();
    std::vector<QString> names;
    for (Form* form : p.forms.newestFirst()) {
        names.push_back(form->objectName());
        // The Iface form may be loaded without being shown; every other loaded form has to be
        // visible.
        if (form->objectName() != "Iface") {
            EXPECT_TRUE(form->isVisible()) << names.back().toStdString();
        }
    }
    for (const char* name : {"MainMenu", "FocusMode", "FullFrame", "Stats"})
        EXPECT_TRUE(std::find(names.begin(), names.end(), name) != names.end()) << name;
    // The filter transport form must be absent from the loaded forms altogether; being hidden
    // wouldn't be enough.
    EXPECT_TRUE(std::find(names.begin(), names.end(), "FilterTransport") == names.end());
    EXPECT_FALSE(p.beforeMainWindow);
}

} // namespace
} // namespace ombrel::app::test
