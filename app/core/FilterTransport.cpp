// The Filter Transport window's logic: which wheel, on which port, and what the Setup Run
// window's filter rows become for it.
#include "app/core/Core.hpp"

namespace ombrel::core {

void Core::fillEmptyQuantities() {
    SetupRunValues& r = state.setupRun;
    for (size_t i = 0; i < 6; ++i)
        if (r.Qty[i].isEmpty()) r.Qty[i] = i == 0 ? QStringLiteral("1") : QStringLiteral("0");
}

// Setup Run rows 1..6 usable up to `usable`, named after filterNames(first .. first + 5).
void Core::dressWheelRows(int first, int usable) {
    SetupRunValues& r = state.setupRun;
    for (size_t i = 0; i < 6; ++i) {
        const bool on = static_cast<int>(i) < usable;
        r.rowEnabled[i] = on;
        r.prefixEnabled[i] = on;
        r.filterCaption[i] =
            on ? state.wheel.filterNames[static_cast<size_t>(first) + i] : QStringLiteral("n/a");
    }
    fillEmptyQuantities();
    // A wheel the operator chooses brings its filters' letters as suffixes; opening the window
    // on the wheel already in use leaves the suffixes the operator has.
    if (showingStoredWheel_) return;
    for (size_t i = 0; i < static_cast<size_t>(usable); ++i)
        r.prefix[i] = state.wheel.filterNames[static_cast<size_t>(first) + i].left(1);
}

void Core::setUseHomeyer(bool on) {
    WheelSetup& w = state.wheel;
    if (w.userotor == on) return;
    w.userotor = on;
    if (state.HiResTimersOk == 0) {
        message(QStringLiteral("High Res Timers not found. Cannot operate a filter wheel"), 1);
    } else if (!on) {
        if (!w.usecfw8 && !w.usemanual) setUseNone(true);
    } else {
        setUseCfw8(false);
        setUseManual(false);
        setUseNone(false);
        dressWheelRows(0, 6);
        w.cfw8Tips = false;
    }
    changed();
}

void Core::setUseCfw8(bool on) {
    WheelSetup& w = state.wheel;
    if (w.usecfw8 == on) return;
    w.usecfw8 = on;
    if (state.HiResTimersOk == 0) {
        message(QStringLiteral("High Res Timers not found. Cannot operate a filter wheel"), 1);
    } else if (!on) {
        if (!w.userotor && !w.usemanual) setUseNone(true);
    } else {
        // Only the first of the others that is set is cleared.
        if (w.userotor)
            setUseHomeyer(false);
        else if (w.usemanual)
            setUseManual(false);
        else if (w.usenone)
            setUseNone(false);
        dressWheelRows(6, 5);
        SetupRunValues& r = state.setupRun;
        if (!showingStoredWheel_) r.prefix[5] = QStringLiteral("n/a");
        r.prefixEnabled[5] = false;
        r.rowEnabled[5] = false;
        w.cfw8Tips = true;
    }
    changed();
}

void Core::setUseManual(bool on) {
    WheelSetup& w = state.wheel;
    if (w.usemanual == on) return;
    w.usemanual = on;
    if (!on) {
        if (!w.userotor && !w.usecfw8) setUseNone(true);
    } else {
        if (w.userotor)
            setUseHomeyer(false);
        else if (w.usecfw8)
            setUseCfw8(false);
        else if (w.usenone)
            setUseNone(false);
        dressWheelRows(0, 6);
    }
    changed();
}

void Core::setUseNone(bool on) {
    WheelSetup& w = state.wheel;
    if (w.usenone == on) return;
    w.usenone = on;
    SetupRunValues& r = state.setupRun;
    if (on) {
        setUseHomeyer(false);
        setUseCfw8(false);
        setUseManual(false);
        // Without a wheel a run takes the first row only. The suffix boxes are locked but keep
        // what they hold: the first row's suffix still names a run's images, and the others
        // come back with a wheel.
        if (r.Qty[0].isEmpty()) r.Qty[0] = QStringLiteral("1");
        for (size_t i = 1; i < 6; ++i) {
            r.Qty[i] = QStringLiteral("0");
            r.rowEnabled[i] = false;
            r.prefixEnabled[i] = false;
            r.filterCaption[i] = QStringLiteral("NA");
        }
        r.rowEnabled[0] = true;
        r.filterCaption[0] = QStringLiteral("Qty");
        r.prefixEnabled[0] = false;
    } else {
        if (w.userotor || w.usecfw8 || w.usemanual) {
            changed();
            return;
        }
        setUseNone(true); // the choice never ends empty
    }
    setPeriodicDarks(false);
    setInterlaced(false);
    changed();
}

void Core::setWheelPortCom(int port) {
    if (state.wheelPortCom != port || state.wheelPortLpt != 0) state.wheelDriven = false;
    state.wheelPortCom = static_cast<int16_t>(port);
    state.wheelPortLpt = 0;
    changed();
}

void Core::setWheelPortLpt(int port) {
    if (state.wheelPortLpt != port || state.wheelPortCom != 0) state.wheelDriven = false;
    state.wheelPortLpt = static_cast<int16_t>(port);
    state.wheelPortCom = 0;
    changed();
}

void Core::filterTransportLoad() {
    WheelSetup& w = state.wheel;
    // A window made afresh: the Homeyer box set, the port options as stored.
    if (!w.open) {
        w.userotor = true;
        w.usecfw8 = w.usemanual = w.usenone = false;
        w.cfw8Tips = false;
    }
    w.open = true;
    // The wheel-type boxes, in this order, each change running its step; showing the wheel in
    // use changes no suffix.
    showingStoredWheel_ = true;
    switch (state.wheelType) {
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

void Core::filterTransportOk() {
    ProgramState& s = state;
    const WheelSetup& w = s.wheel;
    const WheelType wheelBefore = s.wheelType;
    if (w.open) {
        // Later tests win.
        if (w.userotor || w.usemanual)
            s.wheelType = w.userotor ? WheelType::Homeyer : WheelType::Manual;
        if (w.usecfw8) s.wheelType = WheelType::Cfw8;
        if (w.usenone) s.wheelType = WheelType::None;
    }
    if (s.wheelType != wheelBefore) s.wheelDriven = false;
    saveSettings();
    connectCamera();
    s.wheel.open = false;
    changed();
}

void Core::loadStoredWheel() {
    filterTransportLoad();
    state.wheel.open = false;
    changed();
}

} // namespace ombrel::core
