/*
 * Edits two folder choices, one for opening and one for saving, through two like groups of widgets
 * built and shown by the same pair of methods. Clicks, list choices and typed text go to the
 * core's directory setup, and refresh() draws the state back into both halves. Keep asks the core
 * to keep the choices and closes the window only if that succeeds; Cancel has them discarded and
 * closes at once. Both ways of closing then bring up the main window.
 */
#include "app/windows/DirectorySetupWindow.hpp"

#include "app/windows/Forms.hpp"
#include "app/windows/MainWindow.hpp"
#include "app/windows/Program.hpp"

#include <QDir>
#include <QSignalBlocker>

namespace ombrel::app {

DirectorySetupWindow::DirectorySetupWindow(Program& program)
    : Form(program, "dirSetup", QStringLiteral("Directory Setup")) {
    closesOnEscape = true;
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // The halves are stacked: each frame is 206 high, so the first spans 4 to 210, and the second
    // starts at 214 and ends at 420, 6 above the buttons.
    buildHalf(open, false, 4);
    buildHalf(save, true, 214);
    KeepNew = makeButton(this, "KeepNew", QStringLiteral("Keep"), QRect(270, 426, 90, 26));
    tossNew = makeButton(this, "tossNew", QStringLiteral("Cancel"), QRect(370, 426, 90, 26));
    setFixedSize(470, 460);
    fitCaptions();

    onClick(KeepNew, [this] {
        if (!p.core.directorySetup.keepChosenFolders())
            return; // said in red; the window stays for a fix
        p.forms.unload(*this);
        showOnTop(p.forms.get<MainWindow>());
    });
    onClick(tossNew, [this] {
        p.core.directorySetup.discardChosenFolders();
        p.forms.unload(*this);
        showOnTop(p.forms.get<MainWindow>());
    });
}

// The connections made here capture h by reference, so h must live as long as the window: pass the
// members open and save, not a local Half. isSave picks the captions, the object names and the
// half of the core's state that the handlers write to.
void DirectorySetupWindow::buildHalf(Half& h, bool isSave, int top) {
    const char* o = isSave ? "S" : "O";
    QGroupBox* frame =
        makeFrame(this, isSave ? "Frame5" : "Frame1",
                  isSave ? QStringLiteral("Save Directory") : QStringLiteral("Open Directory"),
                  QRect(4, top, 462, 206));
    QGroupBox* drive =
        makeFrame(frame, isSave ? "Frame6" : "Frame2",
                  isSave ? QStringLiteral("Save Drive") : QStringLiteral("Open Drive"),
                  QRect(6, 16, 200, 46));
    h.DriveList = new QComboBox(drive);
    h.DriveList->setObjectName(QString::fromLatin1(QByteArray("DriveList") + o));
    h.DriveList->setAccessibleName(isSave ? QStringLiteral("Save drive")
                                          : QStringLiteral("Open drive"));
    h.DriveList->setGeometry(6, 18, 188, 22);
    h.DirList = new QListWidget(frame);
    h.DirList->setObjectName(QString::fromLatin1(QByteArray("DirList") + o));
    h.DirList->setAccessibleName(isSave ? QStringLiteral("Save folders")
                                        : QStringLiteral("Open folders"));
    h.DirList->setGeometry(6, 66, 200, 134);
    QGroupBox* current = makeFrame(frame, isSave ? "Frame7" : "Frame3",
                                   QStringLiteral("Current Directory"), QRect(212, 16, 244, 46));
    h.dir = makeText(current, isSave ? "dirS" : "dirO",
                     isSave ? QStringLiteral("Save folder") : QStringLiteral("Open folder"),
                     QString(), QRect(6, 18, 232, 21));
    QGroupBox* create = makeFrame(frame, isSave ? "Frame8" : "Frame4",
                                  QStringLiteral("Create New Directory"), QRect(212, 66, 244, 72));
    h.newDir =
        makeText(create, isSave ? "newSDir" : "newODir",
                 isSave ? QStringLiteral("New save folder") : QStringLiteral("New open folder"),
                 QString(), QRect(6, 18, 232, 21),
                 QStringLiteral("Enter new directory name to add to the current tree"));
    h.CreateDir = makeButton(create, isSave ? "CreateSDir" : "CreateODir",
                             QStringLiteral("Create  new"), QRect(6, 43, 110, 23),
                             QStringLiteral("Press to add new directory name to the current tree"));
    speakAs(h.CreateDir, isSave ? QStringLiteral("Create the new save folder")
                                : QStringLiteral("Create the new open folder"));
    // The button copies away from its own half, so the names cross over: the one in the save half
    // is SetOpenSame and fills the open folder.
    h.SetSame = makeButton(frame, isSave ? "SetOpenSame" : "SetSaveSame",
                           isSave ? QStringLiteral("Set Open to the same")
                                  : QStringLiteral("Set Save to the same"),
                           QRect(212, 146, 244, 25));

    core::Core& core = p.core;
    // activated comes only from the operator's choice, not from setCurrentText() in showHalf(), so
    // a refresh cannot come back as a drive change.
    connect(h.DriveList, &QComboBox::activated, this, [this, &h, &core, isSave](int index) {
        core.directorySetup.driveListChanged(isSave, h.DriveList->itemText(index));
    });
    connect(h.DirList, &QListWidget::itemActivated, this, [&core, isSave](QListWidgetItem* item) {
        core.directorySetup.folderListChanged(isSave, item->data(Qt::UserRole).toString());
    });
    // Each edit goes straight into the state, so a refresh in the middle of typing puts back the
    // text just typed, not an older one.
    onEdited(h.dir, [this, isSave](const QString& text) {
        p.core.directorySetup.half(isSave).current = text;
    });
    onEdited(h.newDir, [this, isSave](const QString& text) {
        p.core.directorySetup.half(isSave).newName = text;
    });
    onClick(h.CreateDir, [&core, isSave] { core.directorySetup.createFolder(isSave); });
    onClick(h.SetSame, [&core, isSave] {
        if (isSave)
            core.directorySetup.copySaveFolderToOpen();
        else
            core.directorySetup.copyOpenFolderToSave();
    });
}

void DirectorySetupWindow::load() {
    p.core.directorySetup.load();
}

void DirectorySetupWindow::showHalf(Half& h, const core::DirectoryHalf& state) {
    {
        const QSignalBlocker blocker(h.DriveList);
        const QStringList drives = core::directoryDrives();
        if (h.DriveList->count() != drives.size()) {
            h.DriveList->clear();
            h.DriveList->addItems(drives);
        }
        h.DriveList->setCurrentText(state.drive);
    }
    // The list: the folder above, then the folders in it.
    if (h.shownList != state.list) {
        // Remembered so that later refreshes with the same folder skip the disk and leave the
        // list's selection and scrolling alone.
        h.shownList = state.list;
        h.DirList->clear();
        QDir folder(state.list);
        // A root has no folder above it, so it gets no .. entry. Elsewhere the entry holds the
        // cleaned path: /data/nights/.. becomes /data.
        if (!folder.isRoot()) {
            auto* up = new QListWidgetItem(QStringLiteral(".."), h.DirList);
            up->setData(Qt::UserRole, QDir::cleanPath(state.list + QStringLiteral("/..")));
        }
        // The visible text is the bare name, while the handler needs the joined path kept under
        // UserRole: m31 in /data gives /data/m31. NoDotAndDotDot keeps a second .. out of the
        // list.
        for (const QString& sub : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            auto* item = new QListWidgetItem(sub, h.DirList);
            item->setData(Qt::UserRole, folder.filePath(sub));
        }
    }
    showValue(h.dir, state.current);
    showValue(h.newDir, state.newName);
}

void DirectorySetupWindow::refresh() {
    showHalf(open, p.state.directories.open);
    showHalf(save, p.state.directories.save);
}

} // namespace ombrel::app
