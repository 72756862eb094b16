// The words the windows show for the state: the start and focus-display buttons' captions, the
// heartbeat and the Info window's figures. One function each, so that a caption is never composed
// twice.
#include "app/core/ShownTexts.hpp"

namespace ombrel::core {

QString startStopCaption(StartStopLabel label) {
    switch (label) {
    case StartStopLabel::StartFocusAgain:
        // The trailing space belongs to the caption and sets it apart from the plain "Start Focus"
        // below, so trimming it would make the two labels' texts equal.
        return QStringLiteral("Start Focus ");
    case StartStopLabel::StopFocus:
        return QStringLiteral("Stop Focus");
    case StartStopLabel::StartFull:
        return QStringLiteral("Start Full");
    case StartStopLabel::StopFull:
        return QStringLiteral("Stop Full");
    case StartStopLabel::StartFullFrame:
        return QStringLiteral("Start Full Frame");
    case StartStopLabel::StartFocus:
        break;
    }
    // Serves StartFocus and also any value outside the enumerators, so the button is never left
    // without a caption.
    return QStringLiteral("Start Focus");
}

QString focusDisplayCaption(FocusDisplayLabel label) {
    switch (label) {
    case FocusDisplayLabel::FocusOn:
        return QStringLiteral("Focus On");
    case FocusDisplayLabel::FocusModeOn:
        return QStringLiteral("Focus Mode On");
    case FocusDisplayLabel::FocusModeOff:
        return QStringLiteral("Focus Mode Off");
    case FocusDisplayLabel::FocusOff:
        break;
    }
    return QStringLiteral("Focus Off");
}

// The first text is a single backslash, escaped in the source. Alternation is up to the caller,
// who must flip beat between calls.
QString heartbeatText(bool beat) {
    return beat ? QStringLiteral("\\") : QStringLiteral("/");
}

namespace {

// Pads to two digits but never cuts: 7 gives "07" and 100 gives "100".
QString twoDigits(int64_t v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// 3725 seconds give 1 hour, 125 / 60 = 2 minutes and a remainder of 5, shown as "01:02:05". Hours
// do not wrap at a day, so 90000 reads "25:00:00".
QString hoursMinutesSeconds(int64_t seconds) {
    const int64_t hours = seconds / 3600;
    return twoDigits(hours) + QLatin1Char(':') + twoDigits((seconds - hours * 3600) / 60) +
           QLatin1Char(':') + twoDigits(seconds % 60);
}

QString darksText(DarksShown darks) {
    switch (darks) {
    case DarksShown::FocusKeptWithFull:
        return QStringLiteral("Full+Focus");
    case DarksShown::FocusKeptOnly:
        return QStringLiteral("Focus-Full");
    case DarksShown::FullKeptWithFocus:
        return QStringLiteral("Full+Foc");
    case DarksShown::FullKeptOnly:
        return QStringLiteral("Full-Foc");
    case DarksShown::None:
        break;
    }
    return QStringLiteral("None");
}

QString endTimeText(const InfoValues& info) {
    switch (info.endTime) {
    case EndTimeShown::At:
        // Seconds are dropped, not rounded: 45296 gives 12 and 2096 / 60 = 34, so "12:34". Nothing
        // wraps at midnight here, so the value must already be below 86400.
        return twoDigits(info.endSecondsOfDay / 3600) + QLatin1Char(':') +
               twoDigits((info.endSecondsOfDay % 3600) / 60);
    case EndTimeShown::ClearedByReset:
        return QStringLiteral("--:--");
    case EndTimeShown::ClearedAtEnd:
        return QStringLiteral("--/--");
    case EndTimeShown::Blank:
        break;
    }
    return {};
}

// An absent figure leaves its box empty, which keeps it distinct from a counted 0.
QString optionalNumber(const std::optional<int64_t>& value) {
    return value ? QString::number(*value) : QString();
}

} // namespace

// Only reads the figures, so it can be called for any box in any order. A field outside the
// enumerators gives an empty text.
QString infoText(const InfoValues& info, InfoField field) {
    switch (field) {
    case InfoField::ExposureLeft:
        return hoursMinutesSeconds(info.exposureSecondsLeft);
    case InfoField::Filter:
        return info.currentFilter;
    case InfoField::Shown:
        return info.shown;
    case InfoField::FilterCount:
        return info.filterCount ? QString::number(*info.filterCount) : QString();
    case InfoField::Darks:
        return darksText(info.darks);
    case InfoField::RunLeft:
        return hoursMinutesSeconds(info.runSecondsLeft);
    case InfoField::EndTime:
        return endTimeText(info);
    case InfoField::Saved:
        return optionalNumber(info.saved);
    case InfoField::RunTotal:
        return optionalNumber(info.runTotal);
    case InfoField::Download:
        // Three outcomes: no time known leaves the box empty, 5 shows "5", and a time of 0 whole
        // seconds shows "<1" so that it does not look like no download at all.
        if (!info.downloadSeconds) return {};
        return *info.downloadSeconds > 0 ? QString::number(*info.downloadSeconds)
                                         : QStringLiteral("<1");
    }
    return {};
}

} // namespace ombrel::core
