// Imaging runs driven through the core with recorded camera and wheel routines and the real
// image library: the files a run saves and their names, framing darks, the wait before taking,
// QuickSave, Reset and Continue; the run's figures; filter changes; the FITS header and files
// other software reads.
#include "app/core/Core.hpp"
#include "tests/core/recorded_camera.hpp"
#include "tests/support/arrange_state.hpp"
#include "tests/support/run_command.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ombrel::core {
namespace {

using test::Call;
using test::g_calls;
using test::Recorder;
using test::Runner;

// Drives a real Core through whole imaging runs by hand: each test fills in the state, presses
// Start and fires the timers itself, so a wait of many seconds takes no real time. Camera and
// wheel routines land in `calls` and the core's messages in `messages`, and the helpers read file
// names and wheel moves back from those two lists. SetUp builds a new core and a new save folder,
// and table tests call it again for each case. State must therefore be set after SetUp and reached
// through s(), a() and the other accessors, since a reference kept from before belongs to the
// replaced core.
class RunTest : public ::testing::Test {
  protected:
    // Besides gtest's own call, many tests call this once per case. The replaced core's state, the
    // recorded lists and the save folder all start afresh, while `dir`, `clock` and the `setUps`
    // counter carry on.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The recorded routines report through this global pointer, so it has to point at this
        // fixture's list before any core code can reach the camera or the wheel.
        g_calls = &calls;
        CoreOptions options;
        options.settingsPath = dir.path() + "/Ombrel.ini";
        options.libraryFolder = OMBREL_BIN_DIR; // the real image library writes the files
        options.programFolder = dir.path();
        options.logFolder = dir.path() + "/logs";
        core = std::make_unique<Core>(options);
        // The observer is set before the core initialises, so messages from the start-up land in
        // the list too; they are dropped at the end of SetUp.
        core->messageObserver = [this](int16_t status, const QString& text) {
            messages.push_back({status, text});
        };
        Core& c = *core;
        c.initialState();
        c.loadSettings();
        c.buildBmpHeaderTemplate();
        c.camera.selectModel(CameraModel::Sxl8);
        c.focusFrame.resizeBuffers();
        c.capture.setRoutineSource(recorder);
        c.capture.setRunner(std::make_unique<Runner>());
        // The run's end time is reckoned from this clock rather than the computer's, so a test can
        // place a run just before midnight. It reads the member at each call, so a later change to
        // `clock` takes effect.
        c.capture.secondsOfDay = [this] { return clock; };
        ProgramState& st = test::arrange(c);
        // A folder of its own for every set-up: a run never replaces what an earlier one saved.
        images = dir.path() + "/images" + QString::number(++setUps) + "/";
        ASSERT_TRUE(QDir().mkpath(images));
        st.files.saveFolder = images;
        st.setupRun.filePrefix = "IMG-";
        // One suffix per filter position, in order: position 1 gives "M", position 3 gives "D". A
        // framing dark has a further "D" after its filter's suffix, so "IMG-00001MD" is a dark
        // while "IMG-00001D" is an image through position 3.
        st.setupRun.fileSuffixes = {"M", "F", "D", "R", "G", "B"};
        st.setupRun.startNumber = "0";
        st.setupRun.totalCount = "0";
        st.setupRun.saveImages = true;
        st.wheel.type = WheelType::Homeyer;
        // The wheel starts at the filter most runs take first, and counts as driven there, so such
        // a run sends no pulses and has no wheel wait. Tests that want a move set another current
        // filter.
        st.wheel.currentFilter = 1;
        st.wheel.driven = true;    // the wheel was turned to filter 1 before
        st.run.fullFrameScale = 1; // seconds
        st.run.fullFrameSlider = 1;
        st.setupRun.waitSeconds = "0";
        st.run.focusDisplay = false;
        st.stretch.applyStretch = false;
        // Dropping what the set-up itself recorded lets a test compare whole lists, such as "no
        // calls at all", without allowing for start-up entries.
        calls.clear();
        messages.clear();
    }
    void TearDown() override { g_calls = nullptr; }

    Capture& a() { return core->capture; }
    RunSequencer& sequencer() { return core->runSequencer; }
    FilterWheel& wheel() { return core->filterWheel; }
    // Looks the state up in the present core on every use, so closures written before a SetUp
    // still reach the right one when they run after it.
    ProgramState& s() { return test::arrange(*core); }
    // Sets the planned number of images per filter as text, as the setup fields hold it. Index 0
    // is filter 1, so {2, 0, 1, 0, 0, 0} means two images through filter 1 and one through filter
    // 3.
    void quantities(std::array<int, 6> q) {
        for (size_t n = 0; n < 6; ++n)
            s().setupRun.quantities[n] = QString::number(q[n]);
    }
    // Ticks whichever timer runs, as the clock would, until the run stops or `limit` ticks.
    int runToTheEnd(int limit = 500) {
        // A result below `limit` means that the run stopped or that none of the three timers was
        // on; the second can happen with the mode not idle. Tests that need a proper end check the
        // mode as well.
        int ticks = 0;
        for (; ticks < limit && a().mode() != CaptureMode::Idle; ++ticks) {
            // The wait timer goes first, because an exposure begins only once the wait before it
            // is over. Just one timer is ticked per pass, so each pass counts as one tick.
            if (a().timers().waitTimer)
                a().tick(MainTimer::Wait);
            else if (a().timers().exposureTimer)
                a().tick(MainTimer::Exposure);
            else if (a().timers().fineExposureTimer)
                a().tick(MainTimer::FineExposure);
            else
                break;
        }
        return ticks;
    }
    // The names of the files saved, in order, from the "Saved" messages.
    std::vector<QString> saved() const {
        // Works from the messages rather than the folder, which keeps the order of saving and
        // leaves out files a test put there itself. The ".fts" ending is cut off: "Saved
        // <folder>IMG-00001M.fts" gives "IMG-00001M".
        std::vector<QString> names;
        const QString head = QStringLiteral("Saved ") + images;
        for (const auto& [status, text] : messages)
            if (text.startsWith(head)) names.push_back(text.mid(head.size()).chopped(4));
        return names;
    }
    // Looks for the whole text among all messages since SetUp, so trailing spaces count:
    // "Finished. Last " has to be written with its space.
    bool said(int16_t status, const QString& text) const {
        for (const auto& m : messages)
            if (m.first == status && m.second == text) return true;
        return false;
    }
    // Argument 3 of a Rotor call is the filter position asked for. The result lists the positions
    // in the order of the moves, and a move that sent no pulses is absent from it.
    std::vector<std::string> rotorCalls() const {
        std::vector<std::string> moves;
        for (const Call& c : calls)
            if (c.name == "Rotor") moves.push_back(std::to_string(c.args[3]));
        return moves;
    }

    // Declared before `core`, so it is destroyed after it: the folder with the settings, the logs
    // and the images still exists while the core shuts down.
    QTemporaryDir dir;
    QString images; // the save folder
    int setUps = 0;
    std::unique_ptr<Core> core;
    Recorder recorder;
    std::vector<Call> calls;
    std::vector<std::pair<int16_t, QString>> messages;
    // Seconds since midnight; the start value is noon.
    int clock = 12 * 3600;
};

// --- whole runs ---

struct RunCase {
    const char* name;
    // Images planned for filters 1 to 6, in that order.
    std::array<int, 6> quantities;
    bool interlaced;
    bool framingDarks;
    // The names expected in the order of saving, without ".fts". The order is part of the check,
    // as it is what tells an interlaced run from one that finishes each filter in turn.
    std::vector<QString> files;
    const char* lastWords; // a message the end of the run shows
};

// A number counts the images of one filter, so different filters share numbers. In order, 2,0,1
// gives 1M, 2M, 1D; interlaced it takes one image per filter in each round and gives 1M, 1D, 2M.
// Framing darks come before each filter's block in order, but once per round when interlaced, so
// 2,1 gives 1MD, 1M, 1F, 2MD, 2M.
TEST_F(RunTest, RunsSaveEveryImageUnderItsName) {
    const RunCase cases[] = {
        {"non-interlaced 2,0,1",
         {2, 0, 1, 0, 0, 0},
         false,
         false,
         {"IMG-00001M", "IMG-00002M", "IMG-00001D"},
         "Finished. Last "},
        {"interlaced 2,0,1",
         {2, 0, 1, 0, 0, 0},
         true,
         false,
         {"IMG-00001M", "IMG-00001D", "IMG-00002M"},
         "Image Run finished"},
        {"non-interlaced 1,1 with framing darks",
         {1, 1, 0, 0, 0, 0},
         false,
         true,
         {"IMG-00001MD", "IMG-00001M", "IMG-00001FD", "IMG-00001F"},
         "Finished. Last "},
        {"interlaced 2,1 with framing darks",
         {2, 1, 0, 0, 0, 0},
         true,
         true,
         {"IMG-00001MD", "IMG-00001M", "IMG-00001F", "IMG-00002MD", "IMG-00002M"},
         "Image Run finished"},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        quantities(c.quantities);
        s().setupRun.interlaced = c.interlaced;
        s().setupRun.periodicDarks = c.framingDarks;
        a().toggleStartStop();
        const int ticks = runToTheEnd();
        EXPECT_LT(ticks, 500);
        EXPECT_EQ(saved(), c.files);
        for (const QString& file : c.files)
            EXPECT_TRUE(QFile::exists(images + file + ".fts")) << file.toStdString();
        EXPECT_TRUE(said(0, c.lastWords));
        // Framing darks count towards the total as well: the interlaced 2,1 case saves three
        // images and two darks and ends at 5.
        EXPECT_EQ(s().setupRun.totalCount.text(), QString::number(c.files.size()));
        // Needed beside the tick count, because runToTheEnd also returns early when it finds no
        // timer to tick while the run is still on.
        EXPECT_NE(a().mode(), CaptureMode::FullFrame);
        TearDown();
        // TearDown has just cleared the pointer, yet the core lives on until the next SetUp
        // replaces it. After the last case gtest's own TearDown clears the pointer again.
        g_calls = &calls;
    }
}

TEST_F(RunTest, TheWheelTurnsToEachFilterAndToTheDarkAndWaitsForIt) {
    // One image through each of filters 1 and 2, each with a dark before it, so the wheel has to
    // visit 3, 1, 3, 2. Starting at filter 2 makes sure that even the first move is a real one.
    quantities({1, 1, 0, 0, 0, 0});
    s().setupRun.periodicDarks = true;
    s().wheel.currentFilter = 2;
    a().toggleStartStop();
    // A dark first: the wheel to the dark position, then 5 s for the wheel.
    EXPECT_EQ(rotorCalls(), (std::vector<std::string>{"3"}));
    // The wheel's wait is counted in ticks of one second. The first tick already takes one off, so
    // a wait of 5 s first shows 4.
    EXPECT_EQ(a().timers().waitTimerInterval, 1000);
    a().tick(MainTimer::Wait);
    EXPECT_EQ(messages.back().second, "Waiting for filter wheel -  4");
    runToTheEnd();
    // The whole list since the start, including the first move checked above. The last "2" is sent
    // although the run began at filter 2, because the darks have turned the wheel away in between.
    EXPECT_EQ(rotorCalls(), (std::vector<std::string>{"3", "1", "3", "2"}));
}

// The capture's phase as a run goes: waiting for the wheel after a move, exposing, paused by the
// button (Start continues), idle and not paused once the run has ended.
TEST_F(RunTest, ThePhaseFollowsTheRunThroughTheWheelsWaitAPauseAndTheEnd) {
    // Filter 1 has no images, so the run goes straight to filter 2, and the wheel, standing at 1,
    // has to move before the first exposure.
    quantities({0, 2, 0, 0, 0, 0});
    EXPECT_TRUE(a().isIdle());
    EXPECT_FALSE(a().isPaused()) << "no run yet";
    a().toggleStartStop();
    EXPECT_TRUE(a().isRunning());
    EXPECT_TRUE(a().isTakingFullFrames());
    EXPECT_FALSE(a().isFocusing());
    EXPECT_EQ(rotorCalls(), (std::vector<std::string>{"2"}));
    EXPECT_TRUE(a().isWaitingForWheel()) << "5 s for the wheel after its move";
    // Five ticks count the wheel's wait down and the sixth starts the exposure. The check on the
    // timer ends the loop there, so the exposure itself is not ticked.
    for (int tick = 0; tick < 6 && a().timers().waitTimer; ++tick)
        a().tick(MainTimer::Wait);
    EXPECT_FALSE(a().isWaitingForWheel()) << "exposing";
    EXPECT_TRUE(a().timers().exposureTimer);
    // The same button starts, pauses and continues. Here it breaks off the first exposure, which
    // was not saved yet.
    a().toggleStartStop();
    EXPECT_TRUE(a().isIdle());
    EXPECT_TRUE(a().isPaused()) << "Start continues the run";
    a().toggleStartStop();
    EXPECT_TRUE(a().isRunning());
    EXPECT_FALSE(a().isWaitingForWheel()) << "the wheel stands at its filter already";
    runToTheEnd();
    // The exposure broken off by the pause is taken again under its own number: both planned
    // images are there, with no gap and no third file.
    EXPECT_EQ(saved(), (std::vector<QString>{"IMG-00001F", "IMG-00002F"}));
    EXPECT_TRUE(a().isIdle());
    EXPECT_FALSE(a().isPaused()) << "the run has ended: Start begins afresh";
}

// A wait of n seconds takes n ticks to count down and the exposure starts on the next, hence 16
// for 15 s. A wheel move adds its 5 s to the wait: 3 + 5 = 8, so the first tick shows 7 and the
// ninth starts the exposure. Even with no wait at all one tick of the wait timer comes first.
TEST_F(RunTest, WaitsBeforeTakingCountDownTheSeconds) {
    struct Case {
        // Says whether the run waits before each exposure; when it is false only the wheel's own
        // wait is left.
        const char* name;
        bool always;
        const char* wait;
        bool wheelMove;
        int tickOfExposure; // the waitTimer tick on which the exposure starts
        const char* firstShown;
    };
    const Case cases[] = {
        {"15 s always", true, "15", false, 16, "Waiting Always -  14"},
        {"3 s always and a wheel move", true, "3", true, 9, "Waiting Always -  7"},
        {"0 s always", true, "0", false, 1, nullptr},
        {"a wheel move alone", false, "0", true, 6, "Waiting for filter wheel -  4"},
        {"40 s, beyond 16 bits of milliseconds", true, "40", false, 41, "Waiting Always -  39"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        quantities({1, 0, 0, 0, 0, 0});
        s().setupRun.waitAlways = c.always;
        s().setupRun.waitSeconds = c.wait;
        // The run takes filter 1, so starting at filter 4 forces a move and starting at 1 avoids
        // it.
        s().wheel.currentFilter = c.wheelMove ? 4 : 1;
        a().toggleStartStop();
        int tick = 0;
        // Wheel calls are recorded in the same list, so the loop goes on until the last call is
        // one to the camera. The limit of 100 ticks turns a wait that does not end into a failure.
        while (calls.empty() || calls.back().name == "Rotor") {
            ASSERT_TRUE(a().timers().waitTimer);
            a().tick(MainTimer::Wait);
            ++tick;
            if (tick == 1 && c.firstShown != nullptr) {
                EXPECT_EQ(messages.back().second, c.firstShown);
            }
            ASSERT_LT(tick, 100);
        }
        EXPECT_EQ(tick, c.tickOfExposure);
        EXPECT_EQ(calls.back().name, "Integrater");
        TearDown();
        g_calls = &calls;
    }
}

TEST_F(RunTest, OnceWaitsBeforeTheFirstExposureAfterTheStartOnly) {
    quantities({1, 0, 0, 0, 0, 0});
    // The single wait belongs to the first start. When the second run begins it is not loaded
    // again: no seconds are left, and the wait timer runs for 1 ms instead of 1000 just to pass on
    // to the exposure.
    s().setupRun.waitOnce = true;
    s().setupRun.waitSeconds = "2";
    a().toggleStartStop();
    EXPECT_EQ(s().runs.waitLeft, 2);
    runToTheEnd();
    ASSERT_EQ(saved().size(), 1u);
    a().toggleStartStop(); // a second run
    EXPECT_EQ(s().runs.waitLeft, 0);
    EXPECT_EQ(a().timers().waitTimerInterval, 1);
}

TEST_F(RunTest, QuickSaveSavesTheImageOnceAndResetKeepsTheNumbersGoing) {
    quantities({5, 5, 0, 0, 0, 0});
    s().runs.runFilter = 1;
    // Marks the shown image as a new one not saved yet. The first save below uses that mark up,
    // which is why the second writes no file and does not raise the total.
    core->imageFiles.newImageShown();
    sequencer().saveShownImage();
    sequencer().saveShownImage();
    EXPECT_EQ(saved(), (std::vector<QString>{"IMG-00001M"}));
    EXPECT_EQ(s().setupRun.totalCount.text(), "1");

    // Reset moves the starting number on by the largest count of a single filter, not by the sum:
    // with 3 and 2 taken, 0 becomes 3. The next image is then number 4 for each filter, past all
    // numbers used so far.
    s().runs.takenCount = {3, 2, 0, 0, 0, 0};
    s().setupRun.startNumber = "0";
    sequencer().resetRun();
    EXPECT_EQ(s().setupRun.startNumber.text(), "3");
    EXPECT_EQ(s().setupRun.totalCount.text(), "0");
    EXPECT_EQ(s().runs.exposureInFilter, 1);
    EXPECT_TRUE(said(0, "Image run reset. Filecount added to Starting to avoid overwrites"));
    EXPECT_EQ(infoText(s().info, InfoField::EndTime), "--:--");
}

TEST_F(RunTest, ContinueStartsTheRunAgainWithTheNextNumbers) {
    quantities({1, 0, 0, 0, 0, 0});
    s().setupRun.repeatRun = true;
    a().toggleStartStop();
    // A repeating run does not become idle, so runToTheEnd would only stop at its limit. The loop
    // counts saved files instead, and the 100 ticks bound it if saving fails.
    for (int ticks = 0; saved().size() < 3 && ticks < 100; ++ticks)
        a().tick(a().timers().waitTimer ? MainTimer::Wait : MainTimer::Exposure);
    EXPECT_EQ(saved(), (std::vector<QString>{"IMG-00001M", "IMG-00002M", "IMG-00003M"}));
    // Each run of one image is followed by a reset that adds 1 to the starting number, which is
    // how every run can count its own images from 1 and still get new names.
    EXPECT_EQ(s().setupRun.startNumber.text(), "3") << "reset after each run";
    EXPECT_EQ(a().mode(), CaptureMode::FullFrame) << "still running";
}

// Images of an earlier run in the save folder: a new run (after a restart, with Continue, or
// a QuickSave) never replaces one of them, nor shares their numbers (its darks would seem to
// belong to their lights). Its numbering moves past the highest number the file prefix has
// there, whatever the suffix, and the Message line says so once.
TEST_F(RunTest, ARunNeverReplacesAnImageSavedBefore) {
    struct Case {
        const char* name;
        std::vector<QString> earlier;
        // Runs after SetUp and after the earlier files were written, so the numbering meets a
        // folder that is already filled.
        std::function<void()> take;
        std::vector<QString> files;
        const char* said; // nullptr: the numbering had no need to move
    };
    // Builds the action for a case rather than running it. The arguments are copied into the
    // returned closure, as it is called long after this lambda has returned.
    const auto run = [this](std::array<int, 6> q, bool interlaced, bool darks) {
        return [=, this] {
            quantities(q);
            s().setupRun.interlaced = interlaced;
            s().setupRun.periodicDarks = darks;
            a().toggleStartStop();
            runToTheEnd();
        };
    };
    // A file counts as earlier only if prefix, five or more digits and ".fts" all fit: in the
    // first case 7R is the highest and "IMG-0003M" is passed over, so the run begins at 8. The
    // move is made once for all filters, so 8M, 9M and 8D still belong together. Where only the
    // lights with number 1 exist, the name 1MD would be free, but the dark takes 2 all the same.
    const Case cases[] = {
        {"non-interlaced 2,0,1 after a restart",
         {"IMG-00001M", "IMG-00002M", "IMG-00001D", "IMG-00007R", "OTHER-00009M", "IMG-0003M"},
         run({2, 0, 1, 0, 0, 0}, false, false),
         {"IMG-00008M", "IMG-00009M", "IMG-00008D"},
         "IMG-00001M.fts exists: numbering continues at 00008"},
        {"interlaced 2,1 with framing darks after a restart",
         {"IMG-00001MD", "IMG-00001M", "IMG-00001F", "IMG-00002MD", "IMG-00002M", "IMG-00005G"},
         run({2, 1, 0, 0, 0, 0}, true, true),
         {"IMG-00006MD", "IMG-00006M", "IMG-00006F", "IMG-00007MD", "IMG-00007M"},
         "IMG-00001MD.fts exists: numbering continues at 00006"},
        {"framing darks after a run without them",
         {"IMG-00001M", "IMG-00001F"},
         run({1, 1, 0, 0, 0, 0}, true, true),
         {"IMG-00002MD", "IMG-00002M", "IMG-00002F"},
         "IMG-00001F.fts exists: numbering continues at 00002"},
        {"Start set back to 0 after a run of this start",
         {},
         [this] {
             quantities({1, 0, 0, 0, 0, 0});
             a().toggleStartStop();
             runToTheEnd();
             s().setupRun.startNumber = "0";
             s().runs.exposureInFilter = 1;
             s().runs.runFilter = 1;
             // Makes the image on show count as unsaved again; the run has saved it already, and
             // without this no second file would be written.
             core->imageFiles.newImageShown();
             sequencer().saveShownImage();
         },
         {"IMG-00001M", "IMG-00002M"},
         "IMG-00001M.fts exists: numbering continues at 00002"},
        {"a folder of other names",
         {"OTHER-00001M", "img-00001M", "IMG-0001M", "IMG-00001M.txt", "IMG-00002M.fit"},
         run({1, 0, 0, 0, 0, 0}, false, false),
         {"IMG-00001M"},
         nullptr},
        {"QuickSave",
         {"IMG-00001M", "IMG-00003B"},
         [this] {
             quantities({5, 0, 0, 0, 0, 0});
             s().runs.runFilter = 1;
             core->imageFiles.newImageShown();
             sequencer().saveShownImage();
         },
         {"IMG-00004M"},
         "IMG-00001M.fts exists: numbering continues at 00004"},
        {"Continue resets and runs again",
         {"IMG-00002M"},
         [this] {
             quantities({1, 0, 0, 0, 0, 0});
             s().setupRun.repeatRun = true;
             a().toggleStartStop();
             for (int ticks = 0; saved().size() < 3 && ticks < 100; ++ticks)
                 a().tick(a().timers().waitTimer ? MainTimer::Wait : MainTimer::Exposure);
         },
         {"IMG-00001M", "IMG-00003M", "IMG-00004M"},
         "IMG-00002M.fts exists: numbering continues at 00003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (const QString& name : c.earlier) {
            // Names with a dot bring their own ending, such as ".txt"; the others get ".fts".
            const QString file = images + name + (name.contains('.') ? "" : ".fts");
            QFile earlier(file);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            // The name is part of the contents, so the later comparison notices a file that was
            // swapped with another as well as one written over.
            earlier.write("taken earlier: " + name.toUtf8());
        }
        c.take();
        EXPECT_EQ(saved(), c.files);
        for (const QString& name : c.earlier) {
            QFile earlier(images + name + (name.contains('.') ? "" : ".fts"));
            ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
            EXPECT_EQ(earlier.readAll(), "taken earlier: " + name.toUtf8()) << name.toStdString();
        }
        for (const QString& name : c.files)
            EXPECT_TRUE(QFile::exists(images + name + ".fts")) << name.toStdString();
        // The notice has to come exactly once, although several images follow the move: after it
        // the new numbers are free and there is no reason to say it again.
        int notices = 0;
        for (const auto& [status, text] : messages)
            if (text.contains("exists: numbering continues")) {
                ++notices;
                EXPECT_EQ(status, 0);
                EXPECT_EQ(text, c.said);
            }
        EXPECT_EQ(notices, c.said != nullptr ? 1 : 0);
        TearDown();
        g_calls = &calls;
    }
}

// Should the numbering have nowhere to go, the image is not saved rather than replacing one.
TEST_F(RunTest, ANameThatCannotMovePastAnEarlierImageIsNotSaved) {
    quantities({1, 0, 0, 0, 0, 0});
    // The number used is the start plus the image's count: 2147483646 + 1 = 2147483647, the
    // largest 32-bit signed value. That name is taken, and there is no higher number to go on to.
    s().setupRun.startNumber = "2147483646"; // the next number is the highest a run counts to
    QFile earlier(images + "IMG-2147483647M.fts");
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("taken earlier");
    earlier.close();
    a().toggleStartStop();
    runToTheEnd();
    EXPECT_TRUE(saved().empty());
    EXPECT_EQ(core->messageStatus(), 1);
    EXPECT_TRUE(core->messageText().contains("IMG-2147483647M.fts exists"))
        << core->messageText().toStdString();
    // The file is opened afresh for reading, so the check sees what is on the disk after the run.
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "taken earlier");
}

TEST_F(RunTest, AFailedSaveIsSaidInRedAndPausesTheRun) {
    quantities({3, 0, 0, 0, 0, 0});
    // The folder is not created, so the first of the three images already fails. The total stays
    // 0, since only images really saved are counted.
    s().files.saveFolder = dir.path() + "/missing/";
    a().toggleStartStop();
    runToTheEnd();
    EXPECT_TRUE(saved().empty());
    EXPECT_EQ(core->messageStatus(), 1);
    EXPECT_TRUE(
        core->messageText().startsWith("Not saved: " + dir.path() + "/missing/IMG-00001M.fts"))
        << core->messageText().toStdString();
    EXPECT_TRUE(core->messageText().endsWith("the folder does not exist"));
    // The image still counts as unsaved, so a later save is not skipped as a repeat.
    EXPECT_FALSE(s().files.shownImageSaved);
    EXPECT_NE(a().mode(), CaptureMode::FullFrame) << "paused";
    EXPECT_EQ(s().setupRun.totalCount.text(), "0");
}

// Every way a capture stops, as the operator sees it: the camera idle, no timer of the main
// window running (so no exposure comes later), and the start button offering the next start.
TEST_F(RunTest, EveryStopLeavesNoTimerRunningAndTheButtonOfferingAStart) {
    struct Case {
        const char* name;
        bool focusDisplay;
        bool saveImages;
        bool interlaced;
        // Called after SetUp and the start, so it acts on the core of its own case. For runs that
        // end by themselves it simply ticks to the end.
        std::function<void()> stop; // from a running capture
        const char* caption;
        const char* lastWords; // "" when the case says nothing of its own
    } cases[] = {
        {"focus mode stopped by its button", true, false, false, [this] { a().toggleFocusMode(); },
         "Start Focus", "Focus Mode Stopped"},
        {"full frames paused by the button", false, false, false, [this] { a().toggleStartStop(); },
         "Start Full", "Waiting"},
        {"the histogram's Ok during focus mode", true, false, false,
         [this] { core->contrast.histogramOk(); }, "Start Focus", "Focus Mode Stopped"},
        {"the histogram's Ok during a saving focus-mode run", true, true, false,
         [this] { core->contrast.histogramOk(); }, "Start Focus",
         "Paused. Start will Continue. Press Reset to restart run"},
        {"a full-frame run in order that ends", false, true, false, [this] { runToTheEnd(); },
         "Start Full", "Finished. Last "},
        {"an interlaced full-frame run that ends", false, true, true, [this] { runToTheEnd(); },
         "Start Full", "Image Run finished"},
        {"a focus-mode run in order that ends", true, true, false, [this] { runToTheEnd(); },
         "Start Focus ", "Finished. Last FOCUSMODE "},
        {"a failed save", false, true, false,
         [this] {
             s().files.saveFolder = dir.path() + "/missing/";
             runToTheEnd();
         },
         "Start Full", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        quantities({2, 0, 0, 0, 0, 0});
        s().setupRun.saveImages = c.saveImages;
        s().setupRun.interlaced = c.interlaced;
        s().run.focusDisplay = c.focusDisplay;
        s().run.focusScale = 1;
        s().run.focusSlider = 1;
        if (c.focusDisplay)
            a().toggleFocusMode();
        else
            a().toggleStartStop();
        ASSERT_NE(a().mode(), CaptureMode::Idle);
        // One exposure under way when the stop comes.
        if (a().timers().waitTimer) a().tick(MainTimer::Wait);
        ASSERT_TRUE(a().timers().exposureTimer);
        c.stop();
        EXPECT_EQ(a().mode(), CaptureMode::Idle);
        EXPECT_EQ(startStopCaption(s().run.startStop), c.caption);
        const MainTimers& t = a().timers();
        // Checked apart from the mode, because a timer left on could still start an exposure in a
        // capture that calls itself idle.
        EXPECT_FALSE(t.exposureTimer || t.fineExposureTimer || t.waitTimer || t.countdownTimer ||
                     t.runTimer);
        if (*c.lastWords != 0) {
            EXPECT_TRUE(said(0, c.lastWords));
        }
        // Nothing more reaches the camera until the next start.
        calls.clear();
        // Fires the timers' handlers once more, as a tick already on its way at the stop would.
        // Being idle, the capture must let them pass without a call to the camera.
        a().tick(MainTimer::Exposure);
        a().tick(MainTimer::Wait);
        EXPECT_TRUE(calls.empty());
    }
}

// The first pixel of a 16-bit FITS file, as its BZERO gives it back.
int firstPixel(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray bytes = file.readAll();
    qsizetype end = -1;
    // A header is made of 80-byte cards, so only whole steps of 80 are looked at; the letters END
    // elsewhere, in a value or a comment, do not stop the search.
    for (qsizetype card = 0; card + 80 <= bytes.size(); card += 80)
        if (bytes.mid(card, 8) == "END     ") {
            end = card + 80;
            break;
        }
    if (end < 0) return -1;
    const QRegularExpressionMatch bzero =
        QRegularExpression(QStringLiteral("BZERO\\s*=\\s*\\+?(\\d+)"))
            .match(QString::fromLatin1(bytes));
    // The data begin at the next multiple of 2880 bytes after the END card. A header that ends at
    // byte 2960 gives (2960 + 2879) / 2880 = 2, so the data start at 5760; one that ends at
    // exactly 2880 is not pushed further.
    const qsizetype data = (end + 2879) / 2880 * 2880;
    if (data + 2 > bytes.size()) return -1;
    // FITS stores the high byte first and the number signed. The casts to uint8_t keep a byte
    // above 127 from spreading its sign over the other one. With a BZERO of 32768, a stored -28526
    // gives back 4242.
    const auto stored = static_cast<int16_t>((static_cast<uint8_t>(bytes[data]) << 8) |
                                             static_cast<uint8_t>(bytes[data + 1]));
    return stored + (bzero.hasMatch() ? bzero.captured(1).toInt() : 0);
}

// The steps after a readout hand the frame along in their order: a run saving raw images saves it
// as read, one saving processed images after the kept dark was subtracted; the copy Undo brings
// back holds it as read. A read puts 4242 into the first pixel; the dark holds 1000 there.
TEST_F(RunTest, TheStepsAfterAReadoutSaveTheFrameAsReadOrWithTheDarkSubtracted) {
    struct Case {
        const char* name;
        bool focus;
        bool processed;
        int saved; // the first pixel of the file
    } cases[] = {
        {"full frame, raw", false, false, 4242},
        {"full frame, processed", false, true, 3242},
        {"focus frame, raw", true, false, 4242},
        {"focus frame, processed", true, true, 3242},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        quantities({1, 0, 0, 0, 0, 0});
        s().setupRun.saveProcessed = c.processed;
        s().run.focusDisplay = c.focus;
        s().run.focusScale = 1;
        s().run.focusSlider = 1;
        // Taken after SetUp, so it refers to the present core's buffer. The run reads its frame
        // into the same buffer, which is why it can be looked at again at the end.
        FrameBuffer& buffer = c.focus ? s().frames.focusBuffer : s().frames.fullBuffer;
        std::fill(buffer.pixels.begin(), buffer.pixels.end(), uint16_t{1000});
        s().capture.focusTaken = true;
        // The frame filled with 1000 becomes the dark, so this has to come before the run, which
        // overwrites the buffer. Every later frame then loses 1000 per pixel: 4242 - 1000 = 3242.
        core->darks.keepAsDark();
        core->darks.setSubtractDarks(true);
        if (c.focus)
            a().toggleFocusMode();
        else
            a().toggleStartStop();
        runToTheEnd();
        ASSERT_EQ(saved(), (std::vector<QString>{"IMG-00001M"}));
        EXPECT_EQ(firstPixel(images + "IMG-00001M.fts"), c.saved);
        // Holds for the raw cases too: there the file has 4242 while the screen shows 3242, so the
        // raw save must come before the subtraction.
        EXPECT_EQ(buffer.pixels[0], 3242) << "shown with the dark subtracted";
        if (!c.focus) {
            EXPECT_EQ(s().frames.undoBuffer.pixels[0], 4242) << "Undo: as read";
        }
    }
}

TEST_F(RunTest, SuffixesOfPositionsNotTakenDoNotStopARun) {
    // The CFW-8's sixth position has the suffix "n/a" and no images.
    quantities({1, 0, 0, 0, 0, 0});
    // The slash would be a folder separator in a file name. It does no harm here because position
    // 6 has no images, so its suffix does not go into any name.
    s().setupRun.fileSuffixes[5] = "n/a";
    a().toggleStartStop();
    runToTheEnd();
    EXPECT_EQ(saved(), (std::vector<QString>{"IMG-00001M"}));
}

TEST_F(RunTest, CountsBeyond32767) {
    // 40000 does not fit a signed 16-bit number, so a count kept in one would come out wrong in
    // the planned quantities.
    quantities({40000, 0, 0, 0, 0, 0});
    s().setupRun.startNumber = "99998";
    s().runs.runFilter = 1;
    sequencer().readQuantities();
    EXPECT_EQ(s().runs.plannedQuantities[0], 40000);
    core->imageFiles.newImageShown();
    sequencer().saveShownImage();
    EXPECT_EQ(saved(), (std::vector<QString>{"IMG-99999M"}));
    // Without a new image the second save would be skipped as a repeat. The number goes from 99998
    // + 1 = 99999 to 100000, which is written in full rather than cut to five digits.
    core->imageFiles.newImageShown();
    sequencer().saveShownImage();
    EXPECT_EQ(saved().back(), "IMG-100000M") << "past five digits the number grows";
}

TEST_F(RunTest, AFilePrefixThatLeavesTheSaveFolderIsRefused) {
    // The first prefix climbs out of the save folder and the second goes down into another one.
    // Both have to fail with an error message and leave no file.
    for (const char* prefix : {"../IMG-", "sub/IMG-"}) {
        SCOPED_TRACE(prefix);
        SetUp();
        quantities({1, 0, 0, 0, 0, 0});
        s().setupRun.filePrefix = prefix;
        a().toggleStartStop();
        runToTheEnd();
        EXPECT_EQ(core->messageStatus(), 1);
        EXPECT_EQ(QDir(images).entryList({"*.fts"}, QDir::Files).size(), 0);
        // "../IMG-" would put the image in the folder above, so that place is looked at as well as
        // the save folder.
        QDir parent(images);
        parent.cdUp();
        EXPECT_FALSE(QFile::exists(parent.filePath("IMG-00001M.fts")));
        TearDown();
        g_calls = &calls;
    }
}

// --- the run's figures ---

TEST_F(RunTest, TheRunsFiguresFollowTheQuantitiesTheExposureAndTheClock) {
    struct Case {
        const char* name;
        std::array<int, 6> q;
        bool saveAll, interlaced, darks;
        int exposure; // seconds
        int clockAt;
        const char* remaining;
        const char* end;
        const char* total;
    };
    const Case cases[] = {
        {"one image",
         {1, 0, 0, 0, 0, 0},
         false,
         false,
         false,
         10,
         12 * 3600,
         "00:00:10",
         "12:00",
         "1"},
        {"2,0,1 with darks",
         {2, 0, 1, 0, 0, 0},
         true,
         false,
         true,
         10,
         12 * 3600,
         "00:01:00",
         "12:01",
         "5"},
        {"interlaced 3,1 with darks",
         {3, 1, 0, 0, 0, 0},
         true,
         true,
         true,
         10,
         0,
         "00:01:20",
         "00:01",
         "7"},
        {"past midnight",
         {2, 0, 0, 0, 0, 0},
         true,
         false,
         false,
         300,
         23 * 3600 + 55 * 60,
         "00:15:00",
         "00:10",
         "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quantities(c.q);
        s().setupRun.saveImages = c.saveAll;
        s().setupRun.interlaced = c.interlaced;
        s().setupRun.periodicDarks = c.darks;
        s().run.fullFrameScale = 1;
        s().run.fullFrameSlider = c.exposure;
        // The cases share one core, with no SetUp between them. Pressing the button again in a
        // later case would pause the run, so it is pressed only if full frames are not being taken
        // yet.
        if (!a().isTakingFullFrames()) a().toggleStartStop();
        // What the run has taken and the seconds left of an exposure enter the figures too, so
        // both are cleared to make the expected times depend on the case alone.
        s().runs.takenCount.fill(0);
        s().capture.countdownSeconds = 0;
        s().capture.downloadTimeFull = "";
        clock = c.clockAt;
        sequencer().updateRunFigures();
        EXPECT_EQ(infoText(s().info, InfoField::RunLeft), c.remaining);
        EXPECT_EQ(infoText(s().info, InfoField::EndTime), c.end);
        EXPECT_EQ(infoText(s().info, InfoField::RunTotal), c.total);
        EXPECT_EQ(s().capture.downloadTimeFull.text(), "0") << "an empty download time counts as 0";
    }
}

// --- filter changes ---

// After a start, and after the wheel's type or port changed, the stored position is a belief
// only: the first move to it turns a motorised wheel all the same; the next one does not.
TEST_F(RunTest, TheFirstMoveOfAMotorisedWheelAlwaysSendsItsPulses) {
    struct Case {
        const char* name;
        // The number behind the WheelType: 1 is the Homeyer, 2 the CFW-8 and 3 the manual wheel.
        int wheelType;
        std::function<void()> change; // what happens before the move; nullptr: a fresh start
        size_t pulseTrains;           // Rotor calls of the first move to the stored position
    };
    const Case cases[] = {
        {"Homeyer after a start", 1, nullptr, 1},
        {"CFW-8 after a start", 2, nullptr, 1},
        {"manual wheel after a start", 3, nullptr, 0},
        {"the wheel's port changed", 1, [this] { core->filterTransport.setWheelPortLpt(2); }, 1},
        {"the same port chosen again", 1, [this] { core->filterTransport.setWheelPortLpt(1); }, 0},
        {"the wheel's type changed", 1,
         [this] {
             core->filterTransport.load();
             core->filterTransport.setUseCfw8(true);
             core->filterTransportOk();
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        s().wheel.type = static_cast<WheelType>(c.wheelType);
        s().wheel.portLpt = 1;
        s().wheel.portCom = 0;
        s().camera.hiResTimers = 1;
        s().wheel.currentFilter = 3;
        // A fresh start is played by clearing the flag. In the other cases the wheel counts as
        // driven, so pulses can only come from what the change did to that belief.
        s().wheel.driven = c.change == nullptr ? false : true;
        if (c.change) c.change();
        // Only the calls of the moves below are to be counted, not one made by the change itself.
        calls.clear();
        wheel().moveTo(3);
        // The wheel is asked for the position it is already stored at, so a call here shows that
        // the stored value was not relied on. The manual wheel has no motor and so gets none.
        EXPECT_EQ(rotorCalls().size(), c.pulseTrains);
        wheel().moveTo(3);
        EXPECT_EQ(rotorCalls().size(), c.pulseTrains) << "the second move to it sends nothing";
        TearDown();
        g_calls = &calls;
    }
}

// The steps build on each other: the position and the Info window's filter left by one are what
// the next starts from, so their order matters.
TEST_F(RunTest, FilterChangesFollowTheWheelType) {
    // Already there: the name, nothing else.
    s().wheel.currentFilter = 2;
    wheel().moveTo(2);
    EXPECT_EQ(s().info.currentFilter, "Flat");
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(s().wheel.wheelMoved);

    // The CFW-8 on COM2.
    s().wheel.type = WheelType::Cfw8;
    s().wheel.portCom = 2;
    s().wheel.portLpt = 0;
    s().camera.delayUnit = 7;
    wheel().moveTo(5);
    EXPECT_EQ(s().info.currentFilter, "Dark");
    EXPECT_EQ(messages.back().second, "Switching to filter  5");
    ASSERT_EQ(calls.size(), 1u);
    // The 7 is the delay unit set above and the 5, at index 3, is the position; rotorCalls relies
    // on that place in the list.
    EXPECT_EQ(calls[0].args, (std::vector<int>{0, 2, 7, 5, 2}));
    EXPECT_EQ(s().wheel.currentFilter, 5);
    EXPECT_TRUE(s().wheel.wheelMoved);

    // A manual wheel prompts; the Info window's filter stays.
    s().wheel.type = WheelType::Manual;
    wheel().moveTo(4);
    EXPECT_EQ(s().wheel.manualPrompt, "Manually switch to the Red filter and press OK");
    EXPECT_TRUE(s().wheel.manualPromptShown);
    // "Dark" is left over from the CFW-8's move to position 5. The manual wheel only asks the
    // operator, so the text does not change to "Red" here.
    EXPECT_EQ(s().info.currentFilter, "Dark");
    wheel().moveToDark();
    EXPECT_EQ(s().wheel.manualPrompt, "Manually switch to the Dark filter and press OK");

    // No wheel: nothing at all.
    s().wheel.type = WheelType::None;
    const int16_t before = s().wheel.currentFilter;
    wheel().moveToDark();
    EXPECT_EQ(s().wheel.currentFilter, before);

    // ZOF: the pressed filter's quantity 1, the others 0.
    s().setupRun.zeroOtherFilters = true;
    quantities({4, 4, 4, 4, 4, 4});
    wheel().chooseFilter(4);
    for (size_t n = 0; n < 6; ++n)
        EXPECT_EQ(s().setupRun.quantities[n].text(), n == 3 ? "1" : "0") << n;
}

// --- FITS files ---

TEST_F(RunTest, HeaderCardsHoldStandardValues) {
    struct Case {
        const char* keyword;
        const char* value;
        const char* valueField; // what stands from column 1 up to the comment
        const char* comment;
    };
    const Case cases[] = {
        {"OBJECT", "M42", "OBJECT  = 'M42'", " /"},
        {"OBJECT", "", "OBJECT  = ''", " /"},
        {"OBSERVER", "O'Brien", "OBSERVER= 'O''Brien'", " /"},
        {"EXPTIME", "", "EXPTIME =", " / Exposure time in Seconds"},
        {"APERTURE", "203", "APERTURE= 203", " / mm"},
        {"FOCALLEN", "about 2 m", "FOCALLEN= 'about 2 m'", " / mm"},
        {"LONGKEYWORD", "x", "LONGKEYW= 'x'", " /"},
    };
    for (const Case& c : cases) {
        // The comment starts after column 30 when the value is shorter, and the card is filled
        // with spaces to 80.
        const QString expected =
            (QString(c.valueField).leftJustified(30) + c.comment).leftJustified(80);
        EXPECT_EQ(fitsCard(c.keyword, c.value, c.comment), expected) << c.keyword;
    }
    // A value past column 30 keeps its closing quote and the comment follows it; only the
    // comment is cut at column 80.
    EXPECT_EQ(fitsCard("DATE-OBS", "2026-12-13T21:15:03", " / Updated when saved"),
              QString("DATE-OBS= '2026-12-13T21:15:03' / Updated when saved").leftJustified(80));
    const QString longComment = fitsCard("OBJECT", "M42", " / " + QString(100, 'x'));
    EXPECT_EQ(longComment.size(), 80);
    EXPECT_TRUE(longComment.startsWith("OBJECT  = 'M42'"));
}

using ombrel::testing::runCommand;

TEST_F(RunTest, OtherFitsSoftwareReadsTheSavedHeaderWithoutAWarning) {
    // The rows are reached by index: 0 is OBJECT, 1 OBSERVER and 9 APERTURE, as the values read
    // back below show.
    s().files.fitsRows[0].value = "M42";
    s().files.fitsRows[1].value = "O'Brien";
    s().files.fitsRows[9].value = "203";
    // A fixed time makes DATE-OBS predictable, so the whole output can be compared as text.
    core->imageFiles.clock = [] {
        return QDateTime(QDate(2026, 12, 13), QTime(22, 15, 3), Qt::UTC);
    };
    quantities({1, 1, 0, 0, 0, 0});
    s().setupRun.periodicDarks = true;
    a().toggleStartStop();
    runToTheEnd();
    // Two filters with a dark each: 1MD, 1M, 1FD, 1F. One dark and one light are enough for the
    // header checks.
    ASSERT_EQ(saved().size(), 4u);
    const std::string dark = (images + "IMG-00001MD.fts").toStdString();
    const std::string light = (images + "IMG-00001F.fts").toStdString();
    std::string out;
    // The script is passed to the shell in double quotes, so it uses single quotes only. Its
    // warning filter turns each warning into an exception, which makes the command return
    // something other than 0 and fails the test.
    const std::string script =
        "import sys, warnings\n"
        "warnings.simplefilter('error')\n"
        "from astropy.io import fits\n"
        "for name in sys.argv[1:]:\n"
        "    h = fits.getheader(name)\n"
        "    print(repr(h['OBJECT']), repr(h['OBSERVER']), h['DATE-OBS'], h['IMAGETYP'],\n"
        "          h['FILTER'], h['XBINNING'], h['INSTRUME'], repr(h['EXPTIME']),\n"
        "          repr(h['APERTURE']), repr(h['TELESCOP']))\n";
    ASSERT_EQ(runCommand(std::string(OMBREL_ASTROPY_PYTHON) + " -c \"" + script + "\" '" + dark +
                             "' '" + light + "'",
                         out),
              0)
        << out;
    // Both files carry the same object and time and differ in the frame type and the filter: the
    // dark names the position the wheel stood at, "Dark", although its file name has the suffix of
    // filter 1.
    EXPECT_EQ(out, "'M42' \"O'Brien\" 2026-12-13T22:15:03 Dark Frame Dark 1 SXL-8 1 203 ''\n"
                   "'M42' \"O'Brien\" 2026-12-13T22:15:03 Light Frame Flat 1 SXL-8 1 203 ''\n");
    // No error; the only warnings are the numeric keywords left without a value on purpose
    // (CCD-TEMP, FOCALLEN: nothing was typed for them).
    for (const std::string& file : {dark, light}) {
        runCommand(std::string(OMBREL_FITSVERIFY) + " '" + file + "'", out);
        // The check goes by the summary in the output rather than by the command's result, as
        // warnings are expected here and only errors are not.
        EXPECT_NE(out.find("warning(s) and 0 error(s)."), std::string::npos) << out;
        size_t at = 0;
        int warnings = 0;
        while ((at = out.find("*** Warning", at)) != std::string::npos) {
            const std::string line = out.substr(at, out.find('\n', at) - at);
            EXPECT_NE(line.find("has a null value"), std::string::npos) << line;
            ++warnings;
            // Moves the search past the warning just found; otherwise find would return the same
            // place again and the loop would not end.
            ++at;
        }
        EXPECT_EQ(warnings, 2) << out;
    }
}

TEST_F(RunTest, LoadRefusesWhatDoesNotFitAndLoadsWhatDoes) {
    // A focus-sized file, then a full frame, written through the program's own save.
    s().run.focusDisplay = false;
    // Neighbouring pixels differ, so a shifted or swapped row would show. The cast wraps after
    // 65535, so values in the upper half of the 16-bit range are tested as well if the frame is
    // large enough.
    for (size_t i = 0; i < s().frames.fullBuffer.pixels.size(); ++i)
        s().frames.fullBuffer.pixels[i] = static_cast<uint16_t>(i);
    s().files.currentFile = "full";
    s().frames.shown = FrameKind::Full;
    ASSERT_TRUE(core->imageFiles.saveShownFrame().saved);
    const std::vector<uint16_t> full = s().frames.fullBuffer.pixels;
    // Clears the buffer after the copy was taken, so the comparison can only succeed if the load
    // really filled it again.
    std::fill(s().frames.fullBuffer.pixels.begin(), s().frames.fullBuffer.pixels.end(), 0);
    core->imageFiles.loadFile(images + "full.fts");
    EXPECT_EQ(s().frames.fullBuffer.pixels, full);

    // Too large for this camera's frame: nothing is read.
    core->camera.setBin2x2(true);
    core->camera.selectModel(CameraModel::Sxl8);
    std::fill(s().frames.fullBuffer.pixels.begin(), s().frames.fullBuffer.pixels.end(), 7);
    core->imageFiles.loadFile(images + "full.fts");
    EXPECT_EQ(core->messageStatus(), 1);
    EXPECT_TRUE(core->messageText().contains("do not fit")) << core->messageText().toStdString();
    // The 7 filled in before the load is still there, so the refusal came before the buffer was
    // touched.
    EXPECT_EQ(s().frames.fullBuffer.pixels[0], 7);

    core->imageFiles.loadFile(dir.path() + "/full.txt");
    EXPECT_EQ(core->messageText(), "Not a valid Fits File");

    // A floating-point file is refused.
    std::string out;
    const std::string floats = (dir.path() + "/float.fits").toStdString();
    ASSERT_EQ(runCommand(std::string(OMBREL_ASTROPY_PYTHON) +
                             " -c \"import numpy as n; from astropy.io import fits; "
                             "fits.writeto('" +
                             floats + "', n.zeros((20, 20), dtype='float32'))\"",
                         out),
              0)
        << out;
    core->imageFiles.loadFile(QString::fromStdString(floats));
    EXPECT_TRUE(core->messageText().contains("BITPIX -32")) << core->messageText().toStdString();
}

// The log of the night, read back: the text of each line after its time and level.
QStringList logged(Core& core, const char* level) {
    // Lines may still be waiting to be written, so they are sent to the file before it is read.
    core.nightLog.flush();
    QFile file(core.nightLog.file());
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList texts;
    const QString mark = QStringLiteral(" %1 ").arg(QLatin1String(level));
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(mark);
        // The time takes 23 characters, so the level has to stand right behind it. A line of
        // another level that merely has the word " info " in its text is found further along and
        // left out.
        if (at == 23) texts << line.mid(at + mark.size()); // after "yyyy-MM-ddTHH:mm:ss.zzz"
    }
    return texts;
}

// The log follows a run: its start with the plan, then each wheel move and each image saved
// with its file name in the order they happened, then its end.
TEST_F(RunTest, TheLogFollowsARunStepByStep) {
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "in order");
        SetUp();
        quantities({2, 0, 1, 0, 0, 0});
        s().setupRun.interlaced = interlaced;
        s().setupRun.periodicDarks = true;
        a().toggleStartStop();
        runToTheEnd();
        // Picks the lines that mark progress and drops the rest, such as the countdowns. "inished"
        // without its first letter fits both "Finished. Last " and "Image Run finished".
        const auto step = [](const QString& text) {
            return text.startsWith("Switching to filter") || text.startsWith("Saved ") ||
                   text.contains("inished");
        };
        QStringList expected = {
            QStringLiteral("Run started (full frame): quantities 2 0 1 0 0 0, %1, framing darks, "
                           "saved as %2IMG-")
                .arg(interlaced ? "interlaced" : "in order", images)};
        // The expected steps are taken from the messages the observer recorded, so the log is
        // checked against what the operator was told, in the same order, rather than against a
        // fixed list.
        for (const auto& [status, text] : messages)
            if (status == 0 && step(text)) expected << text;
        QStringList steps;
        for (const QString& text : logged(*core, "info"))
            if (text.startsWith("Run started") || step(text)) steps << text;
        EXPECT_EQ(steps, expected);
        // Both orders come to five files: in order it is a dark and two images, then a dark and
        // one; interlaced it is a dark and two images, then a dark and one.
        EXPECT_EQ(steps.filter(QRegularExpression("^Saved .*\\.fts$")).size(), 5)
            << "two light frames through filter 1, one through 3, a dark before each block";
        EXPECT_TRUE(steps.last().contains("inished")) << steps.last().toStdString();
        TearDown();
        g_calls = &calls;
    }
}

// The line is compared whole, so the log must name the full path and the reason together, at the
// level "error".
TEST_F(RunTest, AFailedSaveIsAnErrorLineWithTheFileAndTheReason) {
    quantities({1, 0, 0, 0, 0, 0});
    s().files.saveFolder = images + "gone/";
    a().toggleStartStop();
    runToTheEnd();
    EXPECT_TRUE(logged(*core, "error")
                    .contains("Not saved: " + images +
                              "gone/IMG-00001M.fts: the folder does not "
                              "exist"))
        << logged(*core, "error").join("\n").toStdString();
}

} // namespace
} // namespace ombrel::core
