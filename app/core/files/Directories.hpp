// The Directory Setup window's two halves, open and save: a "drive" (on Linux a place a user
// picks folders from: the root, the home folder, mounted media), a folder list, the current
// folder box and the name of a folder to create.
#pragma once

#include <QString>
#include <QStringList>

namespace ombrel::core {

struct DirectoryHalf {
    QString drive;   // DriveListO / DriveListS
    QString list;    // DirListO / DirListS: the folder the list shows
    QString current; // dirO / dirS: what Keep takes
    QString newName; // newODir / newSDir
};

struct DirectorySetupValues {
    DirectoryHalf open;
    DirectoryHalf save;
    QString savedOpenFiles;
    QString savedSaveFiles;
};

// A folder without the separators it ends in ("/" stays "/"), and with one.
QString withoutSeparator(QString folder);
QString withSeparator(QString folder);

// The "drives": the root, the home folder, and what is mounted under /media, /run/media and
// /mnt, in that order.
QStringList directoryDrives();
// The drive a folder lies on: the longest of the drives that holds it.
QString driveOf(const QString& folder, const QStringList& drives);

} // namespace ombrel::core
