/*
 * Ties the program's stored settings to ProgramState: an entry names a section and key, says which
 * texts are acceptable, and carries one function that turns the state into text and another that
 * puts text back. The table is built once, on first use, and is then shared read-only by lookups.
 * The functions that write to the state do no checking of their own, so a text should pass
 * checkedSetting or settingValid before it is handed to them. Adding a setting means adding an
 * entry in buildTable with a kind whose rule in settingValid fits what its functions write and
 * read.
 */
#include "app/core/SettingsTable.hpp"

#include "app/core/SettingsStore.hpp"

#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace ombrel::core {

namespace {

QString number(int value) {
    return QString::number(value);
}
// Writes exactly the two texts that the Flag rule in settingValid accepts, so a flag written from
// the state passes the check when it is read back.
QString flag(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}
// Counts anything but zero as set. The stricter rule, that a flag is "0" or "1", is kept by
// settingValid and not here.
bool isSet(const QString& text) {
    return leadingInt16(text) != 0;
}
int16_t int16(const QString& text) {
    return leadingInt16(text);
}

using S = ProgramState;
using K = SettingKind;

// A text box of the Setup Run window, by row.
template <int Row> SettingKey qty() {
    // Static, because the entry keeps only the pointer from constData, which must stay valid as
    // long as the table does. Each Row is its own instantiation with its own name: rows count from
    // 0 and keys from 1, so qty<0> is "QTY1" and qty<5> is "QTY6".
    static const QByteArray name = QByteArray("QTY") + QByteArray::number(Row + 1);
    // Row is a template argument, so the two functions can use it without capturing anything. The
    // quantity stays text in the state, which lets an emptied box be stored as it is: the Digits
    // rule accepts an empty text.
    return {"InterfaceSettings",
            name.constData(),
            K::Digits,
            0,
            std::numeric_limits<int32_t>::max(), // counts beyond 32,767
            Row == 0 ? "1" : "0",
            nullptr,
            [](const S& s) { return s.setupRun.Qty[Row]; },
            [](S& s, const QString& v) { s.setupRun.Qty[Row] = v; }};
}

// Entries "PREFIX1" to "PREFIX6", built like the quantities, with a static name for the same
// reason. The defaults go by row, so suffix<2> is "PREFIX3" with "D"; a further row would need its
// own letter in the array. The two zeros are unused limits, since the FileSuffix rule looks at
// characters and not at a range.
template <int Row> SettingKey suffix() {
    static const char* const defaults[6] = {"M", "F", "D", "R", "G", "B"};
    static const QByteArray name = QByteArray("PREFIX") + QByteArray::number(Row + 1);
    return {"InterfaceSettings",
            name.constData(),
            K::FileSuffix,
            0,
            0,
            defaults[Row],
            nullptr,
            [](const S& s) { return s.setupRun.prefix[Row]; },
            [](S& s, const QString& v) { s.setupRun.prefix[Row] = v; }};
}

// An entry whose last function has an empty body goes one way: its text is made from the state,
// but a stored text changes nothing. This holds for kestuok, which gives "1" whatever the state,
// and for xMax, yMax and FocusStretch. The two limits after the kind count just for Range, which
// uses both, and Digits, which uses the upper one; elsewhere they are 0 and ignored.
std::vector<SettingKey> buildTable() {
    std::vector<SettingKey> t = {
        {"Startup", "kestuok", K::Marker, 0, 0, "0", "1", [](const S&) { return flag(true); },
         [](S&, const QString&) {}},
        {"Startup", "HiResTimersOk", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return number(s.HiResTimersOk); },
         [](S& s, const QString& v) { s.HiResTimersOk = int16(v); }},
        {"CameraSettings", "CameraPort", K::Port, 0, 0, "0", "888",
         [](const S& s) { return number(s.CameraPort); },
         [](S& s, const QString& v) { s.CameraPort = int16(v); }},
        {"CameraSettings", "CameraType", K::Range, 1, 3, "1", nullptr,
         [](const S& s) {
             // A state without a model is written as 0. That lies outside the entry's range of 1
             // to 3, so settingValid refuses it on reading instead of taking it for a model.
             return number(s.cameraModel ? static_cast<int16_t>(*s.cameraModel) : 0);
         },
         [](S& s, const QString& v) { s.cameraModel = cameraModelFrom(int16(v)); }},
        {"CameraSettings", "HXFast", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.camera.HXFast); },
         [](S& s, const QString& v) { s.camera.HXFast = isSet(v); }},
        {"CameraSettings", "Bin2x2", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.setupRun.Bin2x2); },
         [](S& s, const QString& v) { s.setupRun.Bin2x2 = isSet(v); }},
        {"CameraSettings", "FastFocDelay", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.camera.focdelay); },
         [](S& s, const QString& v) { s.camera.focdelay = isSet(v); }},
        // The first run decides this one from whether the camera's port can be reached.
        {"CameraSettings", "Simulator", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.camera.Simulator); },
         [](S& s, const QString& v) { s.camera.Simulator = isSet(v); }},
        {"ImageSettings", "xMax", K::Integer, 0, 0, nullptr, nullptr,
         [](const S& s) { return number(s.xMax); }, [](S&, const QString&) {}},
        {"ImageSettings", "yMax", K::Integer, 0, 0, nullptr, nullptr,
         [](const S& s) { return number(s.yMax); }, [](S&, const QString&) {}},
        {"RotorSettings", "wheelPortLpt", K::Range, 0, 3, "0", "0",
         [](const S& s) { return number(s.wheelPortLpt); },
         [](S& s, const QString& v) { s.wheelPortLpt = int16(v); }},
        {"RotorSettings", "wheelPortCom", K::Range, 0, 4, "0", "0",
         [](const S& s) { return number(s.wheelPortCom); },
         [](S& s, const QString& v) { s.wheelPortCom = int16(v); }},
        {"RotorSettings", "wheelType", K::Range, 0, 3, "0", "0",
         [](const S& s) { return number(static_cast<int16_t>(s.wheelType)); },
         [](S& s, const QString& v) {
             // A number that matches no wheel type becomes None, so the state holds a proper
             // enumerator even if the text was not checked first.
             s.wheelType = wheelTypeFrom(int16(v)).value_or(WheelType::None);
         }},
        {"RotorSettings", "currentFilter", K::Range, 1, 6, "1", "1",
         [](const S& s) { return number(s.currentFilter); },
         [](S& s, const QString& v) { s.currentFilter = int16(v); }},
        // The first run writes the program's folder here (the one entry without a fixed text).
        {"FileAccessSettings", "OpenFiles", K::Text, 0, 0, "", "",
         [](const S& s) { return s.OpenFiles; }, [](S& s, const QString& v) { s.OpenFiles = v; }},
        {"FileAccessSettings", "SaveFiles", K::Text, 0, 0, "", "",
         [](const S& s) { return s.SaveFiles; }, [](S& s, const QString& v) { s.SaveFiles = v; }},
        {"FileAccessSettings", "TempFiles", K::Text, 0, 0, "", "",
         [](const S& s) { return s.TempFiles; }, [](S& s, const QString& v) { s.TempFiles = v; }},
        {"InterfaceSettings", "FocusStretch", K::Flag, 0, 0, nullptr, nullptr,
         [](const S& s) { return flag(s.run.ApplyStretch); }, [](S&, const QString&) {}},
        {"InterfaceSettings", "AutoFocusStretch", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.run.Auto); },
         [](S& s, const QString& v) { s.run.Auto = isSet(v); }},
        {"InterfaceSettings", "CycleFilters", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.setupRun.Cycle); },
         [](S& s, const QString& v) { s.setupRun.Cycle = isSet(v); }},
        {"InterfaceSettings", "PeriodicDarks", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.setupRun.periodicDarks); },
         [](S& s, const QString& v) { s.setupRun.periodicDarks = isSet(v); }},
        {"InterfaceSettings", "WaitOnce", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.run.waitonce); },
         [](S& s, const QString& v) { s.run.waitonce = isSet(v); }},
        {"InterfaceSettings", "WaitAlways", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.run.waitalways); },
         [](S& s, const QString& v) { s.run.waitalways = isSet(v); }},
        {"InterfaceSettings", "WaitText", K::Digits, 0, 32767, "15", nullptr,
         [](const S& s) { return s.run.waittext; },
         [](S& s, const QString& v) { s.run.waittext = v; }},
        {"InterfaceSettings", "InterruptsOff", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.setupRun.Interrupts); },
         [](S& s, const QString& v) { s.setupRun.Interrupts = isSet(v); }},
        {"InterfaceSettings", "ZFocus", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.run.zfocus); },
         [](S& s, const QString& v) { s.run.zfocus = isSet(v); }},
        {"InterfaceSettings", "ZOF", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.setupRun.ZOF); },
         [](S& s, const QString& v) { s.setupRun.ZOF = isSet(v); }},
        qty<0>(),
        qty<1>(),
        qty<2>(),
        qty<3>(),
        qty<4>(),
        qty<5>(),
        suffix<0>(),
        suffix<1>(),
        suffix<2>(),
        suffix<3>(),
        suffix<4>(),
        suffix<5>(),
        {"InterfaceSettings", "DownloadTimeFind", K::Number, 0, 0, "0", nullptr,
         [](const S& s) { return s.DownloadTimeFind; },
         [](S& s, const QString& v) { s.DownloadTimeFind = v; }},
        {"InterfaceSettings", "DownloadTimeFull", K::Number, 0, 0, "0", nullptr,
         [](const S& s) { return s.DownloadTimeFull; },
         [](S& s, const QString& v) { s.DownloadTimeFull = v; }},
#define OMBREL_POSITION(name)                                                                      \
    {"InterfaceSettings", #name, K::Position, 0, 0, "0", nullptr,                                  \
     [](const S& s) { return s.name; }, [](S& s, const QString& v) { s.name = v; }}
        OMBREL_POSITION(statTop),
        OMBREL_POSITION(statLeft),
        OMBREL_POSITION(mainTop),
        OMBREL_POSITION(mainLeft),
        OMBREL_POSITION(focTop),
        OMBREL_POSITION(focLeft),
        OMBREL_POSITION(intTop),
        OMBREL_POSITION(intLeft),
#undef OMBREL_POSITION
        {"InterfaceSettings", "Buttons", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.iface.Buttons); },
         [](S& s, const QString& v) { s.iface.Buttons = isSet(v); }},
        {"InterfaceSettings", "CountIncrement", K::Integer, 0, 0, "1", nullptr,
         [](const S& s) { return s.setupRun.countIncrement; },
         [](S& s, const QString& v) { s.setupRun.countIncrement = v; }},
    };
    return t;
}

} // namespace

// The vector is made on the first call and never changed afterwards. The span, and the pointers
// findSetting gives out, therefore stay valid until the program ends.
std::span<const SettingKey> settingsTable() {
    static const std::vector<SettingKey> table = buildTable();
    return table;
}

// Compares the key alone, without its section, so a key must be unique over the whole table: of
// two equal ones, only the first would be found. Case matters, and an unknown key gives null,
// which the caller has to test for.
const SettingKey* findSetting(const char* key) {
    for (const SettingKey& entry : settingsTable())
        if (std::strcmp(entry.key, key) == 0) return &entry;
    return nullptr;
}

// Decides by the entry's kind whether a text may be used. Surrounding spaces are ignored for
// numbers and flags, while FileSuffix looks at the text as given, because a space would become
// part of the suffix.
bool settingValid(const SettingKey& key, const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    switch (key.kind) {
    case SettingKind::Marker:
    case SettingKind::Text:
        return true;
    case SettingKind::Flag:
        return t == QLatin1String("0") || t == QLatin1String("1");
    case SettingKind::Range: {
        // The conversion yields 0 when it fails, and 0 is within range for the wheel entries.
        // Testing ok first keeps an empty text or "3x" from passing as 0.
        const int v = t.toInt(&ok);
        return ok && v >= key.min && v <= key.max;
    }
    case SettingKind::Port:
        // ok is set by the conversion inside the left operand, so it must stay to the right of &&,
        // where it is read after being written.
        return cameraPortFrom(t.toInt(&ok)).has_value() && ok;
    case SettingKind::Digits: {
        // An empty box is a valid quantity or wait. It has to be let through here, since the
        // conversion below fails on an empty text.
        if (t.isEmpty()) return true;
        // Refuses signs, which toInt would accept: "-5" and "+5" both stop here. That is why no
        // lower limit is tested below.
        for (const QChar c : t)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        // Digits alone can still be too many. For a quantity, 2147483648 makes the conversion
        // fail; for WaitText, 32768 converts but exceeds the entry's limit of 32767.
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
        // Negative positions are allowed. The limit works out at 491505 in either direction, both
        // ends included.
        const double v = t.toDouble(&ok);
        return ok && std::isfinite(v) && std::fabs(v) <= 32767.0 * 15.0;
    }
    case SettingKind::FileSuffix: {
        // The pattern accepts an empty suffix but has no slash, so "n/a" needs its own comparison.
        // The expression is static to be compiled only once.
        static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]*$"));
        return text == QLatin1String("n/a") || allowed.match(text).hasMatch();
    }
    }
    // Each case above returns, so this is reached only by a kind outside the enumerators, which is
    // refused.
    return false;
}

// Hands back the text exactly as it came, spaces included, even though most kinds are judged on a
// trimmed copy. An empty result means refused, which differs from an accepted empty text.
std::optional<QString> checkedSetting(const SettingKey& key, const QString& text) {
    if (settingValid(key, text)) return text;
    return std::nullopt;
}

} // namespace ombrel::core
