#include "app/core/settings/SettingsTable.hpp"

#include "app/core/settings/SettingsStore.hpp"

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
QString flag(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}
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
    static const QByteArray name = QByteArray("QTY") + QByteArray::number(Row + 1);
    return {"InterfaceSettings",
            name.constData(),
            K::Digits,
            0,
            std::numeric_limits<int32_t>::max(), // counts beyond 32,767
            Row == 0 ? "1" : "0",
            nullptr,
            [](const S& s) { return s.setupRun.quantities[Row].text(); },
            [](S& s, const QString& v) { s.setupRun.quantities[Row] = v; }};
}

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
            [](const S& s) { return s.setupRun.fileSuffixes[Row]; },
            [](S& s, const QString& v) { s.setupRun.fileSuffixes[Row] = v; }};
}

std::vector<SettingKey> buildTable() {
    std::vector<SettingKey> t = {
        {"Startup", "kestuok", K::Marker, 0, 0, "0", "1", [](const S&) { return flag(true); },
         [](S&, const QString&) {}},
        {"Startup", "HiResTimersOk", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return number(s.camera.hiResTimers); },
         [](S& s, const QString& v) { s.camera.hiResTimers = int16(v); }},
        {"CameraSettings", "CameraPort", K::Port, 0, 0, "0", "888",
         [](const S& s) { return number(s.camera.port); },
         [](S& s, const QString& v) { s.camera.port = int16(v); }},
        {"CameraSettings", "CameraType", K::Range, 1, 3, "1", nullptr,
         [](const S& s) {
             return number(s.camera.model ? static_cast<int16_t>(*s.camera.model) : 0);
         },
         [](S& s, const QString& v) { s.camera.model = cameraModelFrom(int16(v)); }},
        {"CameraSettings", "HXFast", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.camera.fastInterface); },
         [](S& s, const QString& v) { s.camera.fastInterface = isSet(v); }},
        {"CameraSettings", "Bin2x2", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.setupRun.bin2x2); },
         [](S& s, const QString& v) { s.setupRun.bin2x2 = isSet(v); }},
        {"CameraSettings", "FastFocDelay", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.camera.focusDelay); },
         [](S& s, const QString& v) { s.camera.focusDelay = isSet(v); }},
        // The first run decides this one from whether the camera's port can be reached.
        {"CameraSettings", "Simulator", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.camera.simulated); },
         [](S& s, const QString& v) { s.camera.simulated = isSet(v); }},
        {"ImageSettings", "xMax", K::Integer, 0, 0, nullptr, nullptr,
         [](const S& s) { return number(s.frames.fullFrameWidth); }, [](S&, const QString&) {}},
        {"ImageSettings", "yMax", K::Integer, 0, 0, nullptr, nullptr,
         [](const S& s) { return number(s.frames.fullFrameHeight); }, [](S&, const QString&) {}},
        {"RotorSettings", "wheelPortLpt", K::Range, 0, 3, "0", "0",
         [](const S& s) { return number(s.wheel.portLpt); },
         [](S& s, const QString& v) { s.wheel.portLpt = int16(v); }},
        {"RotorSettings", "wheelPortCom", K::Range, 0, 4, "0", "0",
         [](const S& s) { return number(s.wheel.portCom); },
         [](S& s, const QString& v) { s.wheel.portCom = int16(v); }},
        {"RotorSettings", "wheelType", K::Range, 0, 3, "0", "0",
         [](const S& s) { return number(static_cast<int16_t>(s.wheel.type)); },
         [](S& s, const QString& v) {
             s.wheel.type = wheelTypeFrom(int16(v)).value_or(WheelType::None);
         }},
        {"RotorSettings", "currentFilter", K::Range, 1, 6, "1", "1",
         [](const S& s) { return number(s.wheel.currentFilter); },
         [](S& s, const QString& v) { s.wheel.currentFilter = int16(v); }},
        // The first run writes the program's folder here (the one entry without a fixed text).
        {"FileAccessSettings", "OpenFiles", K::Text, 0, 0, "", "",
         [](const S& s) { return s.files.openFolder; },
         [](S& s, const QString& v) { s.files.openFolder = v; }},
        {"FileAccessSettings", "SaveFiles", K::Text, 0, 0, "", "",
         [](const S& s) { return s.files.saveFolder; },
         [](S& s, const QString& v) { s.files.saveFolder = v; }},
        {"FileAccessSettings", "TempFiles", K::Text, 0, 0, "", "",
         [](const S& s) { return s.files.tempFolder; },
         [](S& s, const QString& v) { s.files.tempFolder = v; }},
        {"InterfaceSettings", "FocusStretch", K::Flag, 0, 0, nullptr, nullptr,
         [](const S& s) { return flag(s.stretch.applyStretch); }, [](S&, const QString&) {}},
        {"InterfaceSettings", "AutoFocusStretch", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.stretch.autoStretch); },
         [](S& s, const QString& v) { s.stretch.autoStretch = isSet(v); }},
        {"InterfaceSettings", "CycleFilters", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.setupRun.interlaced); },
         [](S& s, const QString& v) { s.setupRun.interlaced = isSet(v); }},
        {"InterfaceSettings", "PeriodicDarks", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.setupRun.periodicDarks); },
         [](S& s, const QString& v) { s.setupRun.periodicDarks = isSet(v); }},
        {"InterfaceSettings", "WaitOnce", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.setupRun.waitOnce); },
         [](S& s, const QString& v) { s.setupRun.waitOnce = isSet(v); }},
        {"InterfaceSettings", "WaitAlways", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.setupRun.waitAlways); },
         [](S& s, const QString& v) { s.setupRun.waitAlways = isSet(v); }},
        {"InterfaceSettings", "WaitText", K::Digits, 0, 32767, "15", nullptr,
         [](const S& s) { return s.setupRun.waitSeconds.text(); },
         [](S& s, const QString& v) { s.setupRun.waitSeconds = v; }},
        {"InterfaceSettings", "InterruptsOff", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.setupRun.interruptsOff); },
         [](S& s, const QString& v) { s.setupRun.interruptsOff = isSet(v); }},
        {"InterfaceSettings", "ZFocus", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.stretch.limitsAs16Bit); },
         [](S& s, const QString& v) { s.stretch.limitsAs16Bit = isSet(v); }},
        {"InterfaceSettings", "ZOF", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.setupRun.zeroOtherFilters); },
         [](S& s, const QString& v) { s.setupRun.zeroOtherFilters = isSet(v); }},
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
         [](const S& s) { return s.capture.downloadTimeWithFocus.text(); },
         [](S& s, const QString& v) { s.capture.downloadTimeWithFocus = v; }},
        {"InterfaceSettings", "DownloadTimeFull", K::Number, 0, 0, "0", nullptr,
         [](const S& s) { return s.capture.downloadTimeFull.text(); },
         [](S& s, const QString& v) { s.capture.downloadTimeFull = v; }},
#define OMBREL_POSITION(key, member)                                                               \
    {                                                                                              \
        "InterfaceSettings", key, K::Position, 0, 0, "0", nullptr,                                 \
            [](const S& s) { return s.layout.member.text(); },                                     \
            [](S& s, const QString& v) { s.layout.member = v; }                                    \
    }
        OMBREL_POSITION("statTop", infoTop),
        OMBREL_POSITION("statLeft", infoLeft),
        OMBREL_POSITION("mainTop", mainTop),
        OMBREL_POSITION("mainLeft", mainLeft),
        OMBREL_POSITION("focTop", setupRunTop),
        OMBREL_POSITION("focLeft", setupRunLeft),
        OMBREL_POSITION("intTop", runWindowTop),
        OMBREL_POSITION("intLeft", runWindowLeft),
#undef OMBREL_POSITION
        {"InterfaceSettings", "Buttons", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return flag(s.iface.pictureButtons); },
         [](S& s, const QString& v) { s.iface.pictureButtons = isSet(v); }},
        {"InterfaceSettings", "CountIncrement", K::Integer, 0, 0, "1", nullptr,
         [](const S& s) { return s.setupRun.countIncrement.text(); },
         [](S& s, const QString& v) { s.setupRun.countIncrement = v; }},
    };
    return t;
}

} // namespace

std::span<const SettingKey> settingsTable() {
    static const std::vector<SettingKey> table = buildTable();
    return table;
}

const SettingKey* findSetting(const char* key) {
    for (const SettingKey& entry : settingsTable())
        if (std::strcmp(entry.key, key) == 0) return &entry;
    return nullptr;
}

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
        const int v = t.toInt(&ok);
        return ok && v >= key.min && v <= key.max;
    }
    case SettingKind::Port:
        return cameraPortFrom(t.toInt(&ok)).has_value() && ok;
    case SettingKind::Digits: {
        if (t.isEmpty()) return true;
        for (const QChar c : t)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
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
        return ok && std::isfinite(v) && std::fabs(v) <= 32767.0 * 15.0;
    }
    case SettingKind::FileSuffix: {
        static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]*$"));
        return text == QLatin1String("n/a") || allowed.match(text).hasMatch();
    }
    }
    return false;
}

std::optional<QString> checkedSetting(const SettingKey& key, const QString& text) {
    if (settingValid(key, text)) return text;
    return std::nullopt;
}

} // namespace ombrel::core
