// The places the Directory Setup window picks folders from, and folder names with and without
// their closing separator.
#include "app/core/files/Directories.hpp"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace ombrel::core {

QString withoutSeparator(QString folder) {
    // One pass per separator, so "/data//" gives "/data"; an empty name comes back empty.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString withSeparator(QString folder) {
    // An empty name becomes "/", the root.
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

QStringList directoryDrives() {
    QStringList drives{QStringLiteral("/"), QDir::homePath()};
    QStringList media;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        if (root.startsWith(QLatin1String("/media/")) ||
            root.startsWith(QLatin1String("/run/media/")) ||
            root.startsWith(QLatin1String("/mnt/")))
            media << root;
    }
    media.sort();
    drives << media;
    // A home folder that is itself a mount under /mnt would stand here twice; its first place is
    // the one kept.
    drives.removeDuplicates();
    return drives;
}

QString driveOf(const QString& folder, const QStringList& drives) {
    QString best = QStringLiteral("/");
    // Both sides are compared with a closing separator, so that "/media/usb2/x/" does not count as
    // lying on "/media/usb". A relative folder matches no absolute drive and falls to "/".
    const QString path = withSeparator(QDir::cleanPath(folder));
    for (const QString& drive : drives)
        if (path.startsWith(withSeparator(drive)) && drive.size() > best.size()) best = drive;
    return best;
}

} // namespace ombrel::core
