// The open and save folders, picked in the Directory Setup window: the lists, creating a
// folder, copying one half to the other, Keep and Cancel. A save folder that cannot be written
// and a folder that cannot be created are said in red, never silently kept.
#include "app/core/files/DirectorySetup.hpp"

#include "app/core/files/Folders.hpp"

#include <QDir>
#include <QFileInfo>

namespace ombrel::core {

void DirectorySetup::load() {
    DirectorySetupValues& d = directories_;
    const QStringList drives = directoryDrives();
    // Both halves start on the open and save folders; when either cannot be shown, both start on
    // the operator's own image folder (or home), not the program's, which for an installed
    // program is a system folder.
    QString open = withoutSeparator(files_.openFolder), save = withoutSeparator(files_.saveFolder);
    if (!QFileInfo(open).isDir() || !QFileInfo(save).isDir()) open = save = fallbackFolder();
    d.open = {driveOf(open, drives), open, open, QString()};
    d.save = {driveOf(save, drives), save, save, QString()};
    // The folders as they were, for Cancel to put back.
    d.savedSaveFiles = files_.saveFolder;
    d.savedOpenFiles = files_.openFolder;
    changed();
}

DirectoryHalf& DirectorySetup::half(bool save) {
    return save ? directories_.save : directories_.open;
}

void DirectorySetup::folderListChanged(bool save, const QString& folder) {
    DirectoryHalf& h = half(save);
    h.list = withoutSeparator(QDir::cleanPath(folder));
    h.current = h.list;
    changed();
}

void DirectorySetup::driveListChanged(bool save, const QString& drive) {
    DirectoryHalf& h = half(save);
    const QFileInfo info(drive);
    if (info.isDir() && info.isReadable()) {
        h.drive = drive;
        h.list = h.current = withoutSeparator(drive);
    } else {
        h.drive = driveOf(h.list, directoryDrives()); // back to the list's drive
    }
    changed();
}

void DirectorySetup::copyOpenFolderToSave() {
    DirectorySetupValues& d = directories_;
    d.save.drive = d.open.drive;
    d.save.list = d.save.current = d.open.list;
    changed();
}

void DirectorySetup::copySaveFolderToOpen() {
    DirectorySetupValues& d = directories_;
    d.open.drive = d.save.drive;
    d.open.list = d.open.current = d.save.list;
    changed();
}

void DirectorySetup::createFolder(bool save) {
    DirectoryHalf& h = half(save);
    if (h.newName.isEmpty()) return;
    // The new folder goes in the folder the list shows.
    const QString folder = withSeparator(h.list) + h.newName;
    h.current = folder;
    // One level only, in the list's folder; an existing folder or a name with "/" is refused.
    QString why;
    if (h.newName.contains(QLatin1Char('/')) || h.newName == QLatin1String(".") ||
        h.newName == QLatin1String(".."))
        why = QStringLiteral("a folder name may not hold \"/\"");
    else if (QFileInfo::exists(folder))
        why = QStringLiteral("it exists already");
    else if (!QDir(h.list).mkdir(h.newName))
        why = folderWritable(h.list)
                  ? QStringLiteral("the name is not allowed here")
                  : QStringLiteral("the folder ") + h.list + QStringLiteral(" cannot be written");
    if (!why.isEmpty()) {
        message(QStringLiteral("Cannot create ") + folder + QStringLiteral(": ") + why, 1);
        h.current = h.list;
        changed();
        return;
    }
    // The list moves into the new folder.
    h.list = folder;
    changed();
}

bool DirectorySetup::keepChosenFolders() {
    DirectorySetupValues& d = directories_;
    const QString save = withSeparator(d.save.current.trimmed());
    const QString open = withSeparator(d.open.current.trimmed());
    // Images must be able to land in the save folder; the open folder must be there.
    if (!folderWritable(save)) {
        message(QStringLiteral("Not kept: the save folder ") + save +
                    (QFileInfo(save).isDir() ? QStringLiteral(" cannot be written")
                                             : QStringLiteral(" does not exist")),
                1);
        return false;
    }
    if (!QFileInfo(open).isDir()) {
        message(QStringLiteral("Not kept: the open folder ") + open +
                    QStringLiteral(" does not exist"),
                1);
        return false;
    }
    files_.saveFolder = save;
    files_.openFolder = open;
    changed();
    return true;
}

void DirectorySetup::discardChosenFolders() {
    files_.saveFolder = directories_.savedSaveFiles;
    files_.openFolder = directories_.savedOpenFiles;
    changed();
}

void DirectorySetup::chooseTempFolder() {
    files_.tempFolder = firstRunFolder(programFolder_, outlet_);
}

void DirectorySetup::setFirstRunFolders(const QString& folder) {
    FileState& f = files_;
    f.openFolder = f.saveFolder = f.tempFolder = folder;
}

std::vector<SettingKey> DirectorySetup::settingKeys() {
    using S = ProgramState;
    using K = SettingKind;
    // The first run writes the program's folder here (the keys without a fixed text).
    return {
        {"FileAccessSettings", "OpenFiles", K::Text, 0, 0, "", "",
         [](const S& s) { return s.files.openFolder; },
         [](S& s, const QString& v) { s.files.openFolder = v; }},
        {"FileAccessSettings", "SaveFiles", K::Text, 0, 0, "", "",
         [](const S& s) { return s.files.saveFolder; },
         [](S& s, const QString& v) { s.files.saveFolder = v; }},
        {"FileAccessSettings", "TempFiles", K::Text, 0, 0, "", "",
         [](const S& s) { return s.files.tempFolder; },
         [](S& s, const QString& v) { s.files.tempFolder = v; }},
    };
}

} // namespace ombrel::core
