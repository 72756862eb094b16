#include "camlib/link.hpp"

namespace ombrel::camlib {

uint16_t threeNibbleRead(const Port& port) {
    port.C(0x02);
    const unsigned first = port.S();
    port.C(0x00);
    const unsigned second = port.S();
    port.C(0x04);
    const unsigned third = port.S();
    return static_cast<uint16_t>((first & 0x78) * 2 + (second & 0x78) * 32 + (third & 0x78) * 512);
}

uint16_t serialRead(const Port& port, SerialClock clock) {
    uint16_t value = 0;
    port.D(clock.low);
    for (int i = 0; i < 16; ++i) {
        uint8_t status = port.S();
        if (clock.doubleStatusRead) status = port.S();
        const unsigned bit = (status & 0x20) != 0 ? 1 : 0;
        value = static_cast<uint16_t>((value + bit) * 2);
        port.D(clock.high);
        port.D(clock.low);
    }
    return value;
}

namespace {

// One group of the fast read: its data bytes, then the status read; returns the nibble on bits
// 3-6. The optional wait comes just before the group's last byte, the one that drops the strobe
// again (D 0x06, D 0x46, D 0x66, wait a, D 0x46 in the first group).
template <std::size_t N>
unsigned fastGroup(const Port& port, const uint8_t (&bytes)[N], GroupWait groupWait,
                   const Delays& delays) {
    for (std::size_t i = 0; i < N; ++i) {
        if (i == N - 1 && groupWait == GroupWait::WaitA) wait(delays.a);
        port.D(bytes[i]);
    }
    return (port.S() & 0x78u) / 8;
}

} // namespace

uint16_t fastFourNibbleRead(const Port& port, GroupWait groupWait, const Delays& delays) {
    static constexpr uint8_t kGroup1[] = {0x06, 0x46, 0x66, 0x46};
    static constexpr uint8_t kGroup2[] = {0x56, 0x76, 0x56};
    static constexpr uint8_t kGroup3[] = {0x86, 0xa6, 0x86};
    static constexpr uint8_t kGroup4[] = {0x96, 0xb6, 0x96};
    const unsigned nibble1 = fastGroup(port, kGroup1, groupWait, delays);
    const unsigned nibble2 = fastGroup(port, kGroup2, groupWait, delays);
    const unsigned nibble3 = fastGroup(port, kGroup3, groupWait, delays);
    const unsigned nibble4 = fastGroup(port, kGroup4, groupWait, delays);
    return static_cast<uint16_t>(4096 * nibble2 + 256 * nibble1 + 16 * nibble4 + nibble3);
}

void storeTimetest(int16_t* result, portio::CalibrationLoop loop) {
    portio::RoutineScope scope;
    const int16_t rate = portio::calibrate(loop);
    if (result != nullptr) *result = rate;
}

} // namespace ombrel::camlib
