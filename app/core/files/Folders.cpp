/*
 * Settles which folder images go to when none has been chosen, and tells whether a folder can take
 * files. The first run weighs the program's folder against a per-user one, creates the latter when
 * it is picked, and reports a failure through the outlet while still returning the choice.
 */
#include "app/core/files/Folders.hpp"

#include "app/core/ComponentOutlet.hpp"
#include "app/core/files/Directories.hpp"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace ombrel::core {

bool folderWritable(const QString& folder) {
    const QFileInfo info(folder);
    // Creating a file in a directory takes search permission as well as write permission, hence
    // both flags.
    return info.isDir() &&
           ::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK | X_OK) == 0;
}

static bool installedProgramFolder(const QString& programFolder) {
    // The closing separator lets "/opt" itself match the "/opt/" prefix below.
    const QString folder = withSeparator(QDir::cleanPath(QDir(programFolder).absolutePath()));
    return folder.startsWith(QLatin1String("/usr/")) || folder.startsWith(QLatin1String("/opt/"));
}

QString chooseFirstRunFolder(const QString& programFolder, bool programFolderWritable,
                             const QString& userFolder) {
    if (programFolderWritable && !installedProgramFolder(programFolder))
        return withSeparator(QDir(programFolder).absolutePath());
    return withSeparator(userFolder);
}

QString userImageFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Ombrel");
}

QString fallbackFolder() {
    const QString user = userImageFolder();
    return QFileInfo(user).isDir() ? user : QDir::homePath();
}

QString firstRunFolder(const QString& programFolder, ComponentOutlet& outlet) {
    const QString user = userImageFolder();
    const QString chosen = chooseFirstRunFolder(programFolder, folderWritable(programFolder), user);
    // The per-user folder is made only once it is the choice; mkpath also succeeds when it already
    // exists, so the write test must follow.
    if (chosen == withSeparator(user) && !(QDir().mkpath(user) && folderWritable(user)))
        // Kept all the same: a save there fails and says so, where an installation folder that
        // root can write would take the images without a word.
        outlet.message(1, QStringLiteral("No folder to write images in: ") + user +
                              QStringLiteral(" cannot be written"));
    return chosen;
}

} // namespace ombrel::core
