// The run's figures on the Info window: the time left for the whole run, the clock time it will
// end, the images saved out of the run's total; and the start of the exposure countdown.
#include "app/core/run/RunSequencer.hpp"

#include "app/core/capture/Capture.hpp"
#include "app/core/settings/SettingsStore.hpp"

#include <algorithm>
#include <cmath>

namespace ombrel::core {

void RunSequencer::updateRunFigures() {
    const ProgramState& s = state_;
    const SetupRunValues& r = setupRun_;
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
    const auto [download, perImage] = capture_.imageTime();
    // The images planned in all and those taken so far; the difference is still to start.
    int64_t total = 0, taken = 0;
    for (size_t n = 0; n < 6; ++n) {
        total += q[n];
        taken += runs_.takenCount[n];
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
    runs_.runRemaining = static_cast<int32_t>(std::clamp(remaining, -2e9, 2e9));
    // The seconds left: the download, the run's time still to come and the current countdown
    // (without saving, only the download and the countdown); never below zero.
    int64_t left =
        r.saveImages ? static_cast<int64_t>(
                           std::nearbyint(download + remaining + s.capture.countdownSeconds))
                     : static_cast<int64_t>(std::nearbyint(download + s.capture.countdownSeconds));
    left = std::max<int64_t>(left, 0);
    // The end on the clock; past midnight the next day's hour.
    int64_t end = left + capture_.timeOfDay();
    if (end / 86400 > 0) end -= 86400;
    info_.showRunTimes(left, end);
    // The images saved and the run's total.
    info_.showRunCounts(r.totalCount.int32(), total);
    // The countdown timer runs from here, counting the exposure down.
    capture_.startCountdown();
    outlet_.infoChanged();
}

} // namespace ombrel::core
