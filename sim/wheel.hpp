// A simulated servo filter wheel on one output line: it times the pulses it receives, works out
// from their sense which wheel it is (Homeyer: active-high pulses; CFW-8: inverted), and turns to
// the position whose width the pulses match.
#pragma once

#include "portio/portio.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ombrel::sim {

class OMBREL_PORTIO_API SimulatedWheel {
  public:
    enum class Type { Unknown, Homeyer, Cfw8 };

    // A wheel standing at `position` (1..6; others give 1), of a type not yet known unless given.
    explicit SimulatedWheel(int position = 1, Type type = Type::Unknown);

    // The line's level changed (true: active) at `seconds` on the simulator's clock.
    void lineChanged(bool active, double seconds);

    int position() const { return position_; }
    Type type() const { return type_; }
    // The widths of the latest pulses, in microseconds, oldest first: all of them while there
    // are fewer than kKeptWidths, and at least the last kKeptWidths after (a camera on the same
    // port sends pulses with every readout, so the wheel keeps no more than twice that).
    const std::vector<double>& widths() const { return widths_; }
    // Every pulse seen since the wheel was made.
    uint64_t pulseCount() const { return pulseCount_; }
    static constexpr std::size_t kKeptWidths = 4096;

    // What the filter at the current position passes (0: the dark position).
    double transmission() const;

    // The position whose width is nearest, if within the servo's tolerance; 0 otherwise.
    static int positionForWidth(Type type, double microseconds);

  private:
    void pulse(Type type, double microseconds);

    bool active_ = false;
    bool seenEdge_ = false;
    double lastEdge_ = 0.0;
    int position_ = 1;
    Type type_ = Type::Unknown;
    std::vector<double> widths_;
    uint64_t pulseCount_ = 0;
    int candidate_ = 0;
    int agreeing_ = 0;
};

} // namespace ombrel::sim
