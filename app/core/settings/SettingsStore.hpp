// The Settings store: per-user text values by section and key in an INI file, keys (and
// sections) found without regard to case, a missing key read as the caller's default.
#pragma once

#include <QSettings>
#include <QString>

#include <functional>
#include <memory>

namespace ombrel::core {

class SettingsStore {
  public:
    // $XDG_CONFIG_HOME/Ombrel/Ombrel.ini (~/.config/Ombrel/Ombrel.ini without the variable).
    static QString defaultPath();

    explicit SettingsStore(const QString& path = defaultPath());
    ~SettingsStore();

    QString read(const QString& section, const QString& key, const QString& fallback) const;
    bool contains(const QString& section, const QString& key) const;
    // Writes under the given spelling; a key stored under another capitalisation is replaced.
    void write(const QString& section, const QString& key, const QString& value);
    // Puts everything written so far on disk. False when that failed; error() says why.
    bool sync();
    QString error() const { return error_; }

    // A file that is not an INI text (binary junk, lines that are neither sections, keys nor
    // comments) is moved aside to <file>.bad and the store starts empty. Returns what happened
    // ("" when the file was fine or missing) so the caller can say it.
    QString setAsideUnreadable();

    QString path() const { return path_; }

    // Sees every write (tests follow the order of a save through it).
    std::function<void(const QString& section, const QString& key)> onWrite;

  private:
    QString findGroup(const QString& section) const;
    QString findKey(const QString& group, const QString& key) const;
    QString whyNotWritable() const;

    QString path_;
    QString error_;
    std::unique_ptr<QSettings> settings_;
};

// The number at the start of a text, as the stored values are read: leading blanks skipped, an
// optional sign, digits and one decimal point; 0 when there is none.
double leadingNumber(const QString& text);
// The same, rounded half to even and held in 16 bits (values beyond the range are clamped).
int16_t leadingInt16(const QString& text);
// A number rounded half to even and held in 16 bits (values beyond the range are clamped).
int16_t roundToInt16(double value);
// The same in 32 bits: counters and waits beyond 32,767.
int32_t leadingInt32(const QString& text);
// A number rounded half to even and held in 32 bits (values beyond the range are clamped).
int32_t roundToInt32(double value);
// A number as the program shows it in a text box: "206", "203.5".
QString numberText(double value);

} // namespace ombrel::core
