// A small file system of its own for tests of a full disk: a size-limited tmpfs mounted on a
// fresh folder (root only, or a process allowed to mount), unmounted at the end. A filler file
// takes the room there is, leaving as much as a test asks; removing it frees the disk again.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ombrel::testing {

class SmallDisk {
  public:
    explicit SmallDisk(qint64 bytes) {
        const QByteArray where = QFile::encodeName(folder_.path());
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) ==
            0)
            mounted_ = true;
        else
            why_ = QStringLiteral("no tmpfs can be mounted here (%1)")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(QFile::encodeName(folder_.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    QString whyNot() const { return why_; }
    // The folder on the small disk, ending in "/".
    QString path() const { return folder_.path() + QLatin1Char('/'); }
    qint64 freeBytes() const {
        struct statvfs fs {};
        if (::statvfs(QFile::encodeName(folder_.path()).constData(), &fs) != 0) return 0;
        return static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize);
    }
    // The filler takes all but `room` bytes (rounded down to whole blocks of the disk).
    bool leaveRoom(qint64 room) {
        const qint64 take = freeBytes() - room;
        if (take <= 0) return true;
        QFile filler(path() + QStringLiteral(".filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
        const QByteArray block(64 * 1024, '\0');
        for (qint64 left = take; left > 0; left -= block.size())
            if (filler.write(block.constData(), std::min<qint64>(left, block.size())) <= 0)
                return false;
        return filler.flush();
    }
    void fill() { leaveRoom(0); }
    bool freeSpace() { return QFile::remove(path() + QStringLiteral(".filler")); }

  private:
    QTemporaryDir folder_;
    bool mounted_ = false;
    QString why_;
};

} // namespace ombrel::testing
