// The Run window's start and focus-display buttons drive the core and show its captions,
// frames and timers.
#include "app_fixture.hpp"

#include "app/windows/InfoWindow.hpp"
#include "app/windows/MainWindow.hpp"
#include "app/windows/RunWindow.hpp"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTimer>

#include <chrono>
#include <thread>

namespace ombrel::app::test {
namespace {

using RunWindowTest = AppTest;

TEST_F(RunWindowTest, StartFocusStopAndTheFocusDisplaySwitch) {
    Program& p = start();
    RunWindow& run = p.forms.get<RunWindow>();
    MainWindow& main = p.forms.get<MainWindow>();
    EXPECT_EQ(run.startStopButton->text(), "Start Focus");
    EXPECT_EQ(run.focusDisplayButton->text(), "Focus Off");
    EXPECT_TRUE(run.focusExposuresFrame->isVisibleTo(&run));
    EXPECT_FALSE(run.fullFrameExposuresFrame->isVisibleTo(&run));

    run.startStopButton->click();
    EXPECT_EQ(run.startStopButton->text(), "Stop Focus");
    EXPECT_TRUE(sawMessage(0, "Focus Mode Started"));
    EXPECT_TRUE(main.exposureTimer->isActive());
    EXPECT_EQ(main.exposureTimer->interval(), 1000);
    EXPECT_TRUE(main.countdownTimer->isActive());

    run.focusDisplayButton->click();
    EXPECT_EQ(run.focusDisplayButton->text(), "Focus Mode On");
    EXPECT_EQ(run.startStopButton->text(), "Start Full Frame");
    EXPECT_FALSE(main.focusFrameImage->isVisible());
    EXPECT_FALSE(main.bullseye->isVisible());
    EXPECT_TRUE(run.fullFrameExposuresFrame->isVisibleTo(&run));
    EXPECT_EQ(p.state.capture.mode, ombrel::core::CaptureMode::Focusing)
        << "switching the display does not stop focus mode";

    run.focusDisplayButton->click();
    EXPECT_EQ(run.startStopButton->text(), "Start Focus ");
    EXPECT_TRUE(main.focusFrameImage->isVisible());
    run.startStopButton->click();
    EXPECT_EQ(run.startStopButton->text(), "Start Focus");
    EXPECT_TRUE(sawMessage(0, "Focus Mode Stopped"));
    EXPECT_FALSE(main.exposureTimer->isActive());
}

TEST_F(RunWindowTest, TheScalesOfBothModesReachTheCore) {
    Program& p = start();
    RunWindow& run = p.forms.get<RunWindow>();
    run.focusSliderBar->setValue(30);
    run.focusScaleList->setCurrentIndex(3);
    Q_EMIT run.focusScaleList->activated(3);
    EXPECT_EQ(p.state.run.focusSlider, 30);
    EXPECT_EQ(p.state.run.focusScale, 3);
    run.startStopButton->click();
    MainWindow& main = p.forms.get<MainWindow>();
    EXPECT_TRUE(main.fineExposureTimer->isActive());
    EXPECT_EQ(main.fineExposureTimer->interval(), 300);
    EXPECT_FALSE(main.exposureTimer->isActive());
}

// A camera call runs on its own thread: the window's timers and painting go on meanwhile, and a
// call longer than a second shows its progress on the Info window.
TEST_F(RunWindowTest, ALongReadShowsItsProgressAndLeavesTheEventLoopRunning) {
    Program& p = start();
    InfoWindow& info = p.forms.get<InfoWindow>();
    int ticks = 0;
    QTimer heartbeat;
    heartbeat.setInterval(50);
    QObject::connect(&heartbeat, &QTimer::timeout, [&ticks] { ++ticks; });
    heartbeat.start();
    std::thread::id callThread;
    p.core.capture.runner().run([&callThread] {
        callThread = std::this_thread::get_id();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    });
    EXPECT_NE(callThread, std::this_thread::get_id());
    EXPECT_GT(ticks, 0) << "the event loop went on during the call";
    EXPECT_TRUE(info.progress->isVisibleTo(&info));
    EXPECT_TRUE(info.fields[19]->text() == "1 s" || info.fields[19]->text() == "2 s")
        << info.fields[19]->text().toStdString();
}

// The focus bitmap is rewritten under the same name many times a second; every frame must reach
// the screen even when the file's size and modification second stay the same.
TEST_F(RunWindowTest, AFrameRewrittenInTheSameSecondIsShownAnew) {
    Program& p = start();
    MainWindow& main = p.forms.get<MainWindow>();
    const QString file = p.state.files.tempFolder + QStringLiteral("S8focbuf.bmp");
    const auto write = [&](QColor colour) {
        QImage picture(100, 100, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(file, "BMP"));
    };
    write(Qt::black);
    const QDateTime written = QFileInfo(file).lastModified();
    main.imageShown(true, file);
    EXPECT_EQ(main.focusFrameImage->pixmap().toImage().pixelColor(50, 50), QColor(Qt::black));

    write(Qt::white);
    QFile rewritten(file);
    ASSERT_TRUE(rewritten.open(QIODevice::ReadWrite));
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
    run.focusSliderBar->setValue(3);
    run.startStopButton->click();
    const QString runLeft = info.fields[11]->text();
    EXPECT_EQ(runLeft, "00:00:03");
    for (const char* shown : {"00:00:02", "00:00:01", "00:00:00"}) {
        p.core.capture.tick(core::MainTimer::Countdown);
        EXPECT_EQ(info.fields[1]->text(), shown);
    }
    run.focusSliderBar->setValue(7);
    p.core.capture.tick(core::MainTimer::RunClock);
    EXPECT_EQ(info.fields[11]->text(), "00:00:07") << "the run clock shows the new exposure";
    EXPECT_EQ(run.startStopButton->text(), "Stop Focus");
}

} // namespace
} // namespace ombrel::app::test
