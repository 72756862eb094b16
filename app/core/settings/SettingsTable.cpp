/*
 * Joins the key lists given by the components, and a first-run marker of its own, into a single
 * table that is built on first use and then kept for the rest of the program. The build puts the
 * entries in a fixed order and throws when the names given and the names ordered don't match one
 * to one. Lookups walk that table, and the checks judge a stored text by its entry's kind and
 * limits without changing the text.
 */
#include "app/core/settings/SettingsTable.hpp"

#include "app/core/camera/CameraConnection.hpp"
#include "app/core/capture/Capture.hpp"
#include "app/core/contrast/Contrast.hpp"
#include "app/core/files/DirectorySetup.hpp"
#include "app/core/frames/Darks.hpp"
#include "app/core/frames/FrameDisplay.hpp"
#include "app/core/interface/InterfaceSetup.hpp"
#include "app/core/layout/WindowLayout.hpp"
#include "app/core/run/RunPlan.hpp"
#include "app/core/settings/SettingsStore.hpp"
#include "app/core/wheel/FilterTransport.hpp"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace ombrel::core {

namespace {

// The keys in the order the store holds them; each component gives its own.
const char* const keyOrder[] = {"kestuok",
                                "HiResTimersOk",
                                "CameraPort",
                                "CameraType",
                                "HXFast",
                                "Bin2x2",
                                "FastFocDelay",
                                "Simulator",
                                "xMax",
                                "yMax",
                                "wheelPortLpt",
                                "wheelPortCom",
                                "wheelType",
                                "currentFilter",
                                "OpenFiles",
                                "SaveFiles",
                                "TempFiles",
                                "FocusStretch",
                                "AutoFocusStretch",
                                "CycleFilters",
                                "PeriodicDarks",
                                "WaitOnce",
                                "WaitAlways",
                                "WaitText",
                                "InterruptsOff",
                                "ZFocus",
                                "ZOF",
                                "QTY1",
                                "QTY2",
                                "QTY3",
                                "QTY4",
                                "QTY5",
                                "QTY6",
                                "PREFIX1",
                                "PREFIX2",
                                "PREFIX3",
                                "PREFIX4",
                                "PREFIX5",
                                "PREFIX6",
                                "DownloadTimeFind",
                                "DownloadTimeFull",
                                "statTop",
                                "statLeft",
                                "mainTop",
                                "mainLeft",
                                "focTop",
                                "focLeft",
                                "intTop",
                                "intLeft",
                                "Buttons",
                                "CountIncrement",
                                "DarksToTake",
                                "RepairHotPixels"};

// The result is a copy in keyOrder's order, however the components are listed here. The marker's
// set does nothing and its get gives "1" whatever the state, so no part of the program state
// stands behind it.
std::vector<SettingKey> buildTable() {
    // The first-run marker: set once the first run has written the store.
    std::vector<SettingKey> given = {{"Startup", "kestuok", SettingKind::Marker, 0, 0, "0", "1",
                                      [](const ProgramState&) { return settingFlag(true); },
                                      [](ProgramState&, const QString&) {}}};
    for (const auto& keys :
         {CameraConnection::settingKeys(), RunPlan::settingKeys(), FrameDisplay::settingKeys(),
          FilterTransport::settingKeys(), DirectorySetup::settingKeys(), Contrast::settingKeys(),
          Capture::settingKeys(), WindowLayout::settingKeys(), InterfaceSetup::settingKeys(),
          Darks::settingKeys()})
        given.insert(given.end(), keys.begin(), keys.end());

    // Walking the names rather than the given entries is what fixes the order, and it finds a name
    // that no component gives.
    std::vector<SettingKey> table;
    for (const char* name : keyOrder) {
        // Only the key's name is compared, not its section, so the same name in two sections
        // counts as given twice.
        const auto named = [name](const SettingKey& k) { return std::strcmp(k.key, name) == 0; };
        const auto found = std::find_if(given.begin(), given.end(), named);
        if (found == given.end() || std::count_if(given.begin(), given.end(), named) != 1)
            throw std::logic_error(std::string("settings key given other than once: ") + name);
        table.push_back(*found);
    }
    // Each name has matched exactly one entry by now, so a greater count in given means an entry
    // whose name is not in keyOrder. A new key therefore needs both its component's entry and a
    // line in keyOrder.
    if (table.size() != given.size())
        throw std::logic_error("a component gives a settings key the store's order lacks");
    return table;
}

} // namespace

// Any number but 0 counts as set, which is wider than the Flag test in settingValid, where only
// "0" and "1" pass.
bool settingIsSet(const QString& text) {
    return leadingInt16(text) != 0;
}

std::span<const SettingKey> settingsTable() {
    // Built once, on the first call, and never changed after, so the span and the pointers from
    // findSetting stay good while the program runs. If buildTable throws, the table stays unbuilt
    // and the next call tries again.
    static const std::vector<SettingKey> table = buildTable();
    return table;
}

// The match is exact, letter case included, and key must not be null because strcmp reads it. A
// name not in the table gives nullptr.
const SettingKey* findSetting(const char* key) {
    for (const SettingKey& entry : settingsTable())
        if (std::strcmp(entry.key, key) == 0) return &entry;
    return nullptr;
}

bool settingValid(const SettingKey& key, const QString& text) {
    // The numeric and flag tests ignore spaces around the value, so " 1 " passes as a flag.
    const QString t = text.trimmed();
    bool ok = false;
    switch (key.kind) {
    case SettingKind::Marker:
    case SettingKind::Text:
        return true;
    case SettingKind::Flag:
        return t == QLatin1String("0") || t == QLatin1String("1");
    case SettingKind::Range: {
        // ok turns away text that is no whole number, the empty text included. With limits 0 and
        // 4, "4" passes and "5" does not.
        const int v = t.toInt(&ok);
        return ok && v >= key.min && v <= key.max;
    }
    case SettingKind::Port:
        // ok is read after toInt has set it, since && works from left to right. It is needed
        // because toInt gives 0 for unreadable text.
        return cameraPortFrom(t.toInt(&ok)).has_value() && ok;
    case SettingKind::Digits: {
        if (t.isEmpty()) return true;
        // Signs are refused here, though toInt would take "+5". What remains can't be negative, so
        // only the upper limit is tested below.
        for (const QChar c : t)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        // ok is false for a row of digits too long for an int.
        const int v = t.toInt(&ok);
        return ok && v <= key.max;
    }
    case SettingKind::Integer: {
        const int v = t.toInt(&ok);
        return ok && v >= -32768 && v <= 32767;
    }
    case SettingKind::Number: {
        const double v = t.toDouble(&ok);
        return ok && std::isfinite(v) && v >= 0;
    }
    case SettingKind::Position: {
        const double v = t.toDouble(&ok);
        // The limit is 491505 either way from 0, so a position left of or above the origin is
        // still accepted.
        return ok && std::isfinite(v) && std::fabs(v) <= 32767.0 * 15.0;
    }
    case SettingKind::FileSuffix: {
        // The untrimmed text is matched, so a leading space fails. An empty suffix passes, and
        // "n/a" needs its own test because the pattern has no slash.
        static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]*$"));
        return text == QLatin1String("n/a") || allowed.match(text).hasMatch();
    }
    }
    // Each kind returns inside the switch, so only a value outside the enumeration gets here.
    return false;
}

std::optional<QString> checkedSetting(const SettingKey& key, const QString& text) {
    // The text goes back as it was stored, with any spaces around it.
    if (settingValid(key, text)) return text;
    return std::nullopt;
}

} // namespace ombrel::core
