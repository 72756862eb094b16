#include "app/core/info/InfoFigures.hpp"

#include <algorithm>

namespace ombrel::core {

void InfoFigures::clearAtStartup() {
    InfoValues& info = state_.info;
    info.exposureSecondsLeft = 0;
    info.runSecondsLeft = 0;
    info.darks = DarksShown::None;
    info.shown = QStringLiteral("None");
}

void InfoFigures::showRunTimes(int64_t secondsLeft, int64_t endSecondsOfDay) {
    InfoValues& info = state_.info;
    info.runSecondsLeft = secondsLeft;
    info.endTime = EndTimeShown::At;
    info.endSecondsOfDay = endSecondsOfDay;
}

void InfoFigures::showRunCounts(int64_t saved, int64_t total) {
    // The saved count never shows more than the total.
    state_.info.saved = std::min(saved, total);
    state_.info.runTotal = total;
}

void InfoFigures::clearRunTimes(EndTimeShown why) {
    InfoValues& info = state_.info;
    info.exposureSecondsLeft = 0;
    info.runSecondsLeft = 0;
    info.endTime = why;
}

} // namespace ombrel::core
