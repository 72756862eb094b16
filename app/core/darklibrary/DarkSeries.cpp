/*
 * Collects the darks of a series in memory and combines them by the median into one master for the
 * dark library. begin sets the key and count, exposureStarts notes when the first dark starts, and
 * add takes each readout until it returns true; the caller then calls finish. finish and abandon
 * both empty the series and clear the run times.
 */
#include "app/core/darklibrary/DarkSeries.hpp"

#include "app/core/darklibrary/MasterDark.hpp"

#include <QTime>

#include <cmath>

namespace ombrel::core {

// count must not be negative, as it sizes the reserve. The start time set here stands in until
// exposureStarts gives the real one.
void DarkSeries::begin(const MasterKey& key, double exposure, int count, const QDateTime& now,
                       double secondsPerDark) {
    key_ = key;
    firstDark_ = now;
    secondsPerDark_ = secondsPerDark;
    darks_.clear();
    darks_.reserve(static_cast<size_t>(count));
    series_ = DarkSeriesState{true, key.kind, exposure, 0, count};
    showProgress();
}

void DarkSeries::exposureStarts(const QDateTime& now) {
    if (series_.taken == 0) firstDark_ = now;
}

void DarkSeries::showProgress() {
    const DarkSeriesState& s = series_;
    info_.showRunCounts(s.taken, s.count);
    // With 3 of 10 taken at 4.5 s each, 31.5 s are left, shown as 32. The end time wraps at
    // midnight: 86390 + 32 gives 22 s into the next day.
    const auto left = static_cast<int64_t>(std::ceil((s.count - s.taken) * secondsPerDark_));
    const int64_t now = QTime::currentTime().msecsSinceStartOfDay() / 1000;
    info_.showRunTimes(left, (now + left) % (24 * 3600));
    outlet_.message(0, QStringLiteral("Taking dark %1 of %2 for a master of %3")
                           .arg(std::min(s.taken + 1, s.count))
                           .arg(s.count)
                           .arg(exposureWords(s.exposureSeconds)));
    outlet_.changed();
}

bool DarkSeries::add(std::span<const uint16_t> pixels) {
    if (!series_.underway) return false;
    const size_t count = static_cast<size_t>(key_.width) * static_cast<size_t>(key_.height);
    darks_.emplace_back(pixels.begin(),
                        pixels.begin() + static_cast<long>(std::min(count, pixels.size())));
    // A short readout is filled up with zeros and a long one was cut above, so all darks have the
    // same length for the median.
    darks_.back().resize(count);
    ++series_.taken;
    if (series_.taken >= series_.count) {
        info_.showRunCounts(series_.taken, series_.count);
        return true;
    }
    showProgress();
    return false;
}

// The darks are released before the write, so a master that cannot be stored is lost and the
// series must be taken again.
bool DarkSeries::finish() {
    const size_t count = static_cast<size_t>(key_.width) * static_cast<size_t>(key_.height);
    std::vector<std::span<const uint16_t>> frames(darks_.begin(), darks_.end());
    std::vector<uint16_t> master(count);
    medianCombine(frames, master);
    // Count and exposure are copied out before the reset below wipes them.
    const int combined = static_cast<int>(darks_.size());
    const double exposure = series_.exposureSeconds;
    darks_.clear();
    series_ = DarkSeriesState{};
    info_.clearRunTimes(EndTimeShown::Blank);
    const QString failure = library_.store(key_, exposure, combined, firstDark_, master);
    if (!failure.isEmpty()) {
        outlet_.message(1, QStringLiteral("Master dark not kept: ") + failure);
        outlet_.changed();
        return false;
    }
    outlet_.message(0, QStringLiteral("Master dark of %1 darks kept: %2 %3")
                           .arg(combined)
                           .arg(describeKey(key_), exposureWords(exposure)));
    outlet_.log(
        NightLog::Level::Info,
        QStringLiteral("Dark library: master of %1 darks written to %2")
            .arg(combined)
            .arg(library_.folder() + QLatin1Char('/') + DarkLibrary::fileNameFor(key_, exposure)));
    outlet_.changed();
    return true;
}

void DarkSeries::abandon() {
    darks_.clear();
    series_ = DarkSeriesState{};
    info_.clearRunTimes(EndTimeShown::Blank);
    outlet_.changed();
}

} // namespace ombrel::core
