/*
 * Joins the camera core to the windows: it builds the core from the program options, registers as
 * its listener, and passes notices on to the windows concerned. A notice for a window that is not
 * loaded is dropped, not kept for later. Questions for the operator are held as callables set in
 * the constructor, and the steps here that need consent stop when it is refused. Two flags shared
 * by stateChanged and infoChanged turn a change reported during a refresh into another pass. While
 * beforeMainWindow is set, arranging and default placing are held back.
 */
#include "app/windows/Program.hpp"

#include "app/windows/BackgroundWindow.hpp"
#include "app/windows/InfoWindow.hpp"
#include "app/windows/MainWindow.hpp"
#include "app/windows/RunWindow.hpp"
#include "app/windows/SetupRunWindow.hpp"
#include "app/windows/WindowArrangement.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>

namespace ombrel::app {

// An empty path from Qt becomes ".", the working directory, so the result is never empty.
static QString ownFolder() {
    const QString dir = QCoreApplication::applicationDirPath();
    return dir.isEmpty() ? QStringLiteral(".") : dir;
}

// qVersion() names the Qt library loaded at run time, which can differ from the one compiled
// against. The four values go in with one arg call, so a percent sign inside one is not taken for
// a place mark.
QString versionText() {
    return QStringLiteral("Ombrel %1, Qt %2, %3 (%4)")
        .arg(QStringLiteral(OMBREL_VERSION), QString::fromLatin1(qVersion()),
             QSysInfo::prettyProductName(), QSysInfo::kernelVersion());
}

// Empty library, program and dark library folders are replaced by defaults here; the settings path
// and log folder go through as given, even when empty.
static core::CoreOptions coreOptions(const ProgramOptions& options) {
    core::CoreOptions o;
    o.settingsPath = options.settingsPath;
    o.libraryFolder = options.libraryFolder.isEmpty() ? ownFolder() : options.libraryFolder;
    o.programFolder = options.programFolder.isEmpty() ? ownFolder() : options.programFolder;
    o.logFolder = options.logFolder;
    o.darkLibraryFolder = options.darkLibraryFolder.isEmpty() ? core::DarkLibrary::defaultFolder()
                                                              : options.darkLibraryFolder;
    return o;
}

Program::Program(const ProgramOptions& options)
    : core(coreOptions(options)), platform(options.platform), forms(*this) {
    core.setListener(this);
    core.nightLog.write(core::NightLog::Level::Info, versionText());
    if (!platform.reason.isEmpty())
        core.nightLog.write(core::NightLog::Level::Info,
                            QStringLiteral("Platform: %1").arg(platform.reason));
    // Camera calls run on their own thread; the windows paint meanwhile and show a long read's
    // progress against the last download time.
    auto camera = std::make_unique<core::CameraThread>();
    // The Info window is looked up at each call, so a read goes on without a display when it is
    // not loaded. The expected time is the last download time divided by 1.25: 10 becomes 8.
    camera->progress = [this](double seconds) {
        if (InfoWindow* info = forms.loaded<InfoWindow>())
            info->showReadProgress(seconds, state.capture.lastDownloadTime.number() / 1.25);
    };
    // The progress callback must be set before this line, because the move leaves the local
    // pointer empty.
    core.capture.setRunner(std::move(camera));
    confirmQuit = [] {
        return QMessageBox::question(nullptr, QStringLiteral("Exit Ombrel?"),
                                     QStringLiteral("Confirm Quit?"),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    // True means quit and lose the changes. Stay is both the default and the escape button, so a
    // bare Enter or Escape keeps the program open.
    quitWithoutSettings = [](const QString& file, const QString& reason) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Settings not saved"),
                        QStringLiteral("The settings could not be saved to %1:\n%2\n\nQuit "
                                       "anyway and lose the settings changed since the last "
                                       "save, or stay?")
                            .arg(file, reason));
        box.setObjectName(QStringLiteral("settingsNotSaved"));
        QPushButton* quit =
            box.addButton(QStringLiteral("&Quit Anyway"), QMessageBox::DestructiveRole);
        QPushButton* stay = box.addButton(QStringLiteral("&Stay"), QMessageBox::RejectRole);
        box.setDefaultButton(stay);
        box.setEscapeButton(stay);
        box.exec();
        // Buttons added with their own text have no standard code for exec() to return, so the
        // clicked button is compared by pointer.
        return box.clickedButton() == quit;
    };
    // No is the default button, so a stray Enter keeps the interrupted run.
    confirmDiscardRun = [] {
        return QMessageBox::question(nullptr, QStringLiteral("Discard the interrupted run?"),
                                     QStringLiteral("An interrupted run can still be resumed "
                                                    "(Resume Run).\nDiscard it and begin a new "
                                                    "run?"),
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    confirmReplace = [](const QString& file) {
        return QMessageBox::question(nullptr, QStringLiteral("Save"),
                                     QStringLiteral("%1 already exists.\nDo you want to replace "
                                                    "it?")
                                         .arg(file),
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    confirmCoverTelescope = [] {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Take Darks"),
                        QStringLiteral("Cover the telescope so that no light reaches the camera, "
                                       "then press OK to take the darks."),
                        QMessageBox::Ok | QMessageBox::Cancel);
        box.setObjectName(QStringLiteral("coverTelescope"));
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        return box.exec() == QMessageBox::Ok;
    };
    // Only the file name is shown: for /darks/a.fts the question names a.fts.
    confirmDeleteMaster = [](const QString& file) {
        return QMessageBox::question(
                   nullptr, QStringLiteral("Dark Library"),
                   QStringLiteral("Delete the master dark %1?").arg(QFileInfo(file).fileName()),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
}

void Program::toggleTakeDarks() {
    // Only a start from idle is asked about: a stop asks nothing, and a start while the camera is
    // busy is refused by the capture, which says why; covering the telescope first would be for
    // nothing.
    core::Capture& capture = core.capture;
    // The question stands last so that it opens only when both checks before it hold; Cancel
    // leaves the capture untouched.
    if (capture.isIdle() && capture.darksNeedCover() && !confirmCoverTelescope()) return;
    capture.toggleTakeDarks();
}

// More than a check: true can mean that the interrupted run has just been discarded, so call it
// only when a new run is really about to begin. False leaves that run resumable.
bool Program::mayDiscardInterruptedRun() {
    if (!core.runSequencer.interruptedRunPending()) return true;
    if (!confirmDiscardRun()) return false;
    core.runSequencer.discardInterruptedRun();
    return true;
}

Program::~Program() {
    // Detached before the members are destroyed, so that the core cannot call back into a
    // half-destroyed listener.
    core.setListener(nullptr);
}

QSize Program::screenPixels() const {
    return screenRect().size();
}

// An override comes first and sits at the origin: 800 by 600 gives (0, 0, 800, 600). Then comes
// the primary screen's full geometry, task bar included, and with no screen at all a fixed size.
QRect Program::screenRect() const {
    if (screenOverride) return QRect(QPoint(0, 0), *screenOverride);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->geometry();
    return QRect(0, 0, 1024, 768);
}

void Program::formUnloaded(Form& form) {
    if (dynamic_cast<MainWindow*>(&form) != nullptr)
        if (mainWindowUnloaded) mainWindowUnloaded();
}

void Program::windowFramed(Form& form) {
    if (beforeMainWindow || dynamic_cast<BackgroundWindow*>(&form) != nullptr) return;
    const bool arranged = dynamic_cast<MainWindow*>(&form) ||
                          dynamic_cast<SetupRunWindow*>(&form) || dynamic_cast<RunWindow*>(&form) ||
                          dynamic_cast<InfoWindow*>(&form);
    if (arranged) placeDefaults(*this);
}

void Program::messageShown(int16_t status, const QString& text) {
    if (InfoWindow* info = forms.loaded<InfoWindow>()) info->showMessage(status, text);
}

// Every open window shows the state again; a change made while they do so (a refresh that
// runs a step) is shown once they are through.
void Program::stateChanged() {
    // A nested call only leaves a request and returns, which keeps refreshes from recursing.
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    do {
        // Cleared before the pass, not after it, so that a request made during the pass survives
        // to the loop test. One nested change gives two passes; a refresh that reported a change
        // every time would never let the loop end.
        refreshAgain_ = false;
        for (Form* form : forms.newestFirst())
            form->refresh();
    } while (refreshAgain_);
    refreshing_ = false;
}

// The Info window alone shows its figures again; during a refresh of every window, that refresh
// goes round once more instead.
void Program::infoChanged() {
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    // refreshing_ is not set here, so a stateChanged raised from inside this refresh starts a full
    // pass at once.
    if (InfoWindow* info = forms.loaded<InfoWindow>()) info->refresh();
}

void Program::timersChanged() {
    if (MainWindow* main = forms.loaded<MainWindow>()) main->timersChanged();
}

void Program::imageShown(bool focus, const QString& bitmapFile) {
    if (MainWindow* main = forms.loaded<MainWindow>()) main->imageShown(focus, bitmapFile);
}

void Program::mainWindowToFront() {
    // To the front of the others, without taking the keyboard from the window that has it.
    if (MainWindow* main = forms.loaded<MainWindow>(); main != nullptr && main->isVisible())
        main->raise();
}

void Program::arrangeWindows() {
    // Before the main window's load step there is nothing to arrange: that step arranges.
    if (beforeMainWindow) return;
    // The qualifier is needed: inside the class the plain name finds this member, which takes no
    // argument.
    app::arrangeWindows(*this);
}

// All four windows or nothing: if one is not loaded the result is empty, so a caller never gets a
// partly filled set of positions.
std::optional<core::WindowPositions> Program::windowPositions() const {
    const MainWindow* main = forms.loaded<MainWindow>();
    const SetupRunWindow* setupRun = forms.loaded<SetupRunWindow>();
    const RunWindow* run = forms.loaded<RunWindow>();
    const InfoWindow* info = forms.loaded<InfoWindow>();
    if (main == nullptr || setupRun == nullptr || run == nullptr || info == nullptr)
        return std::nullopt;
    core::WindowPositions at;
    at.infoTop = info->topTwips();
    at.infoLeft = info->leftTwips();
    at.mainTop = main->topTwips();
    at.mainLeft = main->leftTwips();
    at.setupRunTop = setupRun->topTwips();
    at.setupRunLeft = setupRun->leftTwips();
    at.runWindowTop = run->topTwips();
    at.runWindowLeft = run->leftTwips();
    return at;
}

} // namespace ombrel::app
