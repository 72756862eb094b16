// The Run window's start and focus-display buttons drive the core and show its captions,
// frames and timers.
#include "app_fixture.hpp"

#include "app/windows/InfoWindow.hpp"
#include "app/windows/MainWindow.hpp"
#include "app/windows/RunWindow.hpp"
#include "app/windows/SetupRunWindow.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QTimer>

#include <chrono>
#include <thread>

namespace ombrel::app::test {
namespace {

using RunWindowTest = AppTest;

// The start button and the display button are independent: one starts and stops the capture, the
// other chooses which frame and captions are shown. The test switches the display while focus mode
// runs to show that neither disturbs the other.
TEST_F(RunWindowTest, StartFocusStopAndTheFocusDisplaySwitch) {
    Program& p = start();
    RunWindow& run = p.forms.get<RunWindow>();
    MainWindow& main = p.forms.get<MainWindow>();
    EXPECT_EQ(run.startStopButton->text(), "Start Focus");
    EXPECT_EQ(run.focusDisplayButton->text(), "Focus Off");
    // isVisibleTo() asks whether the frame would show if the Run window did, so the result does
    // not depend on the window being open.
    EXPECT_TRUE(run.focusExposuresFrame->isVisibleTo(&run));
    EXPECT_FALSE(run.fullFrameExposuresFrame->isVisibleTo(&run));

    run.startStopButton->click();
    EXPECT_EQ(run.startStopButton->text(), "Stop Focus");
    EXPECT_TRUE(sawMessage(0, "Focus Mode Started"));
    EXPECT_TRUE(main.exposureTimer->isActive());
    // The timer's interval is in milliseconds: this is an exposure of one second.
    EXPECT_EQ(main.exposureTimer->interval(), 1000);
    EXPECT_TRUE(main.countdownTimer->isActive());

    run.focusDisplayButton->click();
    EXPECT_EQ(run.focusDisplayButton->text(), "Focus Mode On");
    EXPECT_EQ(run.startStopButton->text(), "Start Full Frame");
    EXPECT_FALSE(main.focusFrameImage->isVisible());
    EXPECT_FALSE(main.bullseye->isVisible());
    EXPECT_TRUE(run.fullFrameExposuresFrame->isVisibleTo(&run));
    EXPECT_EQ(p.core.capture.mode(), ombrel::core::CaptureMode::Focusing)
        << "switching the display does not stop focus mode";

    run.focusDisplayButton->click();
    // The caption set by switching the display back ends in a space, while the one set by a stop
    // below does not. The comparison is exact, so the space counts.
    EXPECT_EQ(run.startStopButton->text(), "Start Focus ");
    EXPECT_TRUE(main.focusFrameImage->isVisible());
    run.startStopButton->click();
    EXPECT_EQ(run.startStopButton->text(), "Start Focus");
    EXPECT_TRUE(sawMessage(0, "Focus Mode Stopped"));
    EXPECT_FALSE(main.exposureTimer->isActive());
}

// A run interrupted after its first image of two: at the start the Message line says so, and
// Resume Run (button and menu item) is enabled; the start button asks before a new run puts the
// run away, and No leaves everything as it was; so does Setup Run's Reset; Resume Run
// continues it.
TEST_F(RunWindowTest, ResumeRunAndTheQuestionBeforeANewRun) {
    // The folder ends in a slash because file names are appended to it directly, as for the image
    // below.
    const QString folder = dir.path() + "/night/";
    ASSERT_TRUE(QDir().mkpath(folder));
    core::RunJournalContents interrupted;
    // The quantities and suffixes go together by position: two images with suffix M and none for
    // the other five.
    interrupted.plan.quantities = {2, 0, 0, 0, 0, 0};
    interrupted.plan.suffixes = {"M", "F", "D", "R", "G", "B"};
    interrupted.plan.saveFolder = folder;
    interrupted.plan.filePrefix = "IMG-";
    interrupted.plan.frameWidth = interrupted.plan.frameHeight = 512;
    interrupted.images.push_back({"IMG-00001M.fts", 1, false, {}});
    QFile saved(folder + "IMG-00001M.fts"); // as large as a whole image of the frame
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    // resize() gives the file its full length without writing any pixels. The size fits the 512 by
    // 512 frame of the plan, so the journal's image is there on disk as a complete one.
    ASSERT_TRUE(saved.resize(core::fitsFileSize(512 * 512)));
    saved.close();
    // The counters agree with the single image listed: one in total, one in the first slot, and
    // the second exposure of that slot is next.
    interrupted.counters.totalCount = 1;
    interrupted.counters.takenCount[0] = 1;
    interrupted.counters.exposureInFilter = 2;
    core::RunJournal journal(core::RunJournal::besideSettings(settingsPath));
    // Each round ends with the journal used up or put away, so each one writes it again and starts
    // a new program on it.
    for (const char* step : {"a new run", "Reset", "Resume Run"}) {
        SCOPED_TRACE(step);
        const QString operatorStep = step;
        ASSERT_TRUE(journal.write(interrupted));
        // The old program goes first, and only then are the messages and questions cleared, so
        // nothing it reports while closing can be taken for the new program's output.
        program.reset();
        messages.clear();
        questions = 0;
        Program& p = start();
        RunWindow& run = p.forms.get<RunWindow>();
        MainWindow& main = p.forms.get<MainWindow>();
        EXPECT_EQ(lastMessage(),
                  "Run interrupted at 1 of 2 images (M 1 of 2): Resume Run continues it");
        EXPECT_TRUE(run.resumeRunButton->isEnabled());
        // The signal is sent by hand because the test never opens the menu. The item's state is
        // checked only after it, as an operator would see it.
        Q_EMIT main.findChild<QMenu*>("File")->aboutToShow();
        EXPECT_TRUE(main.action("ResumeRun")->isEnabled());
        if (operatorStep == "Resume Run") {
            run.resumeRunButton->click();
            EXPECT_EQ(p.core.capture.mode(), core::CaptureMode::FullFrame);
            EXPECT_EQ(run.startStopButton->text(), "Stop Full");
            // The plan from the journal also fills Run Setup, and the count of saved images goes
            // on from 1 and not from 0.
            EXPECT_EQ(p.forms.get<SetupRunWindow>().quantityBoxes[0]->text(), "2");
            EXPECT_EQ(core::infoText(p.state.info, core::InfoField::Saved), "1");
            EXPECT_EQ(questions, 0);
        } else if (operatorStep == "Reset") {
            SetupRunWindow& setup = p.forms.get<SetupRunWindow>();
            // The answer is set before the click, since the question is asked and answered inside
            // it. After No the journal must remain; after Yes it must be gone.
            answerYes = false;
            setup.resetRunButton->click();
            EXPECT_EQ(questions, 1);
            EXPECT_TRUE(journal.exists());
            answerYes = true;
            setup.resetRunButton->click();
            EXPECT_EQ(questions, 2);
            EXPECT_FALSE(journal.exists());
        } else {
            // The window starts on the focus display, so it is switched to full frame first, and
            // saving is turned on before the run is started.
            run.focusDisplayButton->click();
            operate(p.forms.get<SetupRunWindow>().saveImagesBox, true);
            answerYes = false;
            run.startStopButton->click();
            EXPECT_EQ(questions, 1);
            EXPECT_EQ(p.core.capture.mode(), core::CaptureMode::Idle) << "No: nothing started";
            EXPECT_TRUE(journal.exists());
            EXPECT_TRUE(run.resumeRunButton->isEnabled());
            answerYes = true;
            run.startStopButton->click();
            EXPECT_EQ(questions, 2);
            EXPECT_EQ(p.core.capture.mode(), core::CaptureMode::FullFrame);
            EXPECT_FALSE(journal.exists());
        }
        // All three ways end alike: once the run is resumed or put away there is nothing left to
        // resume, and the button and the menu item are both disabled.
        EXPECT_FALSE(run.resumeRunButton->isEnabled());
        Q_EMIT main.findChild<QMenu*>("File")->aboutToShow();
        EXPECT_FALSE(main.action("ResumeRun")->isEnabled());
    }
}

TEST_F(RunWindowTest, TheScalesOfBothModesReachTheCore) {
    Program& p = start();
    RunWindow& run = p.forms.get<RunWindow>();
    run.focusSliderBar->setValue(30);
    run.focusScaleList->setCurrentIndex(3);
    // setCurrentIndex() does not send activated(), which Qt keeps for a choice made by the user,
    // so the test sends it itself.
    Q_EMIT run.focusScaleList->activated(3);
    EXPECT_EQ(p.state.run.focusSlider, 30);
    EXPECT_EQ(p.state.run.focusScale, 3);
    run.startStopButton->click();
    MainWindow& main = p.forms.get<MainWindow>();
    EXPECT_TRUE(main.fineExposureTimer->isActive());
    // A slider at 30 on scale 3 gives 300 ms. This exposure runs on the fine timer, and the
    // ordinary exposure timer must stay idle so that the two do not both end it.
    EXPECT_EQ(main.fineExposureTimer->interval(), 300);
    EXPECT_FALSE(main.exposureTimer->isActive());
}

// A camera call runs on its own thread: the window's timers and painting go on meanwhile, and a
// call longer than a second shows its progress on the Info window.
TEST_F(RunWindowTest, ALongReadShowsItsProgressAndLeavesTheEventLoopRunning) {
    Program& p = start();
    InfoWindow& info = p.forms.get<InfoWindow>();
    // The counter is declared before the timer whose handler refers to it, so it outlives the
    // timer.
    int ticks = 0;
    QTimer heartbeat;
    heartbeat.setInterval(50);
    QObject::connect(&heartbeat, &QTimer::timeout, [&ticks] { ++ticks; });
    heartbeat.start();
    std::thread::id callThread;
    // The result is read straight after run(), so the call must have ended by the time run()
    // returns, while the event loop is kept going in between.
    p.core.capture.runner().run([&callThread] {
        callThread = std::this_thread::get_id();
        // One and a half seconds is long enough to pass the one-second limit for showing progress
        // and gives the 50 ms heartbeat many chances to tick.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    });
    EXPECT_NE(callThread, std::this_thread::get_id());
    EXPECT_GT(ticks, 0) << "the event loop went on during the call";
    EXPECT_TRUE(info.progress->isVisibleTo(&info));
    // Either figure is accepted, because a call of 1.5 s may be shown as 1 or 2 seconds depending
    // on when the display was last updated.
    EXPECT_TRUE(info.fields[19]->text() == "1 s" || info.fields[19]->text() == "2 s")
        << info.fields[19]->text().toStdString();
}

// The focus bitmap is rewritten under the same name many times a second; every frame must reach
// the screen even when the file's size and modification second stay the same.
TEST_F(RunWindowTest, AFrameRewrittenInTheSameSecondIsShownAnew) {
    Program& p = start();
    MainWindow& main = p.forms.get<MainWindow>();
    const QString file = p.state.files.tempFolder + QStringLiteral("S8focbuf.bmp");
    // Both pictures have the same dimensions and format, and BMP data of this kind is not
    // compressed, so the black and the white file are equally long.
    const auto write = [&](QColor colour) {
        QImage picture(100, 100, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(file, "BMP"));
    };
    write(Qt::black);
    // The time of the first file is kept so that it can be put on the second. Without this the
    // test would depend on both writes falling in the same second.
    const QDateTime written = QFileInfo(file).lastModified();
    main.imageShown(true, file);
    EXPECT_EQ(main.focusFrameImage->pixmap().toImage().pixelColor(50, 50), QColor(Qt::black));

    write(Qt::white);
    QFile rewritten(file);
    ASSERT_TRUE(rewritten.open(QIODevice::ReadWrite));
    // Now name, size and modification time all match the first file and only the pixels differ. An
    // image cached by those three would still be black.
    ASSERT_TRUE(rewritten.setFileTime(written, QFileDevice::FileModificationTime));
    rewritten.close();
    main.imageShown(true, file);
    EXPECT_EQ(main.focusFrameImage->pixmap().toImage().pixelColor(50, 50), QColor(Qt::white));
}

// The Info window follows the exposure's countdown second by second, and the run clock's figures.
TEST_F(RunWindowTest, TheInfoWindowCountsTheExposureDown) {
    Program& p = start();
    RunWindow& run = p.forms.get<RunWindow>();
    InfoWindow& info = p.forms.get<InfoWindow>();
    // On the scale in use at the start a slider position of 3 means three seconds, as the
    // remaining time below shows.
    run.focusSliderBar->setValue(3);
    run.startStopButton->click();
    const QString runLeft = info.fields[11]->text();
    EXPECT_EQ(runLeft, "00:00:03");
    for (const char* shown : {"00:00:02", "00:00:01", "00:00:00"}) {
        // The ticks are delivered directly, so three seconds of countdown are checked without
        // waiting for the real timers.
        p.core.capture.tick(core::MainTimer::Countdown);
        EXPECT_EQ(info.fields[1]->text(), shown);
    }
    // The slider is moved while the exposure is running. The next run clock tick must pick up the
    // new 7 seconds, and focus mode must go on.
    run.focusSliderBar->setValue(7);
    p.core.capture.tick(core::MainTimer::RunClock);
    EXPECT_EQ(info.fields[11]->text(), "00:00:07") << "the run clock shows the new exposure";
    EXPECT_EQ(run.startStopButton->text(), "Stop Focus");
}

} // namespace
} // namespace ombrel::app::test
