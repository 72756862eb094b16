// Take Darks' darks: kept one by one as they are read, combined by the median into a master
// once all are there and written to the dark library; abandoned whole when stopped. The capture
// takes the exposures; this keeps what they give and shows how far the series is.
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/ProgramState.hpp"
#include "app/core/darklibrary/DarkLibrary.hpp"
#include "app/core/info/InfoFigures.hpp"

#include <QDateTime>

#include <span>
#include <vector>

namespace ombrel::core {

class DarkSeries {
  public:
    DarkSeries(ProgramState& state, DarkLibrary& library, InfoFigures& info,
               ComponentOutlet& outlet)
        : state_(state), series_(state.darkSeries), library_(library), info_(info),
          outlet_(outlet) {}

    // A series of `count` darks of a frame of `key`, each of `exposure` seconds, begins (at `now`
    // unless an exposure says otherwise); each takes about `secondsPerDark` with its readout.
    void begin(const MasterKey& key, double exposure, int count, const QDateTime& now,
               double secondsPerDark);
    const MasterKey& key() const { return key_; }
    // An exposure of the series starts at `now`: the first one dates the master.
    void exposureStarts(const QDateTime& now);
    // The Info window's count and time left, and the Message line's "Taking dark n of N".
    void showProgress();
    // A dark read (the key's width x height pixels). True once the series is whole.
    bool add(std::span<const uint16_t> pixels);
    // The whole series combined into a master and written to the library; the Message line says
    // where (green) or why it could not be (red). True when written.
    bool finish();
    // Stopped: nothing of it is kept.
    void abandon();

  private:
    const ProgramState& state_;
    DarkSeriesState& series_;
    DarkLibrary& library_;
    InfoFigures& info_;
    ComponentOutlet& outlet_;
    MasterKey key_;
    QDateTime firstDark_;
    double secondsPerDark_ = 0;
    std::vector<std::vector<uint16_t>> darks_;
};

} // namespace ombrel::core
