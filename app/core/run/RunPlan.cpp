// The run plan's options on the Setup Run and Run windows: interlaced filters, framing darks,
// zero other filters, repeat, interrupts off, what is saved, and the wait before an exposure.
// Each box's step says on the Message line what the option now does.
#include "app/core/run/RunPlan.hpp"

#include "app/core/settings/SettingsStore.hpp"

#include <QByteArray>

#include <cstdint>
#include <limits>

namespace ombrel::core {

// With no filter wheel the option cannot stay on: the request is stored, refused with a message
// and put back to false. A call that repeats the current value returns at once, with no message
// and no changed(); the setters below, down to setWaitAlways, do the same.
void RunPlan::setInterlaced(bool on) {
    SetupRunValues& r = setupRun_;
    if (r.interlaced == on) return;
    r.interlaced = on;
    if (state_.wheel.type == WheelType::None) {
        if (on) message(QStringLiteral("Need filter transport for Interlaced Filters "), 1);
        // This branch serves both directions: a refused "on" gives the message, while an "off"
        // passes silently. changed() runs in both cases, even though after a refusal the value is
        // what it was before the call.
        r.interlaced = false;
        changed();
        return;
    }
    message(on ? QStringLiteral("Filters will cycle with one image through each until done")
               : QStringLiteral("All images will be taken through a filter before moving to the "
                                "next, starting with the clear filter"));
    changed();
}

// Keeps runs_.darkPending in step with the option: raised when darks are switched on, lowered when
// they are switched off or refused for want of a wheel. Since an unchanged value returns first,
// calling this again with true does not raise the flag a second time.
void RunPlan::setPeriodicDarks(bool on) {
    const ProgramState& s = state_;
    if (setupRun_.periodicDarks == on) return;
    setupRun_.periodicDarks = on;
    if (s.wheel.type == WheelType::None) {
        if (on) message(QStringLiteral("Need filter transport for Periodic Darks "), 1);
        setupRun_.periodicDarks = false;
        runs_.darkPending = false;
        changed();
        return;
    }
    if (!on) {
        message(QStringLiteral("No automated periodic darks will be taken"));
        // Without this, a dark marked as due earlier would stay marked after the option is off.
        runs_.darkPending = false;
        changed();
        return;
    }
    // The wording follows the interlaced option as it stands now; switching that option later
    // gives its own message and does not repeat this one.
    message(setupRun_.interlaced
                ? QStringLiteral("A Dark frame will be taken at the start of each filter cycle")
                : QStringLiteral("A Dark frame will be taken between each filter change"));
    runs_.darkPending = true;
    changed();
}

// Only records whether the option is on. The counts themselves change in zeroOtherQuantities,
// which reads this flag when it is called.
void RunPlan::setZeroOtherFilters(bool on) {
    const ProgramState& s = state_;
    if (setupRun_.zeroOtherFilters == on) return;
    setupRun_.zeroOtherFilters = on;
    // "None" on the Filter Transport window while it is open, else the wheel in use.
    const bool none = s.wheel.open ? s.wheel.useNone : s.wheel.type == WheelType::None;
    if (none) {
        if (on) {
            message(QStringLiteral("Need filter transport for ZOF"), 1);
            setupRun_.zeroOtherFilters = false;
        }
        changed();
        return;
    }
    message(on ? QStringLiteral("Pressing a filter button will change to the filter, 0 the other "
                                "filter counts and set the current filter count to 1")
               : QStringLiteral("Pressing a filter button will change to that filter and leave "
                                "the current filter counts alone"));
    changed();
}

// Unlike the filter options above, this setter and the next three do not look at the wheel, so the
// requested value always stands.
void RunPlan::setRepeatRun(bool on) {
    if (setupRun_.repeatRun == on) return;
    setupRun_.repeatRun = on;
    message(on ? QStringLiteral("Continuous integrations. Filters runs repeat until stopped using "
                                "the entered counts for each run")
               : QStringLiteral("Normal Camera operation using entered file counts. Focus mode is "
                                "continuous by default. Only one Full-frame image taken if not "
                                "saving"));
    changed();
}

void RunPlan::setInterruptsOff(bool on) {
    if (setupRun_.interruptsOff == on) return;
    setupRun_.interruptsOff = on;
    message(on ? QStringLiteral("Interrupts will be disabled when reading camera")
               : QStringLiteral("Interrupts will not be disabled when reading camera. If images "
                                "show noise, switch this on"));
    changed();
}

void RunPlan::setSaveProcessed(bool on) {
    if (setupRun_.saveProcessed == on) return;
    setupRun_.saveProcessed = on;
    message(on ? QStringLiteral("All images will be saved with selected stretch and dark subtract "
                                "options applied")
               : QStringLiteral("Images will be saved raw"));
    changed();
}

void RunPlan::setSaveImages(bool on) {
    if (setupRun_.saveImages == on) return;
    setupRun_.saveImages = on;
    message(on ? QStringLiteral("All images taken will be automatically saved")
               : QStringLiteral("No images taken will be automatically saved"));
    changed();
}

// Words the wait now in force. onceClicked tells which box was changed, and that box's option is
// looked at first; the order matters only when both options are set, since with one or none set
// both branches reach the same meaning.
void RunPlan::waitMessage(bool onceClicked) {
    const SetupRunValues& r = setupRun_;
    const QString first = QStringLiteral("Will wait ") + r.waitSeconds.text() +
                          QStringLiteral(" seconds before the first image is taken");
    const QString always = QStringLiteral("Will always wait for ") + r.waitSeconds.text() +
                           QStringLiteral(" seconds before each image is taken");
    QString text;
    if (onceClicked) {
        if (r.waitOnce)
            text = first;
        else
            text = r.waitAlways ? always : QStringLiteral(" Will not wait before taking images");
    } else {
        if (r.waitAlways)
            text = always;
        else
            text = r.waitOnce ? first : QStringLiteral("Will not wait before taking images");
    }
    message(text);
}

// Waiting once and waiting always exclude each other here: switching one on switches the other off
// through its own setter. The nested call passes false, so it never calls back and the recursion
// ends after one level.
void RunPlan::setWaitOnce(bool on) {
    if (setupRun_.waitOnce == on) return;
    setupRun_.waitOnce = on;
    // waitOnce is already stored at this point, so the message from the nested call is right too.
    // With 15 seconds and waitAlways on, both calls say "Will wait 15 seconds before the first
    // image is taken"; clearing waitAlways first would briefly announce no wait at all. changed()
    // runs twice in this case.
    if (on) setWaitAlways(false);
    waitMessage(true);
    changed();
}

void RunPlan::setWaitAlways(bool on) {
    if (setupRun_.waitAlways == on) return;
    setupRun_.waitAlways = on;
    if (on) setWaitOnce(false);
    waitMessage(false);
    changed();
}

// Fills only the empty boxes, so a typed "0" is kept. Boxes holding "", "5", "" and so on become
// "1", "5", "0": the first row gets "1" even when another row has a count. Neither this method nor
// the three below call message() or changed().
void RunPlan::fillEmptyQuantities() {
    SetupRunValues& r = setupRun_;
    for (size_t i = 0; i < 6; ++i)
        if (r.quantities[i].isEmpty())
            r.quantities[i] = i == 0 ? QStringLiteral("1") : QStringLiteral("0");
}

// The first row keeps what was entered, "0" included, and becomes "1" only when empty; the other
// five are overwritten whatever they held.
void RunPlan::firstRowOnly() {
    SetupRunValues& r = setupRun_;
    if (r.quantities[0].isEmpty()) r.quantities[0] = QStringLiteral("1");
    for (size_t i = 1; i < 6; ++i)
        r.quantities[i] = QStringLiteral("0");
}

// Returns false with the counts untouched when the option is off, so the caller can tell whether
// they were replaced. The chosen row's own count is overwritten as well: row 2 with counts 4, 0,
// 7, 0, 0, 0 gives 0, 0, 1, 0, 0, 0. The row must be 0 to 5, as a larger one matches no box and
// zeroes them all.
bool RunPlan::zeroOtherQuantities(size_t row) {
    SetupRunValues& r = setupRun_;
    if (!r.zeroOtherFilters) return false;
    for (size_t n = 0; n < 6; ++n)
        r.quantities[n] = n == row ? QStringLiteral("1") : QStringLiteral("0");
    return true;
}

// This suffix table is separate from the defaults in suffixKey, and the first row differs ("C"
// here, "M" there), so a change to one does not reach the other.
void RunPlan::setFirstRunBoxes() {
    static const char* const suffixes[6] = {"C", "F", "D", "R", "G", "B"};
    for (size_t i = 0; i < 6; ++i) {
        setupRun_.quantities[i] = i == 0 ? QStringLiteral("1") : QStringLiteral("0");
        setupRun_.fileSuffixes[i] = QString::fromLatin1(suffixes[i]);
    }
}

namespace {

// A text box of the Setup Run window, by row.
template <int Row> SettingKey quantityKey() {
    // Static so that the characters constData() points to outlive the call. Each Row is its own
    // instantiation with its own name: Row 0 gives "QTY1", Row 5 "QTY6". Row being a template
    // argument also lets the lambdas below use it without a capture.
    static const QByteArray name = QByteArray("QTY") + QByteArray::number(Row + 1);
    return {"InterfaceSettings",
            name.constData(),
            SettingKind::Digits,
            0,
            std::numeric_limits<int32_t>::max(), // counts beyond 32,767
            Row == 0 ? "1" : "0",
            nullptr,
            [](const ProgramState& s) { return s.setupRun.quantities[Row].text(); },
            [](ProgramState& s, const QString& v) { s.setupRun.quantities[Row] = v; }};
}

// The key is spelled PREFIX, but the value it reads and writes is the row's file suffix. The name
// is static for the same reason as in quantityKey.
template <int Row> SettingKey suffixKey() {
    static const char* const defaults[6] = {"M", "F", "D", "R", "G", "B"};
    static const QByteArray name = QByteArray("PREFIX") + QByteArray::number(Row + 1);
    return {"InterfaceSettings",
            name.constData(),
            SettingKind::FileSuffix,
            0,
            0,
            defaults[Row],
            nullptr,
            [](const ProgramState& s) { return s.setupRun.fileSuffixes[Row]; },
            [](ProgramState& s, const QString& v) { s.setupRun.fileSuffixes[Row] = v; }};
}

} // namespace

// Ties the plan's fields to their stored settings, each entry pairing a function that gives the
// field as text with one that sets it from text. repeatRun, saveProcessed and saveImages have no
// entry in this list.
std::vector<SettingKey> RunPlan::settingKeys() {
    using S = ProgramState;
    using K = SettingKind;
    // The writing functions store straight into the state rather than through the setters above,
    // so applying a setting shows no message, calls no changed(), does not consult the wheel and
    // leaves darkPending alone.
    return {
        {"InterfaceSettings", "CycleFilters", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return settingFlag(s.setupRun.interlaced); },
         [](S& s, const QString& v) { s.setupRun.interlaced = settingIsSet(v); }},
        {"InterfaceSettings", "PeriodicDarks", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return settingFlag(s.setupRun.periodicDarks); },
         [](S& s, const QString& v) { s.setupRun.periodicDarks = settingIsSet(v); }},
        {"InterfaceSettings", "WaitOnce", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return settingFlag(s.setupRun.waitOnce); },
         [](S& s, const QString& v) { s.setupRun.waitOnce = settingIsSet(v); }},
        {"InterfaceSettings", "WaitAlways", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return settingFlag(s.setupRun.waitAlways); },
         [](S& s, const QString& v) { s.setupRun.waitAlways = settingIsSet(v); }},
        {"InterfaceSettings", "WaitText", K::Digits, 0, 32767, "15", nullptr,
         [](const S& s) { return s.setupRun.waitSeconds.text(); },
         [](S& s, const QString& v) { s.setupRun.waitSeconds = v; }},
        {"InterfaceSettings", "InterruptsOff", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return settingFlag(s.setupRun.interruptsOff); },
         [](S& s, const QString& v) { s.setupRun.interruptsOff = settingIsSet(v); }},
        {"InterfaceSettings", "ZOF", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return settingFlag(s.setupRun.zeroOtherFilters); },
         [](S& s, const QString& v) { s.setupRun.zeroOtherFilters = settingIsSet(v); }},
        quantityKey<0>(),
        quantityKey<1>(),
        quantityKey<2>(),
        quantityKey<3>(),
        quantityKey<4>(),
        quantityKey<5>(),
        suffixKey<0>(),
        suffixKey<1>(),
        suffixKey<2>(),
        suffixKey<3>(),
        suffixKey<4>(),
        suffixKey<5>(),
        {"InterfaceSettings", "CountIncrement", K::Integer, 0, 0, "1", nullptr,
         [](const S& s) { return s.setupRun.countIncrement.text(); },
         [](S& s, const QString& v) { s.setupRun.countIncrement = v; }},
    };
}

} // namespace ombrel::core
