/*
 * Holds text values in an INI file through QSettings and turns stored text into numbers. Reads and
 * writes first look up the spelling under which a section and key are already stored, ignoring
 * case, and then address QSettings with it. A written value is certain to be on disk only after
 * sync() returns true; when it returns false, the file system is asked for the reason, which stays
 * in error_ until the next sync. The free functions at the end need no store and give 0 for text
 * without a number.
 */
#include "app/core/settings/SettingsStore.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ombrel::core {

QString SettingsStore::defaultPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset variable and an empty one both read as empty, so both take Qt's folder.
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/Ombrel/Ombrel.ini");
}

SettingsStore::SettingsStore(const QString& path)
    : path_(path), settings_(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

// QSettings writes pending changes when it is destroyed, but a failure there reaches nobody; only
// sync() reports one.
SettingsStore::~SettingsStore() = default;

namespace {

// A line the INI format knows: blank, a comment, a [section] or a key=value.
bool iniLine(const QByteArray& raw) {
    // Trimming also drops the '\r' of a CRLF file, since iniText splits at '\n' alone.
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) return true;
    if (line.startsWith('[')) return line.endsWith(']');
    // A key needs at least one character: "gain=5" gives 4 and passes, "=5" gives 0 and "gain"
    // gives -1, so both fail.
    return line.indexOf('=') > 0;
}

bool iniText(const QByteArray& bytes) {
    for (const char c : bytes) {
        // Where char is signed, the bytes of UTF-8 letters are negative and would count as control
        // characters without this cast.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\n' && c != '\r' && c != '\t') return false;
    }
    for (const QByteArray& line : bytes.split('\n'))
        if (!iniLine(line)) return false;
    return true;
}

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString SettingsStore::setAsideUnreadable() {
    QFile file(path_);
    if (!file.exists()) return QString();
    // A file that cannot be opened stays where it is; only one whose content was read and rejected
    // is moved.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 cannot be read (%2); the first-run settings are used")
            .arg(path_, file.errorString());
    const QByteArray bytes = file.readAll();
    file.close();
    if (iniText(bytes) && settings_->status() != QSettings::FormatError) return QString();
    const QString aside = path_ + QStringLiteral(".bad");
    // QFile::rename does not overwrite, so an earlier .bad file has to go first; only the latest
    // one is kept.
    QFile::remove(aside);
    const bool moved = QFile::rename(path_, aside);
    settings_ = std::make_unique<QSettings>(path_, QSettings::IniFormat);
    if (!moved) {
        // The rejected file is still in place, so whatever QSettings parsed from it is dropped and
        // reads give the callers' defaults.
        settings_->clear();
        return QStringLiteral("%1 is not a settings file and could not be kept aside; the "
                              "first-run settings are used")
            .arg(path_);
    }
    return QStringLiteral("%1 is not a settings file: kept as %2; the first-run settings are used")
        .arg(path_, aside);
}

QString SettingsStore::findGroup(const QString& section) const {
    const QStringList groups = settings_->childGroups();
    for (const QString& g : groups)
        if (g.compare(section, Qt::CaseInsensitive) == 0) return g;
    return QString();
}

QString SettingsStore::findKey(const QString& group, const QString& key) const {
    // The group must be closed again before returning: left open, it would prefix every later path
    // given to settings_.
    settings_->beginGroup(group);
    const QStringList keys = settings_->childKeys();
    settings_->endGroup();
    for (const QString& k : keys)
        if (k.compare(key, Qt::CaseInsensitive) == 0) return k;
    return QString();
}

bool SettingsStore::contains(const QString& section, const QString& key) const {
    const QString group = findGroup(section);
    // Without the first test, an empty group name would make findKey search the keys outside any
    // section.
    return !group.isEmpty() && !findKey(group, key).isEmpty();
}

QString SettingsStore::read(const QString& section, const QString& key,
                            const QString& fallback) const {
    const QString group = findGroup(section);
    if (group.isEmpty()) return fallback;
    const QString found = findKey(group, key);
    if (found.isEmpty()) return fallback;
    const QVariant value = settings_->value(group + QLatin1Char('/') + found);
    // A hand-edited value with a comma comes back as a list; it was one text.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    // A key stored with an empty value gives an empty text, not the fallback.
    return value.toString();
}

void SettingsStore::write(const QString& section, const QString& key, const QString& value) {
    QString group = findGroup(section);
    if (group.isEmpty()) group = section;
    const QString found = findKey(group, key);
    // With "gain" stored and "Gain" written, the old key is removed first; otherwise both would
    // remain and findKey would return whichever is listed first. The section keeps its stored
    // spelling.
    if (!found.isEmpty() && found != key) settings_->remove(group + QLatin1Char('/') + found);
    settings_->setValue(group + QLatin1Char('/') + key, value);
    if (onWrite) onWrite(section, key);
}

bool SettingsStore::sync() {
    error_.clear();
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder)) {
        error_ = whyNotWritable();
        return false;
    }
    // A store whose save failed keeps saying so: its values go to a fresh one, which writes
    // them when they differ from the file's.
    if (settings_->status() != QSettings::NoError) {
        auto fresh = std::make_unique<QSettings>(path_, QSettings::IniFormat);
        for (const QString& key : settings_->allKeys())
            fresh->setValue(key, settings_->value(key));
        settings_ = std::move(fresh);
    }
    settings_->sync();
    if (settings_->status() == QSettings::NoError) return true;
    error_ = whyNotWritable();
    return false;
}

// QSettings says only that it failed; the file system says why.
QString SettingsStore::whyNotWritable() const {
    const QFileInfo info(path_);
    auto denied = [](const QString& target) -> QString {
        if (::access(QFile::encodeName(target).constData(), W_OK) == 0) return QString();
        return target + QStringLiteral(": ") + errnoText(errno);
    };
    if (info.exists()) {
        // The file is replaced through a new file beside it: both must be writable.
        QString why = denied(path_);
        if (why.isEmpty()) why = denied(info.absolutePath());
        if (!why.isEmpty()) return why;
    } else {
        // The folder may not exist yet, so the climb goes to the nearest existing ancestor, whose
        // permissions decide whether it can be created. The root is its own parent, which ends the
        // loop.
        QFileInfo nearest(info.absolutePath());
        while (!nearest.exists() && nearest.absolutePath() != nearest.absoluteFilePath())
            nearest = QFileInfo(nearest.absolutePath());
        // A plain file stands where a folder is needed.
        if (!nearest.isDir())
            return nearest.absoluteFilePath() + QStringLiteral(": ") + errnoText(ENOTDIR);
        const QString why = denied(nearest.absoluteFilePath());
        if (!why.isEmpty()) return why;
    }
    // No room on its disk (or none left to this user) is the common cause left.
    struct statvfs disk {};
    // A disk can have free blocks and still no free inodes for a new file, so both counts are
    // checked.
    if (::statvfs(QFile::encodeName(info.absolutePath()).constData(), &disk) == 0 &&
        (disk.f_bavail == 0 || disk.f_favail == 0))
        return info.absolutePath() + QStringLiteral(": ") + errnoText(ENOSPC);
    return QStringLiteral("the file could not be written");
}

double leadingNumber(const QString& text) {
    int i = 0;
    const int n = static_cast<int>(text.size());
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    const int start = i;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) ++i;
    bool point = false;
    // A second point ends the number: " -12.5s" gives -12.5, "1.2.3" gives 1.2 and "1e5" gives 1.
    // A lone sign or point fails the conversion below and gives 0.
    while (i < n && (text[i].isDigit() || (!point && text[i] == QLatin1Char('.')))) {
        if (text[i] == QLatin1Char('.')) point = true;
        ++i;
    }
    bool ok = false;
    const double v = text.mid(start, i - start).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

int16_t leadingInt16(const QString& text) {
    return roundToInt16(leadingNumber(text));
}

int16_t roundToInt16(double value) {
    const double v = std::nearbyint(value); // default rounding: half to even
    // The range is tested before the cast, because converting a double beyond it is undefined. 2.5
    // gives 2, 3.5 gives 4 and 40000 gives 32767.
    if (v > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
    if (v < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
    return static_cast<int16_t>(v);
}

int32_t leadingInt32(const QString& text) {
    return roundToInt32(leadingNumber(text));
}

int32_t roundToInt32(double value) {
    const double v = std::nearbyint(value); // default rounding: half to even
    // Both 32-bit limits are exact as doubles, so these comparisons lose nothing.
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

QString numberText(double value) {
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 shows as "0.3".
    return QString::number(value, 'g', 15);
}

} // namespace ombrel::core
