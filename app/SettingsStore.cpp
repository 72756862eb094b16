/*
 * Keeps settings in an INI file through QSettings and turns their text into numbers. Section and
 * key names are matched without regard to case: findGroup and findKey look up the spelling in the
 * file, and read, write and contains build on them. leadingNumber and leadingInt16 never fail:
 * text they cannot use counts as 0.
 */
#include "app/SettingsStore.hpp"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cmath>
#include <limits>

namespace ombrel::app {

// A set XDG_CONFIG_HOME wins; if it is unset or empty, Qt's general configuration folder is used.
QString SettingsStore::defaultPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/Ombrel/Ombrel.ini");
}

SettingsStore::SettingsStore(const QString& path)
    : path_(path), settings_(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

QString SettingsStore::findGroup(const QString& section) const {
    const QStringList groups = settings_->childGroups();
    for (const QString& g : groups)
        if (g.compare(section, Qt::CaseInsensitive) == 0) return g;
    return QString();
}

QString SettingsStore::findKey(const QString& group, const QString& key) const {
    // The group must be closed again at once, because QSettings takes later paths as relative to
    // the open group.
    settings_->beginGroup(group);
    const QStringList keys = settings_->childKeys();
    settings_->endGroup();
    for (const QString& k : keys)
        if (k.compare(key, Qt::CaseInsensitive) == 0) return k;
    return QString();
}

bool SettingsStore::contains(const QString& section, const QString& key) const {
    const QString group = findGroup(section);
    return !group.isEmpty() && !findKey(group, key).isEmpty();
}

// The fallback stands in only for a missing section or key. A key stored with an empty value
// returns that empty text.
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
    return value.toString();
}

void SettingsStore::write(const QString& section, const QString& key, const QString& value) {
    QString group = findGroup(section);
    if (group.isEmpty()) group = section;
    const QString found = findKey(group, key);
    // Removes an entry that differs only in case, so that one spelling remains: writing OpenFiles
    // over a stored openfiles leaves just OpenFiles.
    if (!found.isEmpty() && found != key) settings_->remove(group + QLatin1Char('/') + found);
    settings_->setValue(group + QLatin1Char('/') + key, value);
    if (onWrite) onWrite(section, key);
}

// Creates the folder first, so that the file has somewhere to go.
void SettingsStore::sync() {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    settings_->sync();
}

// Reads a number from the start of the text and ignores what follows: "12.5 mm" gives 12.5, " -3x"
// gives -3, "1.2.3" gives 1.2. Exponents are not read, so "1e3" gives 1.
double leadingNumber(const QString& text) {
    int i = 0;
    const int n = static_cast<int>(text.size());
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    const int start = i;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) ++i;
    bool point = false;
    while (i < n && (text[i].isDigit() || (!point && text[i] == QLatin1Char('.')))) {
        if (text[i] == QLatin1Char('.')) point = true;
        ++i;
    }
    // Conversion fails on an empty piece or a lone sign or point, and the result is then 0.
    bool ok = false;
    const double v = text.mid(start, i - start).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// "2.5" gives 2 and "3.5" gives 4. The limits are checked before the cast, since converting a
// double that does not fit is undefined; "40000" becomes 32767.
int16_t leadingInt16(const QString& text) {
    const double v = std::nearbyint(leadingNumber(text)); // default rounding: half to even
    if (v > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
    if (v < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
    return static_cast<int16_t>(v);
}

} // namespace ombrel::app
