// The problem report a user sends when something went wrong with a camera we cannot try: this
// start's log and the one before, the settings file, what the port probe finds and the version,
// as a gzip-compressed tar archive. Nothing else of the machine goes into it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

namespace ombrel::core {

class Core;

// One file of an archive: its name inside the archive and its content.
struct ArchiveFile {
    QString name;
    QByteArray content;
};

// A tar archive (POSIX ustar) of `files`, each with `modified` as its time.
QByteArray tarArchive(const std::vector<ArchiveFile>& files, const QDateTime& modified);
// `data` compressed in the gzip format.
QByteArray gzipped(const QByteArray& data);

// The files of the problem report, under the folder "ombrel-report/": the log of this start and
// of the start before (when there are such), the settings file as it is on disk, the port
// probe's report and `version` (the program's, Qt's and the system's).
std::vector<ArchiveFile> problemReportFiles(Core& core, const QString& version);

// Writes the report to `path` (replacing a file there only once the new one is complete) and
// says on the Message line where it went, or in red why not. Returns "" when it is written, else
// why not.
QString saveProblemReport(Core& core, const QString& path, const QString& version);

} // namespace ombrel::core
