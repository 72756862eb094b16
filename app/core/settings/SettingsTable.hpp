// Every key of the Settings store in one table: where it lives, what a missing key reads as,
// what a first run writes, which values are sound, and which part of the program state it
// mirrors. Each component gives the keys of its own part (its static settingKeys()); the table
// puts them in the store's order. Loading and saving both walk this table; the save goes in the
// table's order.
#pragma once

#include "app/core/ProgramState.hpp"

#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace ombrel::core {

// The kinds of value, each with its own test of soundness.
enum class SettingKind {
    Marker,    // the first-run marker
    Flag,      // a check box: "0" or "1"
    Range,     // a whole number between min and max
    Port,      // one of the three camera ports
    Digits,    // a number box that takes only digits: empty or 0..max
    Integer,   // any whole number that fits 16 bits
    Number,    // a number of seconds, 0 or more
    Position,  // a window position in twips, any number
    Text,      // free text (folders)
    FileSuffix // letters, digits, "_" and "-" (or the "n/a" of an unusable wheel position)
};

struct SettingKey {
    const char* section;
    const char* key;
    SettingKind kind;
    int min = 0, max = 0;    // Range, Digits (max)
    const char* readDefault; // what a missing key reads as; nullptr: never read
    const char* firstRun;    // what the first run writes; nullptr: not written then
    QString (*get)(const ProgramState&);
    void (*set)(ProgramState&, const QString&);
};

// What the keys' get and set make of a value: a number, a check box ("0" or "1"), and whether a
// stored check box is set.
inline QString settingNumber(int value) {
    return QString::number(value);
}
inline QString settingFlag(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}
bool settingIsSet(const QString& text);

// In the order a save writes them.
std::span<const SettingKey> settingsTable();
const SettingKey* findSetting(const char* key);

// Whether `text` is a sound value for the key.
bool settingValid(const SettingKey& key, const QString& text);

// Sound stored text for a key, or nothing when it is out of range (the caller then takes the
// read default and says so).
std::optional<QString> checkedSetting(const SettingKey& key, const QString& text);

} // namespace ombrel::core
