// One simulated camera on a parallel port: it decodes the bytes written to the data and control
// registers into sensor operations and answers status reads with the pixel it presents, encoded
// the way its model encodes it. How each model's bytes are read is written down in
// sim/protocol_notes.md.
#pragma once

#include "sim/geometry.hpp"
#include "sim/sky.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace ombrel::sim {

class OMBREL_PORTIO_API SimulatedCamera {
  public:
    enum class Protocol { ThreeNibble, SerialOrFast }; // SXL8; HX516 and MX516

    // `now` gives the simulator's clock in seconds, `transmission` what the filter in front of
    // the sensor passes (0 dark .. 1 clear), `exposureOverride` a fixed exposure length (< 0: the
    // time between the wipe and the transfer).
    SimulatedCamera(portio::SimulatedCamera model, const SkySettings& sky,
                    std::function<double()> now, std::function<double()> transmission,
                    double exposureOverride);

    void writeData(uint8_t value);
    void writeControl(uint8_t value) { control_ = value; }
    uint8_t readStatus() const;

    const SensorGeometry& geometry() const { return geometry_; }
    // The sample at a physical position as the last exposure left it (empty positions: bias).
    uint16_t sampleAt(int row, int column) const;
    int exposures() const { return exposures_; }
    double lastExposureSeconds() const { return lastExposureSeconds_; }
    const Sky& sky() const { return sky_; }

  private:
    void wipe();
    void transfer();
    void shiftRow();
    void clockColumn();

    Protocol protocol_;
    SensorGeometry geometry_;
    Sky sky_;
    std::function<double()> now_;
    std::function<double()> transmission_;
    double exposureOverride_;

    uint8_t data_ = 0;
    uint8_t control_ = 0;

    std::vector<uint16_t> samples_; // the vertical register after the last transfer
    bool exposed_ = false;
    int rowsShifted_ = 0;    // since the last transfer
    int registerRow_ = -1;   // physical row in the horizontal register, -1: empty
    int columnsClocked_ = 0; // since that row came in
    uint16_t output_ = 0;    // the sample on the output, as converted
    int serialPosition_ = 0; // 0: the dummy bit, 1..16: bits 15..0

    double exposureStart_ = 0.0;
    double lastExposureSeconds_ = 0.0;
    int exposures_ = 0;
};

} // namespace ombrel::sim
