/*
 * Builds the main window, a menu bar above a black area with two picture labels and a ring, and
 * runs the program's start and end. Its load step shows the companion windows, sizes the focus
 * arrays, reads the stored settings and then runs the step for the camera type. On the way out,
 * Exit saves the settings while the controls they come from still exist, then closes the windows;
 * queryUnload and Exit share the exiting flag so that this happens once. In between, the class
 * shows messages in the Stats window and hides the companions while it is minimised.
 */
#include "app/MainMenu.hpp"

#include "app/BG.hpp"
#include "app/Defaults.hpp"
#include "app/FITS_Header.hpp"
#include "app/FilterTransport.hpp"
#include "app/FocusMode.hpp"
#include "app/FullFrame.hpp"
#include "app/Iface.hpp"
#include "app/MainModule.hpp"
#include "app/Program.hpp"
#include "app/ScreenStuff.hpp"
#include "app/Stats.hpp"
#include "app/dirSetup.hpp"
#include "app/frmAbout.hpp"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QWindowStateChangeEvent>

namespace ombrel::app {

void Shape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With solid off there is neither pen nor brush, so nothing is drawn.
    QPen pen(borderColor, 2, solid ? Qt::SolidLine : Qt::NoPen);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen 2 pixels wide reaches 1 pixel to either side of its path. Moving the path in by 1
    // keeps the ring whole: in a 17 by 17 widget the ellipse is 15 by 15 and its stroke just
    // touches the edges.
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
}

// The timer is created stopped and runs only once something calls start. An interval of 0, as for
// Timer2, then fires each time the event loop has dealt with its waiting events.
static QTimer* makeTimer(QObject* parent, const char* name, int interval) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(interval);
    return timer;
}

MainMenu::MainMenu(Program& program)
    : Form(program, "MainMenu", QStringLiteral("Ombrel - CCD Camera Controller")) {
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    // Keeps the bar a widget inside this window on platforms with a global menu bar; resizeEvent
    // gives it its place.
    menuBar->setNativeMenuBar(false);
    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    // A plain child widget does not paint its palette's Window colour by itself; without this the
    // black set below would not show.
    client->setAutoFillBackground(true);
    QPalette black = client->palette();
    black.setColor(QPalette::Window, Qt::black);
    client->setPalette(black);

    Image1 = new QLabel(client);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The picture is stretched to fill the label, whatever its own size, so label pixels and image
    // pixels need not match one to one.
    Image1->setScaledContents(true);
    Image1->setGeometry(0, 8, 512, 512);
    Image1->setStyleSheet(QStringLiteral("background-color: black;"));
    // Labels have no click signal, so mouse releases are picked up in eventFilter.
    Image1->installEventFilter(this);

    Image2 = new QLabel(client);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setScaledContents(true);
    Image2->setFrameShape(QFrame::Box);
    Image2->setLineWidth(1);
    Image2->setToolTip(QStringLiteral(
        "Subframe (focus frame) display area. A small area of the full ccd detector."));
    Image2->setStyleSheet(QStringLiteral("background-color: black; color: gray;"));
    Image2->setGeometry(206, 216, 100, 100);

    bullseye = new Shape(client);
    bullseye->setObjectName(QStringLiteral("bullseye"));
    // The ring lies over the pictures; mouse events pass through it to the label beneath.
    bullseye->setAttribute(Qt::WA_TransparentForMouseEvents);
    bullseye->setGeometry(0, 0, 17, 17);

    Timer1 = makeTimer(this, "Timer1", 1000);
    Timer2 = makeTimer(this, "Timer2", 0);
    Timer3 = makeTimer(this, "Timer3", 5000);
    Countdown = makeTimer(this, "Countdown", 1000);
    totalTimer = makeTimer(this, "totalTimer", 1000);

    buildMenus();
    resize(512, 567);
    // Must come after Image2 and bullseye exist, as both are used without a null check.
    align_bullseye();
}

// The name becomes the objectName by which action() finds the item, so it has to be unique among
// this window's actions. An empty step leaves the item unconnected.
QAction* MainMenu::addItem(QMenu* menu, const char* name, const QString& caption,
                           std::function<void()> step) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    if (step) connect(item, &QAction::triggered, this, [step = std::move(step)] { step(); });
    return item;
}

// Searches all descendants, at any depth, and returns null if no action has that name.
QAction* MainMenu::action(const char* name) const {
    return findChild<QAction*>(QString::fromLatin1(name));
}

void MainMenu::buildMenus() {
    auto menu = [this](const char* name, const QString& caption) {
        QMenu* m = menuBar->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        // The menu's own action carries the name too, because action() looks for QAction objects
        // and would not find the QMenu.
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    // Puts an item straight on the bar, with no drop-down; otherwise it works like addItem.
    auto topItem = [this](const char* name, const QString& caption, std::function<void()> step) {
        QAction* item = menuBar->addAction(caption);
        item->setObjectName(QString::fromLatin1(name));
        if (step) connect(item, &QAction::triggered, this, [step = std::move(step)] { step(); });
        return item;
    };

    QMenu* file = menu("File", QStringLiteral("&File"));
    addItem(file, "Load", QStringLiteral("&Load"));
    addItem(file, "Save", QStringLiteral("&Save"));
    file->addSeparator();
    addItem(file, "Exit", QStringLiteral("&Exit"), [this] { Exit(); });

    QMenu* contrast = menu("Contrast", QStringLiteral("&Contrast"));
    addItem(contrast, "Lin", QStringLiteral("&LinearStretch"));
    addItem(contrast, "Invert", QStringLiteral("&Invert to Negative"));
    topItem("Undo", QStringLiteral("&Undo"), {});

    QMenu* setup = menu("Setup", QStringLiteral("&Setup"));
    addItem(setup, "Directories", QStringLiteral("&Directories"),
            [this] { p.forms.get<dirSetup>().show(); });
    addItem(setup, "FitsHeader", QStringLiteral("Fits &Header"),
            [this] { p.forms.get<FITS_Header>().show(); });
    addItem(setup, "Filters", QStringLiteral("&Filters"), [this] {
        auto& window = p.forms.get<FilterTransport>();
        window.show();
        window.raise();
    });
    addItem(setup, "Camera", QStringLiteral("&Camera"), [this] {
        auto& window = p.forms.get<Defaults>();
        window.showCentred();
    });
    addItem(setup, "Interface", QStringLiteral("&Interface"),
            [this] { p.forms.get<Iface>().showCentred(); });

    QMenu* arrange = menu("CP", QStringLiteral("&Interface Arrange "));
    addItem(arrange, "BlackBack", QStringLiteral("&Background Toggle"),
            [this] { BlackBack_Click(); });
    addItem(arrange, "SetupRun", QStringLiteral("&Setup Run"),
            [this] { p.forms.get<FocusMode>().show(); });
    addItem(arrange, "Run", QStringLiteral("&Run"), [this] { p.forms.get<FullFrame>().show(); });
    addItem(arrange, "Info", QStringLiteral("&Info"), [this] { p.forms.get<Stats>().show(); });
    addItem(arrange, "AutoArrange", QStringLiteral("&Auto Arrange"), [this] { autoArrange(p); });
    addItem(arrange, "Panic", QStringLiteral("&Panic"), [this] { Panic_Click(0); });

    topItem("NightVision", QStringLiteral("&Night Vision"), {});

    QMenu* help = menu("Help", QStringLiteral("&Help"));
    addItem(help, "About", QStringLiteral("&About"), [this] {
        auto& about = p.forms.get<frmAbout>();
        about.show();
        about.raise();
    });
}

bool MainMenu::loadDeferred() const {
    return p.beforeMainWindow;
}

// The order matters. The companion windows come first because later steps read and fill their
// controls. The focus arrays are sized from the text boxes as they stand before loadSettings runs.
// dimArrays comes last, since it goes by the CameraType held in the state at that moment.
void MainMenu::load() {
    ProgramState& s = p.state;
    // 1. the three companion windows
    p.forms.get<FullFrame>().show();
    p.forms.get<FocusMode>().show();
    p.forms.get<Stats>().show();
    // 2.
    fileDialogFilter = QStringLiteral("Pictures (*.*)|*.*");
    // 3.
    s.expScale = 1;
    s.focusIdle = 1;
    // 4.
    redimFocusArrays();
    // 5.
    waitedOnce = 0;
    wheelMoved = 0;
    // 6. arrow keys reach the main window before its controls
    keyPreview = true;
    // 7.
    Stats& info = p.forms.get<Stats>();
    info.Text1[1]->setText(QStringLiteral("00:00:00"));
    info.Text1[11]->setText(QStringLiteral("00:00:00"));
    info.Text1[9]->setText(QStringLiteral("None"));
    info.Text1[5]->setText(QStringLiteral("None"));
    // 8. now the marker is set, so the stored values are read
    loadSettings(p);
    // 9. wheelType from the wheel boxes, the whole store saved, the window removed
    FilterTransport::okProcedure(p);
    // 10.
    dimArrays();
}

// Status 0 is written in green, 1 and 3 in red. With another status the method returns early, so
// the previous message stays and the observer is not told.
void MainMenu::displayMessage(int16_t status, const QString& text) {
    QColor colour;
    if (status == 0)
        colour = QColor(0, 255, 0);
    else if (status == 1 || status == 3)
        colour = QColor(255, 0, 0);
    else
        return;
    QLineEdit* line = p.forms.get<Stats>().Messages;
    QPalette palette = line->palette();
    palette.setColor(QPalette::Text, colour);
    line->setPalette(palette);
    line->setText(text);
    // The observer is optional and is called after the line has its new text.
    if (p.messageObserver) p.messageObserver(status, text);
}

static QString twipsText(double twips) {
    return QString::number(static_cast<double>(static_cast<float>(twips)), 'g', 7);
}

// Collects values from the program state and straight from the controls of several windows, so it
// has to run before those windows are closed. Check boxes are stored as "1" or "0". Some keys
// differ from the member they hold: FocusStretch comes from ApplyStretch, AutoFocusStretch from
// Auto and FastFocDelay from focdelay. Renaming a key would cut it off from values already stored.
void MainMenu::saveRegistery() {
    ProgramState& s = p.state;
    SettingsStore& store = p.settings;
    const QString startup = QStringLiteral("Startup");
    const QString camera = QStringLiteral("CameraSettings");
    const QString image = QStringLiteral("ImageSettings");
    const QString rotor = QStringLiteral("RotorSettings");
    const QString files = QStringLiteral("FileAccessSettings");
    const QString iface = QStringLiteral("InterfaceSettings");
    auto num = [](int v) { return QString::number(v); };
    auto box = [](const QCheckBox* b) { return QString::number(checkValue(b)); };

    Defaults& defaults = p.forms.get<Defaults>();
    FocusMode& setupRun = p.forms.get<FocusMode>();
    FullFrame& run = p.forms.get<FullFrame>();

    store.write(startup, QStringLiteral("kestuok"), QStringLiteral("1"));
    store.write(startup, QStringLiteral("HiResTimersOk"), num(s.HiResTimersOk));
    store.write(camera, QStringLiteral("CameraPort"), num(s.CameraPort));
    store.write(camera, QStringLiteral("CameraType"), num(s.CameraType));
    store.write(camera, QStringLiteral("HXFast"), box(defaults.HXFast));
    store.write(camera, QStringLiteral("Bin2x2"), box(setupRun.Bin2x2));
    store.write(camera, QStringLiteral("FastFocDelay"), box(defaults.focdelay));
    store.write(camera, QStringLiteral("Simulator"), box(defaults.Simulator));
    store.write(image, QStringLiteral("xMax"), num(s.xMax));
    store.write(image, QStringLiteral("yMax"), num(s.yMax));
    store.write(rotor, QStringLiteral("wheelPortLpt"), num(s.wheelPortLpt));
    store.write(rotor, QStringLiteral("wheelPortCom"), num(s.wheelPortCom));
    store.write(rotor, QStringLiteral("wheelType"), num(s.wheelType));
    store.write(rotor, QStringLiteral("currentFilter"), num(s.currentFilter));
    store.write(files, QStringLiteral("OpenFiles"), s.OpenFiles);
    store.write(files, QStringLiteral("SaveFiles"), s.SaveFiles);
    store.write(files, QStringLiteral("TempFiles"), s.TempFiles);
    store.write(iface, QStringLiteral("FocusStretch"), box(run.ApplyStretch));
    store.write(iface, QStringLiteral("AutoFocusStretch"), box(run.Auto));
    store.write(iface, QStringLiteral("CycleFilters"), box(setupRun.Cycle));
    store.write(iface, QStringLiteral("PeriodicDarks"), box(setupRun.periodicDarks));
    store.write(iface, QStringLiteral("WaitOnce"), box(run.waitonce));
    store.write(iface, QStringLiteral("WaitAlways"), box(run.waitalways));
    store.write(iface, QStringLiteral("WaitText"), run.waittext->text());
    store.write(iface, QStringLiteral("InterruptsOff"), box(setupRun.Interrupts));
    store.write(iface, QStringLiteral("ZFocus"), box(run.zfocus));
    store.write(iface, QStringLiteral("ZOF"), box(setupRun.ZOF));
    // Keys count from 1 and the arrays from 0, so Qty[0] is stored as QTY1 and Qty[5] as QTY6.
    for (int i = 0; i < 6; ++i)
        store.write(iface, QStringLiteral("QTY%1").arg(i + 1), setupRun.Qty[i]->text());
    for (int i = 0; i < 6; ++i)
        store.write(iface, QStringLiteral("PREFIX%1").arg(i + 1), setupRun.prefix[i]->text());
    store.write(iface, QStringLiteral("DownloadTimeFind"), s.DownloadTimeFind);
    store.write(iface, QStringLiteral("DownloadTimeFull"), s.DownloadTimeFull);
    Stats& info = p.forms.get<Stats>();
    // Top() and Left() give back the twips last set while the window has not moved, so saving does
    // not round a position to whole pixels: 1000 stays 1000 and does not turn into 1005.
    store.write(iface, QStringLiteral("statTop"), twipsText(info.Top()));
    store.write(iface, QStringLiteral("statLeft"), twipsText(info.Left()));
    store.write(iface, QStringLiteral("mainTop"), twipsText(Top()));
    store.write(iface, QStringLiteral("mainLeft"), twipsText(Left()));
    store.write(iface, QStringLiteral("focTop"), twipsText(setupRun.Top()));
    store.write(iface, QStringLiteral("focLeft"), twipsText(setupRun.Left()));
    store.write(iface, QStringLiteral("intTop"), twipsText(run.Top()));
    store.write(iface, QStringLiteral("intLeft"), twipsText(run.Left()));
    store.write(iface, QStringLiteral("Buttons"), box(p.forms.get<Iface>().Buttons));
    store.write(iface, QStringLiteral("CountIncrement"), setupRun.countIncrement->text());
    // QSettings may hold changes back in memory. Writing them out now lets the status check below
    // catch a failed write; the failure is reported in red and the caller carries on.
    store.sync();
    if (store.status() != QSettings::NoError)
        displayMessage(1, QStringLiteral("Settings could not be written to ") + store.path());
}

// Runs the click step in Defaults that belongs to the camera type: 1 for SXL8, 2 for HX516, 3 for
// MX516. Another value changes nothing.
void MainMenu::dimArrays() {
    switch (p.state.CameraType) {
    case 1:
        p.forms.get<Defaults>().SXL8_Click();
        break;
    case 2:
        p.forms.get<Defaults>().HX516_Click();
        break;
    case 3:
        p.forms.get<Defaults>().MX516_Click();
        break;
    default:
        break;
    }
}

// Both arrays get the same dimensions, taken from the text boxes in FullFrame at the time of the
// call. A negative number counts as 0. A later edit of the boxes has no effect on the arrays until
// this runs again.
void MainMenu::redimFocusArrays() {
    FullFrame& run = p.forms.get<FullFrame>();
    const int columns = std::max<int>(0, leadingInt16(run.FocusXSize->text()));
    const int rows = std::max<int>(0, leadingInt16(run.focusYSize->text()));
    p.state.focusArray.dim(columns, rows);
    p.state.focusDarkArray.dim(columns, rows);
}

void MainMenu::Exit() {
    // Set before the windows are closed: closing the main window leads to queryUnload, which would
    // call Exit again if the flag were still 0.
    exiting = 1;
    // Has to precede the loop below, which closes the windows whose controls are being saved.
    saveRegistery();
    // The loop works on a copy of the list because closing changes the registry. QPointer turns
    // null when its window is destroyed, so one that went away along with an earlier one is
    // skipped.
    std::vector<QPointer<Form>> open;
    for (Form* form : p.forms.newestFirst())
        open.emplace_back(form);
    for (const QPointer<Form>& form : open) {
        if (form.isNull() || p.forms.isUnloading(*form))
            continue; // the window whose unload step brought us here closes on its own
        p.forms.close(*form);
    }
    if (QWidget* hooked = p.state.hookedWnd) {
        hooked->setContextMenuPolicy(Qt::DefaultContextMenu);
        p.state.hookedWnd = nullptr;
    }
}

// Reached in two ways, and both ask for confirmation first. From the Exit menu item, exiting is
// already 1, so the flag is cleared and the window may go. From the close box it is 0, so Exit is
// run here to save the settings and close the other windows; it passes over this one, which is
// already unloading.
bool MainMenu::queryUnload() {
    if (!p.confirmQuit()) return false;
    if (exiting == 1) {
        exiting = 0;
        return true;
    }
    Exit();
    return true;
}

// Sets the four stored top positions to "0" before the windows are arranged; the stored left
// positions are not touched here. The argument is unused.
void MainMenu::Panic_Click(int) {
    ProgramState& s = p.state;
    s.mainTop = s.focTop = s.intTop = s.statTop = QStringLiteral("0");
    arrangeWindows(p);
}

// Centres the ring on the subframe, whose top left corner is that of Image2. The size comes from
// the boxes in FullFrame when that window is loaded, and otherwise from the label, since the
// constructor may call this before FullFrame exists. With the label at 206, 216 and 100 by 100,
// left is 206 - 8.5 + 50 = 247.5 and top 216 - 8.5 + 50 = 257.5, so the ring moves to 248, 258.
void MainMenu::align_bullseye() {
    const QRect frame = Image2->geometry();
    double w = frame.width(), h = frame.height();
    if (FullFrame* run = p.forms.loaded<FullFrame>()) {
        w = leadingNumber(run->FocusXSize->text());
        h = leadingNumber(run->focusYSize->text());
    }
    const double top = frame.y() - bullseye->height() / 2.0 + h / 2.0;
    const double left = frame.x() - bullseye->width() / 2.0 + w / 2.0;
    bullseye->move(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)));
    bullseye->raise();
}

// Switches by whether the background is visible now. After showing it, the working windows are
// raised one by one, because the maximised background would otherwise cover them; this window is
// raised first and Stats last.
void MainMenu::BlackBack_Click() {
    BG& background = p.forms.get<BG>();
    if (background.isVisible()) {
        background.hide();
        return;
    }
    background.showMaximized();
    for (QWidget* w : std::initializer_list<QWidget*>{
             this, &p.forms.get<FullFrame>(), &p.forms.get<FocusMode>(), &p.forms.get<Stats>()}) {
        w->show();
        w->raise();
    }
}

// No layout manager is used, so bar and client area are placed by hand. With a bar 22 pixels high,
// a 512 by 567 window leaves the client 545. The lower limit of 0 covers a window shorter than its
// bar.
void MainMenu::resizeEvent(QResizeEvent* event) {
    Form::resizeEvent(event);
    const int bar = menuBar->sizeHint().height();
    menuBar->setGeometry(0, 0, width(), bar);
    client->setGeometry(0, bar, width(), std::max(0, height() - bar));
}

void MainMenu::changeEvent(QEvent* event) {
    Form::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    // loaded gives null for a window that does not exist, hence the pointer tests below.
    BG* background = p.forms.loaded<BG>();
    Stats* info = p.forms.loaded<Stats>();
    FocusMode* setupRun = p.forms.loaded<FocusMode>();
    FullFrame* run = p.forms.loaded<FullFrame>();
    if (isMinimized()) {
        // Visibility has to be noted before the hiding below; afterwards each would read as
        // hidden, and restoring would bring nothing back.
        hidden_.background = background && background->isVisible();
        hidden_.info = info && info->isVisible();
        hidden_.setupRun = setupRun && setupRun->isVisible();
        hidden_.run = run && run->isVisible();
        for (QWidget* w : std::initializer_list<QWidget*>{info, run, setupRun, background})
            if (w) w->hide();
        return;
    }
    // Only windows that were visible when the main window was minimised come back. The background
    // goes first, ahead of those that belong over it.
    if (hidden_.background && background) background->show();
    if (hidden_.info && info) info->show();
    if (hidden_.setupRun && setupRun) setupRun->show();
    if (hidden_.run && run) run->show();
}

// Releasing a mouse button on the main picture brings the Stats window to the front. The event is
// still passed on, so the label handles it as usual.
bool MainMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
        Stats& info = p.forms.get<Stats>();
        info.show();
        info.raise();
    }
    return Form::eventFilter(watched, event);
}

} // namespace ombrel::app
