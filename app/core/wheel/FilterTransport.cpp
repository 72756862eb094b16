// The Filter Transport window's logic: which wheel, on which port, and what the Setup Run
// window's filter rows become for it.
#include "app/core/wheel/FilterTransport.hpp"
#include "app/core/settings/SettingsStore.hpp"

namespace ombrel::core {

void FilterTransport::setFirstRunValues() {
    wheel_.portLpt = 0;
    wheel_.portCom = 1;
    wheel_.type = WheelType::None;
}

// Setup Run rows 1..6 usable up to the wheel's positions, named after its filters.
void FilterTransport::dressWheelRows(WheelType type) {
    WheelState& r = wheel_;
    const size_t first = filterNameIndex(type, 1);
    const int usable = wheelPositions(type);
    for (size_t i = 0; i < 6; ++i) {
        const bool on = static_cast<int>(i) < usable;
        r.rowEnabled[i] = on;
        r.suffixEnabled[i] = on;
        r.filterCaptions[i] = on ? wheel_.filterNames[first + i] : QStringLiteral("n/a");
    }
    runPlan_.fillEmptyQuantities();
    // A wheel the operator chooses brings its filters' letters as suffixes; opening the window
    // on the wheel already in use leaves the suffixes the operator has.
    if (showingStoredWheel_) return;
    for (size_t i = 0; i < static_cast<size_t>(usable); ++i)
        runPlan_.setFileSuffix(i, wheel_.filterNames[first + i].left(1));
}

void FilterTransport::setUseHomeyer(bool on) {
    WheelState& w = wheel_;
    if (w.useHomeyer == on) return;
    w.useHomeyer = on;
    if (!state_.camera.hiResTimers) {
        message(QStringLiteral("High Res Timers not found. Cannot operate a filter wheel"), 1);
    } else if (!on) {
        if (!w.useCfw8 && !w.useManual) setUseNone(true);
    } else {
        setUseCfw8(false);
        setUseManual(false);
        setUseNone(false);
        dressWheelRows(WheelType::Homeyer);
        w.cfw8Tips = false;
    }
    changed();
}

void FilterTransport::setUseCfw8(bool on) {
    WheelState& w = wheel_;
    if (w.useCfw8 == on) return;
    w.useCfw8 = on;
    if (!state_.camera.hiResTimers) {
        message(QStringLiteral("High Res Timers not found. Cannot operate a filter wheel"), 1);
    } else if (!on) {
        if (!w.useHomeyer && !w.useManual) setUseNone(true);
    } else {
        // Only the first of the others that is set is cleared.
        if (w.useHomeyer)
            setUseHomeyer(false);
        else if (w.useManual)
            setUseManual(false);
        else if (w.useNone)
            setUseNone(false);
        dressWheelRows(WheelType::Cfw8);
        if (!showingStoredWheel_) runPlan_.setFileSuffix(5, QStringLiteral("n/a"));
        w.suffixEnabled[5] = false;
        w.rowEnabled[5] = false;
        w.cfw8Tips = true;
    }
    changed();
}

void FilterTransport::setUseManual(bool on) {
    WheelState& w = wheel_;
    if (w.useManual == on) return;
    w.useManual = on;
    if (!on) {
        if (!w.useHomeyer && !w.useCfw8) setUseNone(true);
    } else {
        if (w.useHomeyer)
            setUseHomeyer(false);
        else if (w.useCfw8)
            setUseCfw8(false);
        else if (w.useNone)
            setUseNone(false);
        dressWheelRows(WheelType::Homeyer);
    }
    changed();
}

void FilterTransport::setUseNone(bool on) {
    WheelState& w = wheel_;
    if (w.useNone == on) return;
    w.useNone = on;
    if (on) {
        setUseHomeyer(false);
        setUseCfw8(false);
        setUseManual(false);
        // Without a wheel a run takes the first row only. The suffix boxes are locked but keep
        // what they hold: the first row's suffix still names a run's images, and the others
        // come back with a wheel.
        runPlan_.firstRowOnly();
        for (size_t i = 1; i < 6; ++i) {
            w.rowEnabled[i] = false;
            w.suffixEnabled[i] = false;
            w.filterCaptions[i] = QStringLiteral("NA");
        }
        w.rowEnabled[0] = true;
        w.filterCaptions[0] = QStringLiteral("Qty");
        w.suffixEnabled[0] = false;
    } else {
        if (w.useHomeyer || w.useCfw8 || w.useManual) {
            changed();
            return;
        }
        setUseNone(true); // the choice never ends empty
    }
    runPlan_.setPeriodicDarks(false);
    runPlan_.setInterlaced(false);
    changed();
}

void FilterTransport::setWheelPortCom(int port) {
    if (wheel_.portCom != port || wheel_.portLpt != 0) wheel_.driven = false;
    wheel_.portCom = static_cast<int16_t>(port);
    wheel_.portLpt = 0;
    changed();
}

void FilterTransport::setWheelPortLpt(int port) {
    if (wheel_.portLpt != port || wheel_.portCom != 0) wheel_.driven = false;
    wheel_.portLpt = static_cast<int16_t>(port);
    wheel_.portCom = 0;
    changed();
}

void FilterTransport::load() {
    WheelState& w = wheel_;
    // A window made afresh: the Homeyer box set, the port options as stored.
    if (!w.open) {
        w.useHomeyer = true;
        w.useCfw8 = w.useManual = w.useNone = false;
        w.cfw8Tips = false;
    }
    w.open = true;
    // The wheel-type boxes, in this order, each change running its step; showing the wheel in
    // use changes no suffix.
    showingStoredWheel_ = true;
    switch (wheel_.type) {
    case WheelType::Homeyer:
        setUseHomeyer(true);
        setUseCfw8(false);
        setUseManual(false);
        setUseNone(false);
        w.cfw8Tips = false;
        break;
    case WheelType::Cfw8:
        setUseHomeyer(false);
        setUseCfw8(false);
        setUseCfw8(true);
        setUseManual(false);
        setUseNone(false);
        w.cfw8Tips = true;
        break;
    case WheelType::Manual:
        setUseHomeyer(false);
        setUseCfw8(false);
        setUseManual(false);
        setUseManual(true);
        setUseNone(false);
        break;
    case WheelType::None:
        setUseHomeyer(false);
        setUseCfw8(false);
        setUseManual(false);
        setUseNone(false);
        setUseNone(true);
        break;
    }
    showingStoredWheel_ = false;
    changed();
}

void FilterTransport::applyChosenWheel() {
    const WheelState& w = wheel_;
    const WheelType wheelBefore = wheel_.type;
    if (w.open) {
        // Later tests win.
        if (w.useHomeyer || w.useManual)
            wheel_.type = w.useHomeyer ? WheelType::Homeyer : WheelType::Manual;
        if (w.useCfw8) wheel_.type = WheelType::Cfw8;
        if (w.useNone) wheel_.type = WheelType::None;
    }
    if (wheel_.type != wheelBefore) wheel_.driven = false;
}

void FilterTransport::closeWindow() {
    wheel_.open = false;
    changed();
}

void FilterTransport::loadStored() {
    load();
    wheel_.open = false;
    changed();
}

std::vector<SettingKey> FilterTransport::settingKeys() {
    using S = ProgramState;
    using K = SettingKind;
    return {
        {"RotorSettings", "wheelPortLpt", K::Range, 0, 3, "0", "0",
         [](const S& s) { return settingNumber(s.wheel.portLpt); },
         [](S& s, const QString& v) { s.wheel.portLpt = leadingInt16(v); }},
        {"RotorSettings", "wheelPortCom", K::Range, 0, 4, "0", "0",
         [](const S& s) { return settingNumber(s.wheel.portCom); },
         [](S& s, const QString& v) { s.wheel.portCom = leadingInt16(v); }},
        {"RotorSettings", "wheelType", K::Range, 0, 3, "0", "0",
         [](const S& s) { return settingNumber(static_cast<int16_t>(s.wheel.type)); },
         [](S& s, const QString& v) {
             s.wheel.type = wheelTypeFrom(leadingInt16(v)).value_or(WheelType::None);
         }},
        {"RotorSettings", "currentFilter", K::Range, 1, 6, "1", "1",
         [](const S& s) { return settingNumber(s.wheel.currentFilter); },
         [](S& s, const QString& v) { s.wheel.currentFilter = leadingInt16(v); }},
    };
}

} // namespace ombrel::core
