// The Info window's figures. Each component says what it knows through a method here (the
// capture the exposure's countdown and the download, the wheel the filter, the files the image
// shown, the darks which are kept, the run its times and counts); the window shows them, with
// infoText giving each box's words. Callers tell the windows once they have said all they have.
#pragma once

#include "app/core/ProgramState.hpp"

#include <QString>

#include <cstdint>

namespace ombrel::core {

class InfoFigures {
  public:
    explicit InfoFigures(ProgramState& state) : state_(state), info_(state.info) {}

    // The start-up's figures: no times, no darks and no image shown.
    void clearAtStartup();
    // The seconds of the exposure being counted down.
    void showExposureLeft(int64_t seconds) { info_.exposureSecondsLeft = seconds; }
    // The filter's name.
    void showFilter(const QString& name) { info_.currentFilter = name; }
    // The file shown, or "Not Saved".
    void showImage(const QString& name) { info_.shown = name; }
    // The image of the filter (or the dark) being taken.
    void showFilterCount(int32_t count) { info_.filterCount = count; }
    void showDarks(DarksShown darks) { info_.darks = darks; }
    // The last read's download time.
    void showDownload(double seconds) { info_.downloadSeconds = seconds; }
    // The run's time left and when it ends on the clock; the images saved and the run's total.
    void showRunTimes(int64_t secondsLeft, int64_t endSecondsOfDay);
    void showRunCounts(int64_t saved, int64_t total);
    // The run has nothing left to take.
    void clearRunLeft() { info_.runSecondsLeft = 0; }
    // The run's and the exposure's times cleared: by a reset of the run or at its end.
    void clearRunTimes(EndTimeShown why);

  private:
    const ProgramState& state_;
    InfoValues& info_;
};

} // namespace ombrel::core
