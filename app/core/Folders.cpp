/*
 * Tries the program's folder, then a per-user one made on demand, and falls back to the first with
 * a message, so the caller gets a path in every case.
 */
#include "app/core/Folders.hpp"

#include "app/core/Core.hpp"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace ombrel::core {

bool folderWritable(const QString& folder) {
    const QFileInfo info(folder);
    // Making a file in a folder takes both write and search permission, so both are asked of the
    // system for the real user.
    return info.isDir() &&
           ::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK | X_OK) == 0;
}

static QString withSeparator(QString folder) {
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

QString firstRunFolder(Core& p) {
    if (folderWritable(p.programFolder)) return withSeparator(QDir(p.programFolder).absolutePath());
    // Installed programs usually lie in a folder only root may write.
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/Ombrel");
    if (QDir().mkpath(user) && folderWritable(user)) return withSeparator(user);
    p.displayMessage(1, QStringLiteral("No folder to write images in: neither ") + p.programFolder +
                            QStringLiteral(" nor ") + user + QStringLiteral(" can be written"));
    return withSeparator(p.programFolder);
}

} // namespace ombrel::core
