/*
 * Gathers the report's files in memory, packs them into a tar archive, compresses that and writes
 * it to the chosen path. save() runs the whole chain through files(), tarArchive() and gzipped(),
 * where an empty result from the last means failure. The outcome goes both to the outlet's message
 * and to the caller.
 */
#include "app/core/log/ProblemReport.hpp"

#include "portio/port_probe.hpp"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <chrono>
#include <cstring>

#include <pwd.h>
#include <unistd.h>
#include <zlib.h>

namespace ombrel::core {

namespace {

// Tar counts in blocks of this size: a header fills one, and contents are padded to whole ones.
constexpr int kBlock = 512;

// An octal number of `width` - 1 digits and a NUL, as the tar header holds its numbers.
void putOctal(char* field, int width, qint64 value) {
    // A size of 1000 in a field of 12 becomes "00000001750" and the NUL. The value has to fit in
    // width - 1 octal digits.
    const QByteArray digits = QByteArray::number(value, 8).rightJustified(width - 1, '0');
    std::memcpy(field, digits.constData(), static_cast<size_t>(width - 1));
    field[width - 1] = '\0';
}

QByteArray header(const QByteArray& name, qint64 size, qint64 modified) {
    QByteArray block(kBlock, '\0');
    char* h = block.data();
    // Names are cut at 99 bytes of UTF-8, which leaves a NUL in the 100-byte field.
    std::memcpy(h, name.constData(), static_cast<size_t>(std::min<qsizetype>(name.size(), 99)));
    putOctal(h + 100, 8, 0644);       // mode
    putOctal(h + 108, 8, 0);          // uid
    putOctal(h + 116, 8, 0);          // gid
    putOctal(h + 124, 12, size);      // size
    putOctal(h + 136, 12, modified);  // mtime
    std::memset(h + 148, ' ', 8);     // the checksum counts itself as blanks
    h[156] = '0';                     // a regular file
    std::memcpy(h + 257, "ustar", 6); // magic and NUL
    std::memcpy(h + 263, "00", 2);    // version
    unsigned sum = 0;
    for (int i = 0; i < kBlock; ++i)
        sum += static_cast<unsigned char>(h[i]);
    // Six digits, a NUL and then a blank fill the eight bytes. The sum is at most 512 * 255 =
    // 130560, which is six octal digits, so it fits.
    putOctal(h + 148, 7, sum);
    h[155] = ' ';
    return block;
}

QByteArray fileContent(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives empty content, so it still appears in the report, with no
    // bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString userName() {
    const uid_t uid = geteuid();
    const passwd* entry = getpwuid(uid);
    return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("uid");
}

} // namespace

QByteArray tarArchive(const std::vector<ArchiveFile>& files, const QDateTime& modified) {
    QByteArray out;
    const qint64 time = modified.toSecsSinceEpoch();
    for (const ArchiveFile& file : files) {
        out += header(file.name.toUtf8(), file.content.size(), time);
        out += file.content;
        // The outer remainder avoids a whole block of padding after a full one: 100 bytes get 412,
        // while 512 and 0 get none.
        const qsizetype pad = (kBlock - file.content.size() % kBlock) % kBlock;
        out += QByteArray(pad, '\0');
    }
    out += QByteArray(2 * kBlock, '\0'); // the end of the archive
    return out;
}

QByteArray gzipped(const QByteArray& data) {
    z_stream stream{};
    // A window of 15 bits plus 16: the gzip header and trailer instead of zlib's.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return {};
    // deflateBound() is the upper limit for compressing in one go, so a single deflate() with
    // Z_FINISH has room enough.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))),
                   '\0');
    // zlib only reads its input; the cast is there because its pointer is not const by default.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // The buffer was made for the worst case and is cut to what was really produced.
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

std::vector<ArchiveFile> ProblemReport::files(const QString& version) {
    const QString folder = QStringLiteral("ombrel-report/");
    std::vector<ArchiveFile> files;
    // The log is read back from disk below, so the lines still waiting for the writer have to be
    // there first.
    nightLog_.flush();
    for (const QString& log : {nightLog_.previousFile(), nightLog_.file()})
        if (!log.isEmpty() && QFileInfo::exists(log))
            files.push_back({folder + QFileInfo(log).fileName(), fileContent(log)});
    if (QFileInfo::exists(settings_.path()))
        files.push_back(
            {folder + QFileInfo(settings_.path()).fileName(), fileContent(settings_.path())});
    using namespace ombrel::portio;
    // The probe is handed its clock as a function: nanoseconds of the steady clock, which a change
    // of the system time does not move.
    const ProbeReport probe = probePorts(systemDeviceCalls(), 200, [] {
        return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
    });
    files.push_back({folder + QStringLiteral("port-probe.txt"),
                     QByteArray::fromStdString(describeProbe(probe, userName().toStdString()))});
    files.push_back({folder + QStringLiteral("version.txt"), version.toUtf8() + '\n'});
    return files;
}

QString ProblemReport::save(const QString& path, const QString& version) {
    const QByteArray archive = gzipped(tarArchive(files(version), QDateTime::currentDateTime()));
    if (archive.isEmpty()) {
        outlet_.message(1, QStringLiteral("Problem report not saved: %1: the archive could "
                                          "not be compressed")
                               .arg(path));
        return QStringLiteral("the archive could not be compressed");
    }
    QSaveFile file(path);
    QString problem;
    // The order counts: commit() is what puts the new file in the place of the old, and it is
    // reached only after every byte was accepted.
    if (!file.open(QIODevice::WriteOnly) || file.write(archive) != archive.size() || !file.commit())
        problem = file.errorString();
    if (problem.isEmpty())
        outlet_.message(0, QStringLiteral("Problem report saved: ") + path);
    else
        outlet_.message(1, QStringLiteral("Problem report not saved: %1: %2").arg(path, problem));
    return problem;
}

} // namespace ombrel::core
