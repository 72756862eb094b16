// Exposures and readouts without a screen or a camera: the routines called for each model and
// interface, the exposure scales, focus mode and full frames tick by tick, pause, the focus
// display switch, the download time and the ticks that fall due during a read.
#include "app/core/Core.hpp"
#include "app/core/camera/CameraNames.hpp"
#include "portio/portio.hpp"
#include "tests/core/recorded_camera.hpp"
#include "tests/support/arrange_state.hpp"
#include "tests/support/recording_trace.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ombrel::core {
namespace {

using test::Call;
using test::g_calls;
using test::Recorder;
using test::Runner;

// Plays the operator, the timers and the clock for the capture code: a test presses toggles, hands
// ticks to tick() one at a time, and then compares the recorded routine calls, messages, captions
// and state. The camera routines come from the recorder, which logs into calls through the global
// g_calls, and the runner's duringCall hook lets a test act while a camera call is in progress.
// Time moves only when a test ticks or changes clock. Calls and messages pile up through a test,
// so tests clear calls before the step they want to check.
class CaptureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The recorded calls go through this global pointer to a member of the fixture, so
        // TearDown must reset it before the vector goes away.
        g_calls = &calls;
        CoreOptions options;
        options.settingsPath = dir.path() + "/Ombrel.ini";
        options.libraryFolder = OMBREL_BIN_DIR; // the real image library draws the bitmaps
        options.programFolder = dir.path();
        core = std::make_unique<Core>(options);
        core->messageObserver = [this](int16_t, const QString& text) { messages.push_back(text); };
        Core& c = *core;
        c.initialState();
        c.loadSettings();
        // These overrides follow loadSettings so that loading cannot replace them, and precede
        // resizeBuffers, which sizes the buffers from the state. The position 206, 206 is the
        // starting point of the window arguments that the focus tests expect.
        test::arrange(c).focusFrame.focusX = 206;
        test::arrange(c).focusFrame.focusY = 206;
        test::arrange(c).stretch.applyStretch = false; // the frames as read
        c.focusFrame.resizeBuffers();
        c.camera.selectStoredModel();
        c.capture.setRoutineSource(recorder);
        auto runner = std::make_unique<Runner>();
        // setRunner takes ownership, so the fixture keeps only a plain pointer for setting
        // duringCall later. The local variable hides the member of the same name, hence this->.
        this->runner = runner.get();
        c.capture.setRunner(std::move(runner));
        // Replaces the time of day with a number the tests move by hand, which makes download
        // times exact and lets a test cross midnight.
        c.capture.secondsOfDay = [this] { return clock; };
        // The setup itself may call routines and send messages; dropping them lets each test count
        // from nothing.
        calls.clear();
        messages.clear();
    }
    void TearDown() override { g_calls = nullptr; }

    Capture& a() { return core->capture; }
    ProgramState& s() { return test::arrange(*core); }
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (const Call& c : calls)
            n.push_back(c.name);
        return n;
    }
    // Looks for the exact text anywhere in the messages since SetUp, so it says nothing about
    // order; tests that care which message came last use messages.back().
    bool said(const char* text) const {
        return std::find(messages.begin(), messages.end(), QString(text)) != messages.end();
    }

    QTemporaryDir dir;
    std::unique_ptr<Core> core;
    Recorder recorder;
    Runner* runner = nullptr;
    std::vector<Call> calls;
    std::vector<QString> messages;
    int clock = 1000;
};

using Names = std::vector<std::string>;

TEST(ExposureScaleTest, ScaleAndSliderGiveTimerIntervalTicksAndSeconds) {
    // Scale 0 counts minutes and scale 1 seconds, with one tick per unit: slider 2 on scale 0 is 2
    // ticks of 60000 ms, 120 seconds. Scales 2 and 3 count tenths and hundredths and put the whole
    // exposure into a single tick of the fine timer: 15 tenths or 150 hundredths are both one tick
    // of 1500 ms. Their whole seconds are rounded with halves going to the even number, so 500 ms
    // gives 0 and 1500 ms gives 2.
    struct Case {
        int index, slider;
        MainTimer timer;
        int interval, ticks, seconds;
    } cases[] = {
        {1, 1, MainTimer::Exposure, 1000, 1, 1},
        {1, 30, MainTimer::Exposure, 1000, 30, 30},
        {0, 2, MainTimer::Exposure, 60000, 2, 120},
        {2, 5, MainTimer::FineExposure, 500, 1, 0},
        {2, 15, MainTimer::FineExposure, 1500, 1, 2},
        {3, 50, MainTimer::FineExposure, 500, 1, 0},
        {3, 100, MainTimer::FineExposure, 1000, 1, 1},
        {3, 150, MainTimer::FineExposure, 1500, 1, 2},
    };
    for (const Case& c : cases) {
        const ExposureScale e = exposureScale(c.index, c.slider);
        EXPECT_EQ(e.timer, c.timer) << c.index << "/" << c.slider;
        EXPECT_EQ(e.interval, c.interval) << c.index << "/" << c.slider;
        EXPECT_EQ(e.ticks, c.ticks) << c.index << "/" << c.slider;
        EXPECT_EQ(e.seconds, c.seconds) << c.index << "/" << c.slider;
    }
}

// The routine of each step for each model, interface and binning, and where a focus window
// lands on the sensor.
TEST(CameraRoutinesTest, EachModelInterfaceAndBinningHasItsRoutinesAndWindow) {
    struct Case {
        CameraModel model;
        bool fast, binned;
        const char* full;
        const char* focus;
        FocusWindow window;
    } cases[] = {
        {CameraModel::Sxl8, false, false, "Frameread", "Lineread", {102, 90, 30, 40}},
        {CameraModel::Sxl8, true, false, "Frameread", "Lineread", {102, 90, 30, 40}},
        {CameraModel::Sxl8, false, true, "Frameread2b2", "Lineread2b2", {100, 90, 30, 40}},
        {CameraModel::Hx516, false, false, "Frameread", "Lineread", {100, 100, 30, 40}},
        {CameraModel::Hx516, true, false, "FastFrameread", "FastLineread", {100, 92, 30, 40}},
        {CameraModel::Mx516, true, true, "FastFrameread2b2", "FastLineread2b2", {100, 92, 30, 40}},
        {CameraModel::Mx516, false, true, "Frameread2b2", "Lineread2b2", {100, 100, 30, 40}},
    };
    // The same drawn window goes into every case, so each expected window shows the shift
    // directly: the SXL8 reads 10 rows higher, and 2 columns further right when not binned; the
    // fast interface reads 8 rows higher; the normal interface of the other two models reads it
    // unshifted.
    const FocusWindow shown{100, 100, 30, 40};
    for (const Case& c : cases) {
        // The fast flag is only a wish: the SXL8 case with it set expects the same routines and
        // window as the case without.
        const CameraInterface iface = interfaceOf(c.model, c.fast);
        EXPECT_EQ(fullReadRoutine(c.model, iface, c.binned), c.full);
        EXPECT_EQ(focusReadRoutine(c.model, iface, c.binned), c.focus);
        EXPECT_EQ(focusReadWindow(c.model, iface, c.binned, shown), c.window) << c.focus;
    }
    EXPECT_EQ(startRoutines(CameraModel::Sxl8, CameraInterface::Normal).count, 3u);
    EXPECT_EQ(endRoutines(CameraModel::Hx516, CameraInterface::Fast).routines()[0], "fastReader");
    EXPECT_EQ(libraryFile(CameraModel::Mx516), "libcamlib3.so");
}

TEST_F(CaptureTest, FocusModeReadsTheWindowAfterEveryExposureUntilStopped) {
    s().camera.shortDelay = 2;
    s().camera.longDelay = 10;
    s().run.focusSlider = 2; // two seconds
    a().toggleFocusMode();
    EXPECT_EQ(a().mode(), CaptureMode::Focusing);
    EXPECT_EQ(startStopCaption(s().run.startStop), "Stop Focus");
    EXPECT_TRUE(said("Focus Mode Started"));
    EXPECT_EQ(names(), (Names{"Wiper", "Clearvert", "Integrater"}));
    // The second call, Clearvert, receives the short and the long delay in that order.
    EXPECT_EQ(calls[1].args, (std::vector<int>{2, 10}));
    EXPECT_TRUE(a().timers().exposureTimer);
    EXPECT_EQ(a().timers().exposureTimerInterval, 1000);
    EXPECT_EQ(s().capture.exposureSeconds, 2);

    for (int frame = 0; frame < 3; ++frame) {
        calls.clear();
        a().tick(MainTimer::Exposure);
        EXPECT_TRUE(calls.empty()) << "the exposure lasts two ticks";
        a().tick(MainTimer::Exposure);
        // The end of the exposure, the read of the window (x + 2, y - 10 on the SXL8), the next
        // exposure.
        ASSERT_EQ(names(),
                  (Names{"Endintegrate", "Reader", "Lineread", "Wiper", "Clearvert", "Integrater"}))
            << frame;
        // 206 + 2 = 208 and 206 - 10 = 196, followed by the window's 100 x 100 size.
        EXPECT_EQ(calls[2].args, (std::vector<int>{208, 196, 100, 100, 0}));
        EXPECT_EQ(s().frames.focusBuffer.pixels[0], 4242);
        // The heartbeat changes sign with each frame read: a backslash after frames 0 and 2, a
        // slash after frame 1.
        EXPECT_EQ(heartbeatText(s().run.heartbeat), frame % 2 == 0 ? "\\" : "/");
        EXPECT_TRUE(a().timers().exposureTimer) << "the next exposure is armed";
    }
    EXPECT_TRUE(QFile::exists(s().files.tempFolder + "S8focbuf.bmp"));

    calls.clear();
    a().toggleFocusMode();
    EXPECT_NE(a().mode(), CaptureMode::Focusing);
    EXPECT_EQ(startStopCaption(s().run.startStop), "Start Focus");
    EXPECT_TRUE(said("Focus Mode Stopped"));
    EXPECT_FALSE(a().timers().exposureTimer || a().timers().countdownTimer ||
                 a().timers().runTimer);
    // A tick that still arrives after the stop must neither read the camera nor start another
    // exposure.
    a().tick(MainTimer::Exposure);
    EXPECT_TRUE(calls.empty());
}

TEST_F(CaptureTest, FastInterfaceAndBinningChooseTheirRoutines) {
    s().camera.fastInterface = true;
    core->camera.selectModel(CameraModel::Mx516);
    core->camera.setBin2x2(true);
    s().run.focusScale = 3; // 100ths
    s().run.focusSlider = 50;
    calls.clear();
    a().toggleFocusMode();
    EXPECT_TRUE(a().timers().fineExposureTimer);
    EXPECT_EQ(a().timers().fineExposureTimerInterval, 500);
    EXPECT_EQ(s().capture.exposureSeconds, 0);
    // 50 hundredths are one 500 ms tick, so this single tick ends the exposure, reads the window
    // and starts the next exposure. The fast interface starts with two routines and ends with one,
    // without Integrater or Endintegrate.
    a().tick(MainTimer::FineExposure);
    EXPECT_EQ(names(), (Names{"fastWiper", "fastClearvert", "fastReader", "FastLineread2b2",
                              "fastWiper", "fastClearvert"}));
    // The read is the fourth call here; its row is 206 - 8 = 198 and its column is unshifted,
    // unlike on the SXL8.
    EXPECT_EQ(calls[3].args, (std::vector<int>{206, 198, 100, 100, 0}));
    for (const std::string& file : recorder.files)
        EXPECT_EQ(file, "libcamlib3.so");
}

TEST_F(CaptureTest, AFullFrameWithoutSavingIsOneImage) {
    // The focus display is on at first; with it off, the start button takes full frames instead of
    // focusing.
    a().toggleFocusDisplay();
    EXPECT_FALSE(s().run.focusDisplay);
    EXPECT_EQ(startStopCaption(s().run.startStop), "Start Full Frame");
    EXPECT_EQ(focusDisplayCaption(s().run.focusDisplayLabel), "Focus Mode On");
    s().run.fullFrameSlider = 1;
    s().setupRun.interruptsOff = true;
    a().toggleStartStop();
    EXPECT_EQ(a().mode(), CaptureMode::FullFrame);
    EXPECT_EQ(startStopCaption(s().run.startStop), "Stop Full");
    // No wait before taking: the exposure starts at the wait timer's first (1 ms) tick.
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(a().timers().waitTimer);
    EXPECT_EQ(a().timers().waitTimerInterval, 1);
    a().tick(MainTimer::Wait);
    EXPECT_EQ(names(), (Names{"Wiper", "Clearvert", "Integrater"}));
    calls.clear();
    a().tick(MainTimer::Exposure);
    EXPECT_EQ(names(), (Names{"Endintegrate", "Reader", "Frameread"}));
    EXPECT_EQ(calls[2].args, (std::vector<int>{1}));
    EXPECT_EQ(s().frames.fullBuffer.pixels[0], 4242);
    // The undo buffer must hold the new frame too, not what was there before the read.
    EXPECT_EQ(s().frames.undoBuffer.pixels[0], 4242);
    EXPECT_TRUE(said("Reading Camera"));
    EXPECT_TRUE(said("Image Loaded Not Saved"));
    EXPECT_EQ(messages.back(), "Image run finished");
    EXPECT_EQ(s().info.shown, "Not Saved");
    // The run ends by itself after its one image; nobody pressed stop.
    EXPECT_NE(a().mode(), CaptureMode::FullFrame);
    EXPECT_EQ(startStopCaption(s().run.startStop), "Start Full");
    EXPECT_FALSE(a().timers().exposureTimer);
    EXPECT_TRUE(QFile::exists(s().files.tempFolder + "S8buffer.bmp"));
}

TEST_F(CaptureTest, PauseAbandonsTheExposureAndStartTakesItAgain) {
    a().toggleFocusDisplay();
    s().run.fullFrameSlider = 5;
    a().toggleStartStop();
    a().tick(MainTimer::Wait);
    a().tick(MainTimer::Exposure);
    a().tick(MainTimer::Exposure);
    // Stops after two of the five ticks, with the exposure still open.
    a().toggleStartStop();
    EXPECT_NE(a().mode(), CaptureMode::FullFrame);
    EXPECT_EQ(startStopCaption(s().run.startStop), "Start Full");
    EXPECT_EQ(messages.back(), "Waiting");
    EXPECT_FALSE(a().timers().exposureTimer);
    calls.clear();
    a().toggleStartStop();
    EXPECT_EQ(startStopCaption(s().run.startStop), "Stop Full");
    a().tick(MainTimer::Wait);
    EXPECT_EQ(names(), (Names{"Wiper", "Clearvert", "Integrater"}));
    // Four ticks must not be enough. Had the two ticks before the pause counted, the third tick
    // here would already have read the frame; only the three start routines may be recorded so
    // far.
    for (int i = 0; i < 4; ++i)
        a().tick(MainTimer::Exposure);
    EXPECT_EQ(names().size(), 3u) << "five seconds again, not what was left";
    a().tick(MainTimer::Exposure);
    ASSERT_FALSE(names().empty());
    EXPECT_EQ(names().back(), "Frameread");
}

TEST_F(CaptureTest, SwitchingTheFocusDisplayOffLeavesFocusModeRunning) {
    a().toggleFocusMode();
    a().toggleFocusDisplay();
    EXPECT_EQ(a().mode(), CaptureMode::Focusing);
    EXPECT_FALSE(s().focusFrame.reticle);
    calls.clear();
    a().tick(MainTimer::Exposure);
    // Endintegrate and Reader come first, so index 2 is the window read. One tick suffices because
    // the slider is left at its initial setting.
    EXPECT_EQ(names()[2], "Lineread");
    // Drawing a focus frame shows the focus display again.
    EXPECT_TRUE(s().run.focusDisplay);
    // Needed a second time, because the focus frame just drawn has switched the display back on.
    a().toggleFocusDisplay();
    // With the display off the start button starts a full-frame run, and focus mode ends.
    calls.clear();
    a().toggleStartStop();
    EXPECT_EQ(a().mode(), CaptureMode::FullFrame);
    EXPECT_EQ(startStopCaption(s().run.startStop), "Stop Full");
    a().tick(MainTimer::Wait);
    a().tick(MainTimer::Exposure);
    ASSERT_FALSE(names().empty());
    EXPECT_EQ(names().back(), "Frameread");
    a().toggleFocusDisplay();
    // The trailing blank belongs to the caption: this switch sets a different text from the "Start
    // Focus" that stopping focus mode leaves.
    EXPECT_EQ(startStopCaption(s().run.startStop), "Start Focus ");
    EXPECT_EQ(focusDisplayCaption(s().run.focusDisplayLabel), "Focus Mode Off");
}

TEST_F(CaptureTest, DownloadTimeIsTheElapsedSecondsTimesOneAndAQuarter) {
    a().toggleFocusMode();
    runner->duringCall = [this] { clock += 2; };
    a().tick(MainTimer::Exposure);
    // Two seconds pass during the read, and 2 x 1.25 = 2.5.
    EXPECT_EQ(s().capture.lastDownloadTime.text(), "2.5");
    EXPECT_EQ(infoText(s().info, InfoField::Download), "2.5");
    // A read within the same second says "<1" and keeps the last time.
    runner->duringCall = nullptr;
    a().tick(MainTimer::Exposure);
    EXPECT_EQ(infoText(s().info, InfoField::Download), "<1");
    EXPECT_EQ(s().capture.lastDownloadTime.text(), "2.5");
    // Across midnight.
    clock = 24 * 3600 - 1;
    // The clock goes from 86399 to 1, a difference of -86398; adding a day of 86400 seconds gives
    // 2, and so 2.5 again. The info field said "<1" before this read, so its change shows that the
    // read was timed.
    runner->duringCall = [this] { clock = 1; };
    a().readFocusFrame();
    EXPECT_EQ(s().capture.lastDownloadTime.text(), "2.5");
    EXPECT_EQ(infoText(s().info, InfoField::Download), "2.5");
}

TEST_F(CaptureTest, TicksThatFallDueDuringAReadAreHandledAfterItOncePerTimer) {
    a().toggleFocusMode();
    s().capture.countdownSeconds = 5;
    ASSERT_TRUE(a().timers().countdownTimer) << "armed with the focus exposure";
    // Stays -1 if the hook never runs, which none of the expected values allows.
    int seenDuringRead = -1;
    runner->duringCall = [this, &seenDuringRead] {
        a().tick(MainTimer::Countdown);
        a().tick(MainTimer::Countdown);
        seenDuringRead = s().capture.countdownSeconds;
    };
    // The camera call of the exposure's end; the countdown was re-armed by startFocusExposure.
    a().tick(MainTimer::Exposure);
    EXPECT_EQ(seenDuringRead, 0) << "the exposure's end set it to 0 before the read";
    // Sets the countdown to 7 inside the call and ticks twice. Both ticks must wait, so the hook
    // still sees 7; afterwards they count as one, leaving 7 - 1 = 6 rather than 5.
    runner->duringCall = [this, &seenDuringRead] {
        s().capture.countdownSeconds = 7;
        a().tick(MainTimer::Countdown);
        a().tick(MainTimer::Countdown);
        seenDuringRead = s().capture.countdownSeconds;
    };
    a().startFocusExposure();
    EXPECT_EQ(seenDuringRead, 7);
    EXPECT_EQ(s().capture.countdownSeconds, 6) << "two ticks during the call, one handled after it";
    EXPECT_EQ(infoText(s().info, InfoField::ExposureLeft), "00:00:06");
}

// "Focus Delay" pauses before each focus read of the fast interface, delayUnit x 1,000,000
// loop iterations, and nowhere else.
TEST_F(CaptureTest, FocusDelayPausesOnlyBeforeFastFocusReads) {
    ombrel::testing::RecordingTrace trace;
    portio::setTraceSink(&trace);
    // At rate 0 the waits are traced but take no time.
    portio::setDelayRate(0);
    s().camera.delayUnit = 3;
    s().camera.focusDelay = true;
    // Returns how many traced waits of exactly 3 x 1,000,000 iterations one focus exposure's end
    // produced. The trace is cleared after focus mode starts, so only the tick counts, and focus
    // mode is stopped again so that the next model begins from rest.
    auto waitsBeforeTheRead = [&](CameraModel model, bool fast) {
        s().camera.fastInterface = fast;
        core->camera.selectModel(model);
        a().toggleFocusMode();
        trace.lines.clear();
        a().tick(MainTimer::Exposure);
        // Waits add up until the next port event or the routine's return; this writes out one that
        // is still pending.
        portio::routineReturned();
        a().toggleFocusMode();
        return std::count(trace.lines.begin(), trace.lines.end(), "T 3000000");
    };
    EXPECT_EQ(waitsBeforeTheRead(CameraModel::Hx516, true), 1);
    EXPECT_EQ(waitsBeforeTheRead(CameraModel::Mx516, true), 1);
    EXPECT_EQ(waitsBeforeTheRead(CameraModel::Hx516, false), 0);
    EXPECT_EQ(waitsBeforeTheRead(CameraModel::Sxl8, true), 0);
    // The sink is a local object while the port layer's pointer to it is global, so it must be
    // taken out before the test returns.
    portio::setTraceSink(nullptr);
}

// A frame size that has run ahead of its buffer (the size boxes changed, a camera change
// half done) draws nothing rather than reading past the buffer.
TEST_F(CaptureTest, ABitmapIsNeverDrawnFromMorePixelsThanTheBufferHolds) {
    core->directorySetup.chooseTempFolder();
    // A bitmap left by an earlier test would make the checks for a missing file meaningless.
    QFile::remove(s().files.tempFolder + "S8buffer.bmp");
    QFile::remove(s().files.tempFolder + "S8focbuf.bmp");
    // Changes only the size, without resizing the buffer: 1024 columns need twice the pixels of
    // the 512 that fit.
    s().frames.fullFrameWidth = 1024;
    core->frameDisplay.displayFullFrame();
    EXPECT_FALSE(QFile::exists(s().files.tempFolder + "S8buffer.bmp"));
    // The buffer still has the size SetUp gave it, so a frame 300 wide asks for more pixels than
    // it holds.
    s().focusFrame.focusWidth = 300;
    s().frames.shown = FrameKind::Focus;
    core->frameDisplay.displayFocusFrame();
    EXPECT_FALSE(QFile::exists(s().files.tempFolder + "S8focbuf.bmp"));
    // The sizes that fit draw.
    s().frames.fullFrameWidth = 512;
    // The same call now writes the file, which shows that the size alone held the drawing back
    // before.
    core->frameDisplay.displayFullFrame();
    EXPECT_TRUE(QFile::exists(s().files.tempFolder + "S8buffer.bmp"));
}

} // namespace
} // namespace ombrel::core
