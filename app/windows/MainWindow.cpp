/*
 * Passes menu choices, arrow keys, clicks on the image and timer ticks to the core, and shows what
 * the core's state holds. The constructor builds the controls and menus; load() then opens the
 * companion windows and lets the core finish its start. Afterwards refresh(), timersChanged() and
 * imageShown() bring the core's state, timers and pictures to the screen. The program is left
 * either through exitProgram() or by closing this window, which asks in queryUnload(); both meet
 * in shutDown(), and the exiting flag keeps the operator from being asked twice.
 */
#include "app/windows/MainWindow.hpp"

#include "app/core/log/ProblemReport.hpp"

#include "app/windows/AboutWindow.hpp"
#include "app/windows/BackgroundWindow.hpp"
#include "app/windows/CameraSetupWindow.hpp"
#include "app/windows/DarkLibraryWindow.hpp"
#include "app/windows/DirectorySetupWindow.hpp"
#include "app/windows/FilterTransportWindow.hpp"
#include "app/windows/FitsHeaderWindow.hpp"
#include "app/windows/HistogramWindow.hpp"
#include "app/windows/InfoWindow.hpp"
#include "app/windows/InterfaceWindow.hpp"
#include "app/windows/ManualWaitWindow.hpp"
#include "app/windows/NightVision.hpp"
#include "app/windows/Program.hpp"
#include "app/windows/RunWindow.hpp"
#include "app/windows/SetupRunWindow.hpp"
#include "app/windows/WindowArrangement.hpp"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QUrl>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cmath>

namespace ombrel::app {

// The pen is 2 wide and centred on the outline, so the ellipse is drawn 1 inside the widget's edge
// to avoid being cut off: a 17 by 17 widget gets an ellipse of 15 by 15. When solid is false there
// is neither pen nor brush, and nothing appears.
void Shape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(borderColor, 2, solid ? Qt::SolidLine : Qt::NoPen);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
}

// The timer is returned stopped and belongs to its parent; timersChanged() starts it when the core
// wants it.
static QTimer* makeTimer(QObject* parent, const char* name, int interval) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(interval);
    return timer;
}

MainWindow::MainWindow(Program& program)
    : Form(program, "MainMenu", QStringLiteral("Ombrel - CCD Camera Controller")) {
    // Qt leaves this window out of account when it decides whether the last window has closed and
    // the application should quit.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    // Keeps the menu bar inside the window on desktops that would move it elsewhere; resizeEvent()
    // relies on its height being part of the window.
    menuBar->setNativeMenuBar(false);
    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setAutoFillBackground(true);
    QPalette black = client->palette();
    black.setColor(QPalette::Window, Qt::black);
    client->setPalette(black);

    fullFrameImage = new QLabel(client);
    fullFrameImage->setObjectName(QStringLiteral("Image1"));
    fullFrameImage->setAccessibleName(QStringLiteral("Full frame"));
    // A frame of any size is stretched to the label, so the click positions that eventFilter()
    // reads are label pixels, 0 to 511, and not pixels of the frame.
    fullFrameImage->setScaledContents(true);
    fullFrameImage->setGeometry(0, 8, 512, 512);
    fullFrameImage->setStyleSheet(QStringLiteral("background-color: black;"));
    fullFrameImage->installEventFilter(this);

    focusFrameImage = new QLabel(client);
    focusFrameImage->setObjectName(QStringLiteral("Image2"));
    focusFrameImage->setAccessibleName(QStringLiteral("Focus frame"));
    focusFrameImage->setScaledContents(true);
    focusFrameImage->setFrameShape(QFrame::Box);
    focusFrameImage->setLineWidth(1);
    focusFrameImage->setToolTip(QStringLiteral(
        "Subframe (focus frame) display area. A small area of the full ccd detector."));
    focusFrameImage->setStyleSheet(QStringLiteral("background-color: black; color: gray;"));
    focusFrameImage->setGeometry(206, 216, 100, 100);

    // Created after the two labels, so it starts out above them in the stacking order.
    bullseye = new Shape(client);
    bullseye->setObjectName(QStringLiteral("bullseye"));
    // Clicks on the ring go through to the image below it, so a frame can still be placed from
    // there.
    bullseye->setAttribute(Qt::WA_TransparentForMouseEvents);
    bullseye->setGeometry(0, 0, 17, 17);

    exposureTimer = makeTimer(this, "Timer1", 1000);
    // A Qt timer with interval 0 fires each time the event loop has handled its waiting events.
    // timersChanged() sets the core's interval before it starts this timer.
    fineExposureTimer = makeTimer(this, "Timer2", 0);
    waitTimer = makeTimer(this, "Timer3", 5000);
    countdownTimer = makeTimer(this, "Countdown", 1000);
    runTimer = makeTimer(this, "totalTimer", 1000);
    // The ticks go to the core, which keeps them for after a camera call that is running.
    const std::pair<QTimer*, core::MainTimer> ticks[] = {
        {exposureTimer, core::MainTimer::Exposure},
        {fineExposureTimer, core::MainTimer::FineExposure},
        {waitTimer, core::MainTimer::Wait},
        {countdownTimer, core::MainTimer::Countdown},
        {runTimer, core::MainTimer::RunClock}};
    // The timer's identity is copied into the lambda because the array is local and gone once the
    // constructor returns, long before the first tick.
    for (const auto& [timer, which] : ticks)
        connect(timer, &QTimer::timeout, this,
                [this, which = which] { p.core.capture.tick(which); });

    // The menus come before the size, since resizeEvent() takes the bar's height from its
    // contents.
    buildMenus();
    resize(512, 567);
}

// The name becomes the object name by which action() finds the item again. An empty step leaves an
// item that does nothing when chosen.
QAction* MainWindow::addItem(QMenu* menu, const char* name, const QString& caption,
                             std::function<void()> step) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    if (step) connect(item, &QAction::triggered, this, [step = std::move(step)] { step(); });
    return item;
}

// Searches all descendants, so items inside menus are found as well as those on the bar. The
// result is null for an unknown name; refresh() uses it unchecked and so needs "mnuTakeDarks" to
// exist.
QAction* MainWindow::action(const char* name) const {
    return findChild<QAction*>(QString::fromLatin1(name));
}

void MainWindow::buildMenus() {
    auto menu = [this](const char* name, const QString& caption) {
        QMenu* m = menuBar->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        // The menu and the action that opens it share one name. action() searches by type as well,
        // so it returns the action and not the menu.
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto topItem = [this](const char* name, const QString& caption, std::function<void()> step) {
        QAction* item = menuBar->addAction(caption);
        item->setObjectName(QString::fromLatin1(name));
        if (step) connect(item, &QAction::triggered, this, [step = std::move(step)] { step(); });
        return item;
    };

    QMenu* file = menu("File", QStringLiteral("&File"));
    addItem(file, "Load", QStringLiteral("&Load"), [this] {
        p.core.imageFiles.loadFile(QFileDialog::getOpenFileName(
            this, QStringLiteral("Load"), p.state.files.openFolder,
            QStringLiteral("Fits Images (*.fts *.fit);;All files (*)")));
    });
    addItem(file, "Save", QStringLiteral("&Save"), [this] {
        // The replacement is asked below, of the name the file really gets.
        saveAs(QFileDialog::getSaveFileName(this, QStringLiteral("Save"), p.state.files.saveFolder,
                                            QStringLiteral("Images (*)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite));
    });
    // The interrupted run, as the Run window's Resume Run button continues it.
    QAction* resume = addItem(file, "ResumeRun", QStringLiteral("&Resume Run"),
                              [this] { p.core.capture.resumeRun(); });
    // Whether a run can be resumed is asked each time the menu opens, so nothing has to keep the
    // item up to date in between.
    connect(file, &QMenu::aboutToShow, this,
            [this, resume] { resume->setEnabled(p.core.runSequencer.interruptedRunResumable()); });
    file->addSeparator();
    addItem(file, "Exit", QStringLiteral("&Exit"), [this] { exitProgram(); });

    QMenu* contrast = menu("Contrast", QStringLiteral("&Contrast"));
    addItem(contrast, "Lin", QStringLiteral("&LinearStretch"), [this] {
        // Has to be asked before get() below, which creates the window and would make loaded()
        // return it from then on.
        const bool first = p.forms.loaded<HistogramWindow>() == nullptr;
        if (!p.core.contrast.openLinearStretch()) return;
        // In the middle of the screen the first time, later where the operator left it.
        HistogramWindow& histogram = p.forms.get<HistogramWindow>();
        if (first)
            histogram.showCentred();
        else
            showOnTop(histogram);
    });
    addItem(contrast, "Invert", QStringLiteral("&Invert to Negative"),
            [this] { p.core.contrast.invertImage(); });
    topItem("Undo", QStringLiteral("&Undo"), [this] { p.core.contrast.undoToFrameAsRead(); });

    QMenu* setup = menu("Setup", QStringLiteral("&Setup"));
    addItem(setup, "Directories", QStringLiteral("&Directories"),
            [this] { p.forms.get<DirectorySetupWindow>().showCentred(); });
    addItem(setup, "FitsHeader", QStringLiteral("Fits &Header"),
            [this] { p.forms.get<FitsHeaderWindow>().showCentred(); });
    addItem(setup, "Filters", QStringLiteral("&Filters"),
            [this] { p.forms.get<FilterTransportWindow>().showCentred(); });
    addItem(setup, "Camera", QStringLiteral("&Camera"), [this] {
        auto& window = p.forms.get<CameraSetupWindow>();
        window.showCentred();
    });
    addItem(setup, "Interface", QStringLiteral("&Interface"),
            [this] { p.forms.get<InterfaceWindow>().showCentred(); });
    // The dark library beside the camera's other settings: its masters serve every night after.
    setup->addSeparator();
    // The caption starts as the one for no series under way; refresh() changes it when the state
    // says otherwise.
    addItem(setup, "mnuTakeDarks", QStringLiteral("&") + takeDarksCaption(false),
            [this] { p.toggleTakeDarks(); });
    addItem(setup, "mnuDarkLibrary", QStringLiteral("Dark &Library..."),
            [this] { p.forms.get<DarkLibraryWindow>().showCentred(); });

    QMenu* arrange = menu("CP", QStringLiteral("&Interface Arrange "));
    addItem(arrange, "BlackBack", QStringLiteral("&Background Toggle"),
            [this] { toggleBlackBackground(); });
    addItem(arrange, "SetupRun", QStringLiteral("&Setup Run"),
            [this] { showOnTop(p.forms.get<SetupRunWindow>()); });
    addItem(arrange, "Run", QStringLiteral("&Run"),
            [this] { showOnTop(p.forms.get<RunWindow>()); });
    addItem(arrange, "Info", QStringLiteral("&Info"),
            [this] { showOnTop(p.forms.get<InfoWindow>()); });
    addItem(arrange, "AutoArrange", QStringLiteral("&Auto Arrange"), [this] { autoArrange(p); });
    addItem(arrange, "Panic", QStringLiteral("&Panic"), [this] { arrangeWindowsAfresh(0); });

    topItem("NightVision", QStringLiteral("&Night Vision"), [this] {
        // The core keeps the mode and returns the new one, which decides whether the windows are
        // recoloured or put back.
        if (p.core.interfaceSetup.toggleNightVision())
            nightVisionOn(p);
        else
            nightVisionOff(p);
    });

    QMenu* help = menu("Help", QStringLiteral("&Help"));
    addItem(help, "About", QStringLiteral("&About"),
            [this] { p.forms.get<AboutWindow>().showCentred(); });
    addItem(help, "OpenLogFolder", QStringLiteral("Open &Log Folder"), [this] { openLogFolder(); });
    addItem(help, "SaveProblemReport", QStringLiteral("Save &Problem Report\u2026"),
            [this] { saveProblemReport(); });
}

// Forms::get() asks this right after construction. If a start-up step touches this window while
// beforeMainWindow is still true, get() skips load(), and Main() calls it later on the window
// already built. If Main() is the first to create the window, the flag is already false and get()
// runs load() itself. Either way the load step runs once during start-up.
bool MainWindow::loadDeferred() const {
    return p.beforeMainWindow;
}

void MainWindow::load() {
    // The three companion windows, shown after this one so that its frame is known when they are
    // placed around it.
    show();
    // Each get() creates its window if nothing has touched it yet, so the companions exist before
    // mainWindowLoaded() is called.
    p.forms.get<RunWindow>().show();
    p.forms.get<SetupRunWindow>().show();
    p.forms.get<InfoWindow>().show();
    // The file dialogs' filter: every file.
    fileDialogFilter = QStringLiteral("Pictures (*.*)|*.*");
    // Arrow keys reach the main window before its controls.
    keyPreview = true;
    // The core's start-up steps that follow the main window's load.
    p.core.mainWindowLoaded();
}

// Brings the menu caption, the focus frame and the filter prompt into line with the state. It may
// run repeatedly: texts and geometries are compared first, so an unchanged state does not set them
// again.
void MainWindow::refresh() {
    const core::RunValues& run = p.state.run;
    QAction* takeDarks = action("mnuTakeDarks");
    const QString takeDarksText =
        QStringLiteral("&") + takeDarksCaption(p.state.darkSeries.underway);
    if (takeDarks->text() != takeDarksText) takeDarks->setText(takeDarksText);
    focusFrameImage->setVisible(run.focusDisplay);
    // The ring needs both flags: with the focus display off it stays hidden even if the reticle is
    // on.
    bullseye->setVisible(run.focusDisplay && p.state.focusFrame.reticle);
    // Until the start-up reaches this window the frame stays where it was created.
    if (!p.beforeMainWindow) placeFocusFrame();
    // A manual filter change asked for: the prompt, without waiting for it.
    if (p.state.wheel.manualPromptShown && p.forms.loaded<ManualWaitWindow>() == nullptr) {
        // No prompt is loaded yet, so one is created and given its current values before it
        // appears.
        ManualWaitWindow& prompt = p.forms.get<ManualWaitWindow>();
        prompt.refresh();
        prompt.showCentred();
    } else if (ManualWaitWindow* prompt = p.forms.loaded<ManualWaitWindow>();
               prompt != nullptr && p.state.wheel.manualPromptShown && !prompt->isVisible()) {
        // The prompt exists but was hidden while the state still wants it, so it comes back. One
        // that is already visible is left alone, so a refresh does not pull it back to the centre
        // after the operator has moved it.
        prompt->showCentred();
    }
}

void MainWindow::placeFocusFrame() {
    const core::FocusFrame::Place frame = p.core.focusFrame.place();
    // A width or height of 0 or less still gives a label one pixel in size, so the rectangle is
    // never empty.
    const QRect place(frame.left, frame.top, std::max(frame.width, 1), std::max(frame.height, 1));
    if (focusFrameImage->geometry() != place) focusFrameImage->setGeometry(place);
    const core::FocusFrameValues& focus = p.state.focusFrame;
    // The reticle's position is fractional and is rounded to the nearest pixel, so 206.5 becomes
    // 207; its size is used for both width and height.
    const QRect reticle(static_cast<int>(std::lround(focus.reticleLeft)),
                        static_cast<int>(std::lround(focus.reticleTop)), focus.reticleSize,
                        focus.reticleSize);
    if (bullseye->geometry() != reticle) bullseye->setGeometry(reticle);
    // Keeps the ring above the focus frame, which would otherwise cover it.
    bullseye->raise();
}

// The arrow keys move the focus frame while this window has the keyboard.
void MainWindow::keyPressEvent(QKeyEvent* event) {
    // An arrow key ends here and does not reach Form, while other keys go on to it. Before load()
    // has set keyPreview the arrows take that way too.
    if (keyPreview) {
        switch (event->key()) {
        case Qt::Key_Left:
            p.core.focusFrame.moveLeft();
            return;
        case Qt::Key_Right:
            p.core.focusFrame.moveRight();
            return;
        case Qt::Key_Up:
            p.core.focusFrame.moveUp();
            return;
        case Qt::Key_Down:
            p.core.focusFrame.moveDown();
            return;
        default:
            break;
        }
    }
    Form::keyPressEvent(event);
}

// The core's timers, on the screen's clock.
void MainWindow::timersChanged() {
    const core::MainTimers& t = p.core.capture.timers();
    auto apply = [](QTimer* timer, bool on, int interval) {
        // Setting the interval of a running timer starts its period again, so it is done only when
        // the value differs.
        if (timer->interval() != interval) timer->setInterval(interval);
        // start() on a running timer also begins the period anew. If this function were called
        // every 400 ms without the test, a timer of 1000 ms would never fire.
        if (on && !timer->isActive()) timer->start();
        if (!on && timer->isActive()) timer->stop();
    };
    apply(exposureTimer, t.exposureTimer, t.exposureTimerInterval);
    apply(fineExposureTimer, t.fineExposureTimer, t.fineExposureTimerInterval);
    apply(waitTimer, t.waitTimer, t.waitTimerInterval);
    // This timer and the next have no interval of their own in the core and stay at one second.
    apply(countdownTimer, t.countdownTimer, 1000);
    apply(runTimer, t.runTimer, 1000);
}

void MainWindow::imageShown(bool focus, const QString& bitmapFile) {
    // Read through QImage: a QPixmap loaded by name is cached by the file's name, size and
    // modification second, and a frame rewritten within the same second would show the old one.
    const QPixmap picture = QPixmap::fromImage(QImage(bitmapFile));
    // A file that cannot be read gives a null picture, which empties the label and does not leave
    // the old frame standing. The focus label is also shown at once, without waiting for
    // refresh().
    if (focus) {
        focusFrameImage->setPixmap(picture);
        focusFrameImage->show();
    } else {
        fullFrameImage->setPixmap(picture);
    }
}

bool MainWindow::shutDown() {
    // Settings that cannot be written would be lost with the program: the operator decides.
    if (!p.core.saveSettings() &&
        !p.quitWithoutSettings(p.core.settings.path(), p.core.settings.error()))
        return false;
    // Set before the loop, so that queryUnload() lets this window go without a second question
    // when the loop reaches it.
    exiting = 1;
    // The list is a copy because closing a window changes the registry. The QPointers turn null if
    // closing one window destroys another further down the list.
    std::vector<QPointer<Form>> open;
    for (Form* form : p.forms.newestFirst())
        open.emplace_back(form);
    for (const QPointer<Form>& form : open) {
        if (form.isNull() || p.forms.isUnloading(*form))
            continue; // the window whose unload step brought us here closes on its own
        // A window that refuses stays open, and the loop goes on with the next; the return value
        // tells only whether the settings question let the program end.
        p.forms.close(*form);
    }
    return true;
}

void MainWindow::saveAs(const QString& chosen) {
    if (chosen.isEmpty()) return; // the dialog was cancelled
    // The core may turn the chosen name into another one, so the existence check and the question
    // use the resulting path. saveFile() is then given the name as chosen, the same text
    // savePath() started from.
    const QString path = p.core.imageFiles.savePath(chosen);
    if (QFileInfo::exists(path) && !p.confirmReplace(path)) return;
    p.core.imageFiles.saveFile(chosen);
}

void MainWindow::exitProgram() {
    // Asked before anything is touched: No leaves the program exactly as it was.
    if (!p.confirmQuit()) return;
    // Nothing is unloading this window at this point, so shutDown() closes it along with the
    // others, and queryUnload() agrees because exiting is 1.
    shutDown();
}

// Answers whether this window may go, in three cases: a busy camera puts the close off, a
// shutDown() already under way agrees at once, and a close that starts at this window asks the
// operator and then shuts down the rest.
bool MainWindow::queryUnload() {
    // Not in the middle of a camera call: the close is asked again after it.
    if (p.core.capture.busy()) {
        // The close is handed to the core to be repeated after the camera call. exiting is left as
        // it is, so a shutdown already confirmed is still known as such when the close comes
        // again.
        p.core.capture.afterCamera([this] { close(); });
        return false;
    }
    if (exiting == 1) {
        // Used up here, so a later close of a newly created main window starts with the question
        // again.
        exiting = 0;
        return true;
    }
    if (!p.confirmQuit()) return false;
    // shutDown() closes the other windows and passes over this one, which isUnloading() reports as
    // already closing. False means the operator chose to stay because the settings could not be
    // saved.
    if (!shutDown()) return false;
    // shutDown() set the flag, but no inner call for this window took it back, so it is cleared
    // here.
    exiting = 0;
    return true;
}

void MainWindow::arrangeWindowsAfresh(int) {
    p.core.windowLayout.arrangeAfresh();
}

void MainWindow::toggleBlackBackground() {
    BackgroundWindow& background = p.forms.get<BackgroundWindow>();
    // Goes by what is on the screen, not by the stored background setting, and leaves that setting
    // unchanged.
    if (background.isVisible()) {
        background.hide();
        return;
    }
    background.showMaximized();
    // Follows showMaximized() because the background would otherwise lie over these windows.
    // show() also brings back those that were hidden.
    for (QWidget* w : std::initializer_list<QWidget*>{this, &p.forms.get<RunWindow>(),
                                                      &p.forms.get<SetupRunWindow>(),
                                                      &p.forms.get<InfoWindow>()}) {
        w->show();
        w->raise();
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    Form::resizeEvent(event);
    // The bar and the client area are placed by hand. With a bar 22 high and a window of 567, the
    // client starts at y 22 and is 545 high.
    const int bar = menuBar->sizeHint().height();
    menuBar->setGeometry(0, 0, width(), bar);
    // In a window lower than the menu bar the client's height is held at 0 and does not turn
    // negative.
    client->setGeometry(0, bar, width(), std::max(0, height() - bar));
}

void MainWindow::changeEvent(QEvent* event) {
    Form::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    // loaded() is used here and not get(), because minimizing the main window should not create
    // companions that were never opened.
    BackgroundWindow* background = p.forms.loaded<BackgroundWindow>();
    InfoWindow* info = p.forms.loaded<InfoWindow>();
    SetupRunWindow* setupRun = p.forms.loaded<SetupRunWindow>();
    RunWindow* run = p.forms.loaded<RunWindow>();
    if (isMinimized()) {
        // What is visible is noted before anything is hidden, since afterwards all four would read
        // as hidden and none would return.
        hidden_.background = background && background->isVisible();
        hidden_.info = info && info->isVisible();
        hidden_.setupRun = setupRun && setupRun->isVisible();
        hidden_.run = run && run->isVisible();
        for (QWidget* w : std::initializer_list<QWidget*>{info, run, setupRun, background})
            if (w) w->hide();
        return;
    }
    // A companion returns if it was visible at the time of minimizing and is still loaded; one
    // unloaded in the meantime gives a null pointer and is passed over.
    if (hidden_.background && background) background->show();
    if (hidden_.info && info) info->show();
    if (hidden_.setupRun && setupRun) setupRun->show();
    if (hidden_.run && run) run->show();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fullFrameImage && event->type() == QEvent::MouseButtonPress) {
        // The position counts from the label's own corner, so the 8 pixels above the image and the
        // menu bar are not part of it.
        const QPointF at = static_cast<QMouseEvent*>(event)->position();
        p.core.focusFrame.placeAt(at.x(), at.y());
    }
    if (watched == fullFrameImage && event->type() == QEvent::MouseButtonRelease) {
        // Letting the button go brings the Info window forward. Neither this nor the press is
        // swallowed: both events go on to Form.
        showOnTop(p.forms.get<InfoWindow>());
    }
    return Form::eventFilter(watched, event);
}

// The folder of the night's logs, in the desktop's file manager.
void MainWindow::openLogFolder() {
    const QString log = p.core.nightLog.file();
    if (log.isEmpty()) {
        p.core.displayMessage(1, QStringLiteral("No log is kept at this start"));
        return;
    }
    // fromLocalFile() escapes characters such as # and %, which would be read as URL syntax if the
    // path were parsed as text.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(log).absolutePath())))
        p.core.displayMessage(1, QStringLiteral("The log folder %1 could not be opened")
                                     .arg(QFileInfo(log).absolutePath()));
}

// The problem report, saved where the operator chooses.
void MainWindow::saveProblemReport() {
    // The time is written with a hyphen because Windows does not allow a colon in file names. Two
    // reports within the same minute get the same suggestion, and the dialog then asks before
    // replacing the first.
    const QString suggested =
        QDir::homePath() + QStringLiteral("/ombrel-problem-report-") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm")) +
        QStringLiteral(".tar.gz");
    const QString chosen =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save Problem Report"), suggested,
                                     QStringLiteral("Problem reports (*.tar.gz)"));
    if (chosen.isEmpty()) return;
    p.core.problemReport.save(chosen, versionText());
}

} // namespace ombrel::app
