/*
 * Records the run's and the exposure's figures in the shared info state, from which the window
 * takes them; nothing here tells the window to redraw.
 */
#include "app/core/info/InfoFigures.hpp"

#include <algorithm>

namespace ombrel::core {

void InfoFigures::clearAtStartup() {
    InfoValues& info = info_;
    info.exposureSecondsLeft = 0;
    info.runSecondsLeft = 0;
    info.darks = DarksShown::None;
    info.shown = QStringLiteral("None");
}

void InfoFigures::showRunTimes(int64_t secondsLeft, int64_t endSecondsOfDay) {
    InfoValues& info = info_;
    info.runSecondsLeft = secondsLeft;
    info.endTime = EndTimeShown::At;
    info.endSecondsOfDay = endSecondsOfDay;
}

// With 7 saved of a total of 5, the count reads 5.
void InfoFigures::showRunCounts(int64_t saved, int64_t total) {
    // The saved count never shows more than the total.
    info_.saved = std::min(saved, total);
    info_.runTotal = total;
}

// The stored end time of day stays as it was; the reason given replaces EndTimeShown::At.
void InfoFigures::clearRunTimes(EndTimeShown why) {
    InfoValues& info = info_;
    info.exposureSecondsLeft = 0;
    info.runSecondsLeft = 0;
    info.endTime = why;
}

} // namespace ombrel::core
