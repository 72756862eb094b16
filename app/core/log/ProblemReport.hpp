// The problem report a user sends when something went wrong with a camera we cannot try: this
// start's log and the one before, the settings file, what the port probe finds and the version,
// as a gzip-compressed tar archive. Nothing else of the machine goes into it.
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/log/NightLog.hpp"
#include "app/core/settings/SettingsStore.hpp"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

namespace ombrel::core {

// One file of an archive: its name inside the archive and its content.
struct ArchiveFile {
    QString name;
    QByteArray content;
};

// A tar archive (POSIX ustar) of `files`, each with `modified` as its time.
QByteArray tarArchive(const std::vector<ArchiveFile>& files, const QDateTime& modified);
// `data` compressed in the gzip format.
QByteArray gzipped(const QByteArray& data);

class ProblemReport {
  public:
    ProblemReport(NightLog& nightLog, const SettingsStore& settings, ComponentOutlet& outlet)
        : nightLog_(nightLog), settings_(settings), outlet_(outlet) {}

    // The files of the report, under the folder "ombrel-report/": the log of this start and of
    // the start before (when there are such), the settings file as it is on disk, the port
    // probe's report and `version` (the program's, Qt's and the system's).
    std::vector<ArchiveFile> files(const QString& version);
    // Writes the report to `path` (replacing a file there only once the new one is complete) and
    // says on the Message line where it went, or in red why not. Returns "" when it is written,
    // else why not.
    QString save(const QString& path, const QString& version);

  private:
    NightLog& nightLog_;
    const SettingsStore& settings_;
    ComponentOutlet& outlet_;
};

} // namespace ombrel::core
