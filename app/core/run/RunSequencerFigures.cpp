// The run's figures on the Info window: the time left for the whole run, the clock time it will
// end, the images saved out of the run's total; and the start of the exposure countdown.
#include "app/core/run/RunSequencer.hpp"

#include "app/core/capture/Capture.hpp"
#include "app/core/settings/SettingsStore.hpp"

#include <algorithm>
#include <cmath>

namespace ombrel::core {

void RunSequencer::updateRunFigures() {
    ProgramState& s = state_;
    const SetupRunValues& r = s.setupRun;
    // The quantity of each filter, from the Setup Run boxes as they stand.
    std::array<int64_t, 6> q{};
    for (size_t n = 0; n < 6; ++n)
        q[n] = r.quantities[n].int32();
    // The run's blocks: its cycles when interlaced (the largest quantity), otherwise the filters
    // with a quantity. With periodic darks each block adds a dark.
    int64_t blocks = 0;
    if (r.interlaced) {
        blocks = std::max<int64_t>(q[0], 0);
        for (size_t n = 1; n < 6; ++n)
            blocks = std::max(blocks, q[n]);
    } else {
        blocks = std::count_if(q.begin(), q.end(), [](int64_t v) { return v != 0; });
    }
    // The exposure time in seconds, for the display in use.
    const bool fullFrame = capture_.mode() == CaptureMode::FullFrame;
    s.capture.exposureSeconds = exposureScale(fullFrame ? s.run.fullFrameScale : s.run.focusScale,
                                              fullFrame ? s.run.fullFrameSlider : s.run.focusSlider)
                                    .seconds;
    // The download time last measured for the display in use (the focus and the full display each
    // keep their own); none yet counts as 0.
    NumericText& stored =
        s.run.focusDisplay ? s.capture.downloadTimeWithFocus : s.capture.downloadTimeFull;
    if (stored.isBlank()) stored = QStringLiteral("0");
    const double download = stored.number();
    s.capture.lastDownloadTime = stored;
    // The time per image, download and exposure, rounded half to even.
    const double perImage = std::nearbyint(download + s.capture.exposureSeconds);
    // A countdown not yet running starts at the exposure time: the time per image less the
    // download.
    if (s.capture.countdownSeconds == 0 && download != perImage)
        s.capture.countdownSeconds = static_cast<int32_t>(std::nearbyint(perImage - download));
    // The images planned in all and those taken so far; the difference is still to start.
    int64_t total = 0, taken = 0;
    for (size_t n = 0; n < 6; ++n) {
        total += q[n];
        taken += s.runs.takenCount[n];
    }
    const int64_t toStart = total - taken;
    // The run's time still to come: one image when nothing is saved; otherwise the images still to
    // start, and with periodic darks one dark per block, which the total counts as well.
    double remaining = 0;
    if (!r.saveImages) {
        remaining = perImage;
        total = 1;
    } else if (r.periodicDarks) {
        remaining = perImage * static_cast<double>(toStart + blocks);
        total += blocks;
    } else {
        remaining = static_cast<double>(toStart) * perImage;
    }
    s.runs.runRemaining = static_cast<int32_t>(std::clamp(remaining, -2e9, 2e9));
    // The seconds left: the download, the run's time still to come and the current countdown
    // (without saving, only the download and the countdown); never below zero.
    int64_t left =
        r.saveImages ? static_cast<int64_t>(
                           std::nearbyint(download + remaining + s.capture.countdownSeconds))
                     : static_cast<int64_t>(std::nearbyint(download + s.capture.countdownSeconds));
    left = std::max<int64_t>(left, 0);
    s.info.runSecondsLeft = left;
    // The end on the clock; past midnight the next day's hour.
    int64_t end = left + capture_.timeOfDay();
    if (end / 86400 > 0) end -= 86400;
    s.info.endTime = EndTimeShown::At;
    s.info.endSecondsOfDay = end;
    // The images saved and the run's total; the saved count never shows more than the total.
    const int64_t saved = r.totalCount.int32();
    s.info.saved = std::min<int64_t>(saved, total);
    s.info.runTotal = total;
    // The countdown timer runs from here, counting the exposure down.
    capture_.startCountdown();
    outlet_.infoChanged();
}

} // namespace ombrel::core
