/*
 * Turns register writes into sensor operations and answers status reads from the sample they
 * leave. Data-register edges wipe, transfer, shift a row or clock a column: a transfer fills
 * samples_, a shift selects a row of it, and a clock puts one pixel in output_. readStatus only
 * encodes that pixel, so reading twice without a write in between gives the same answer.
 */
#include "sim/camera.hpp"

namespace ombrel::sim {

namespace {

// Status bits that carry no data read back as an idle port shows them.
constexpr uint8_t kIdleStatus = 0x87;

} // namespace

SimulatedCamera::SimulatedCamera(portio::SimulatedCamera model, const SkySettings& sky,
                                 std::function<double()> now, std::function<double()> transmission,
                                 double exposureOverride)
    : protocol_(model == portio::SimulatedCamera::Sxl8 ? Protocol::ThreeNibble
                                                        : Protocol::SerialOrFast),
      geometry_(geometryOf(model)), sky_(geometry_, sky), now_(std::move(now)),
      transmission_(std::move(transmission)), exposureOverride_(exposureOverride) {
    // The parameter `now` has been moved from, so the member is called. Until the first wipe,
    // exposures are timed from here.
    exposureStart_ = now_();
}

void SimulatedCamera::writeData(uint8_t value) {
    const uint8_t before = data_;
    // Operations hang on changes, so writing the same byte again does nothing.
    const uint8_t rose = value & ~before;
    const uint8_t fell = before & ~value;
    data_ = value;

    if (protocol_ == Protocol::ThreeNibble) {
        if (rose & 0x08) wipe();
        if (fell & 0x02) transfer();
        if (rose & 0x04) shiftRow();
        if (rose & 0x01) clockColumn();
        return;
    }
    if (rose & 0x80) wipe();
    if (rose & 0x08) transfer();
    // 0x01 to 0x05 shifts a row; 0x09 to 0x05 does not, because bit 3 was still high before the
    // write.
    const bool shiftPulseEnd = (rose & 0x04) && (value & 0x03) == 0x01 && !(before & 0x08);
    const bool fastShift = before == 0x00 && value == 0x01;
    if (shiftPulseEnd || fastShift) shiftRow();
    if ((value & 0x03) == 0x03 && (before & 0x03) != 0x03) clockColumn();
    // Needs bit 1 low, so a write that clocks a column never also advances the bit position.
    if ((rose & 0x01) && !(value & 0x02) && (value & 0x04)) ++serialPosition_;
}

uint8_t SimulatedCamera::readStatus() const {
    unsigned nibble = 0;
    if (protocol_ == Protocol::ThreeNibble) {
        // For a sample of 0xabc0, control 0x04 selects a, 0x00 selects b and 0x02 selects c.
        switch (control_ & 0x0f) {
        case 0x02:
            nibble = (output_ >> 4) & 0x0f;
            break;
        case 0x00:
            nibble = (output_ >> 8) & 0x0f;
            break;
        case 0x04:
            nibble = (output_ >> 12) & 0x0f;
            break;
        default:
            break;
        }
        return static_cast<uint8_t>(kIdleStatus | nibble << 3);
    }
    if ((data_ & 0x0f) == 0x06 && (data_ & 0xc0) != 0) {
        // Fast interface: the data register's top bits pick a nibble of the sample.
        switch (data_ & 0xd0) {
        // Bit 5 is masked out of the choice. For a sample of 0xabcd, data 0x46 selects b, 0x56 a,
        // 0x86 d and 0x96 c.
        case 0x40:
            nibble = (output_ >> 8) & 0x0f;
            break;
        case 0x50:
            nibble = (output_ >> 12) & 0x0f;
            break;
        case 0x80:
            nibble = output_ & 0x0f;
            break;
        case 0x90:
            nibble = (output_ >> 4) & 0x0f;
            break;
        default:
            break;
        }
        return static_cast<uint8_t>(kIdleStatus | nibble << 3);
    }
    // Normal interface: the converter's shift register on bit 5, a dummy bit first.
    unsigned bit = 1;
    if (serialPosition_ >= 1 && serialPosition_ <= 16) {
        bit = (output_ >> (16 - serialPosition_)) & 1u;
    } else if (serialPosition_ > 16) {
        bit = 0;
    }
    return static_cast<uint8_t>(kIdleStatus | bit << 5);
}

uint16_t SimulatedCamera::sampleAt(int row, int column) const {
    if (!exposed_ || row < 0 || row >= geometry_.rows || column < 0 ||
        column >= geometry_.columns) {
        return static_cast<uint16_t>(kBias);
    }
    return samples_[static_cast<std::size_t>(row) * geometry_.columns + column];
}

void SimulatedCamera::wipe() {
    // Only the exposure clock restarts; a frame already transferred can still be read out.
    exposureStart_ = now_();
}

void SimulatedCamera::transfer() {
    const double end = now_();
    lastExposureSeconds_ = exposureOverride_ >= 0 ? exposureOverride_ : end - exposureStart_;
    sky_.expose(lastExposureSeconds_, transmission_(), samples_);
    exposed_ = true;
    ++exposures_;
    // The next exposure runs from this transfer unless a wipe restarts it.
    exposureStart_ = end;
    rowsShifted_ = 0;
    // The register starts empty, so a row must be shifted in before clocking yields pixels of the
    // new frame.
    registerRow_ = -1;
    columnsClocked_ = 0;
}

void SimulatedCamera::shiftRow() {
    // The row nearest the horizontal register moves into it; what the register still held
    // is drained first, so a row never carries charge of rows shifted past before it.
    registerRow_ = rowsShifted_ < geometry_.rows ? rowsShifted_ : -1;
    // Stops one past the row count: with 530 rows, shift 531 empties the register and the counter
    // then stays at 531.
    if (rowsShifted_ <= geometry_.rows) ++rowsShifted_;
    columnsClocked_ = 0;
}

void SimulatedCamera::clockColumn() {
    const int column = columnsClocked_;
    // Clocks beyond the last column give empty samples, and the counter stops growing.
    if (columnsClocked_ <= geometry_.columns) ++columnsClocked_;
    uint16_t sample = 0;
    if (exposed_ && registerRow_ >= 0 && column < geometry_.columns) {
        sample = samples_[static_cast<std::size_t>(registerRow_) * geometry_.columns + column];
    } else {
        sample = sky_.emptySample();
    }
    // The SXL8 converts to 12 bits, delivered in the top of the 16.
    output_ = geometry_.sampleBits == 12 ? static_cast<uint16_t>(sample & 0xfff0) : sample;
    // Each new sample is read from its dummy bit again.
    serialPosition_ = 0;
}

} // namespace ombrel::sim
