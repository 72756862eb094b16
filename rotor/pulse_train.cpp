#include "rotor/pulse_train.hpp"

#include "portio/portio.hpp"
#include "portio/scheduling.hpp"

#include <array>

namespace ombrel::rotor {
namespace {

constexpr uint16_t kLptBases[] = {0x378, 0x278, 0x3bc};
constexpr uint16_t kComBases[] = {0x3f8, 0x2f8, 0x3e8, 0x2e8};
constexpr uint16_t kModemControlOffset = 4;
constexpr uint8_t kSerialActive = 0x0b;   // DTR, RTS and OUT2
constexpr uint8_t kParallelActive = 0x01; // data bit 0, connector pin 2

constexpr std::array<int32_t, 6> kHomeyerWidthsUs = {550, 810, 1120, 1400, 1710, 2000};
constexpr std::array<int32_t, 6> kCfw8WidthsUs = {500, 800, 1100, 1400, 1700, 2000};

} // namespace

std::optional<Line> chooseLine(int16_t lptPort, int16_t comPort) {
    if (comPort >= 1 && comPort <= 4) {
        return Line{static_cast<uint16_t>(kComBases[comPort - 1] + kModemControlOffset),
                    kSerialActive, 0x00};
    }
    if (lptPort >= 1 && lptPort <= 3) return Line{kLptBases[lptPort - 1], kParallelActive, 0x00};
    return std::nullopt;
}

std::optional<int32_t> pulseWidthUs(Wheel wheel, int16_t position) {
    if (position < 1 || position > 6) return std::nullopt;
    const auto& table = wheel == Wheel::Homeyer ? kHomeyerWidthsUs : kCfw8WidthsUs;
    return table[static_cast<std::size_t>(position - 1)];
}

PeriodCounts periodCounts(int32_t widthUs, int16_t unit) {
    // 32-bit counts: 18,200 x 32,767 still fits. A counter that starts at 0 and is tested after
    // its increment steps at least once in each phase, also for a unit of 0 or below.
    const int32_t pulseCount = widthUs * unit;
    const int32_t periodCount = kPeriodUs * unit;
    const int32_t afterPulse = pulseCount > 1 ? pulseCount : 1;
    const int32_t afterPeriod = periodCount > afterPulse + 1 ? periodCount : afterPulse + 1;
    return {static_cast<uint32_t>(afterPulse), static_cast<uint32_t>(afterPeriod - afterPulse)};
}

int countingRate(int16_t unit, int layerRate) {
    return unit <= 0 || layerRate == 0 ? 0 : unit;
}

Protection defaultProtection() {
    Protection p;
    p.realTime = true;
    p.lockMemory = false;
    p.yieldEvery = 4;
    p.yieldNs = 10'000'000;
    return p;
}

void sendPulseTrain(const Line& line, Wheel wheel, PeriodCounts counts, int rate,
                    const Protection& protection) {
    const bool homeyer = wheel == Wheel::Homeyer;
    const uint8_t pulseLevel = homeyer ? line.active : line.idle;
    const uint8_t restLevel = homeyer ? line.idle : line.active;
    // A train that takes no time needs no protection.
    portio::SchedulingGuard guard(rate > 0 && protection.realTime,
                                  rate > 0 && protection.lockMemory);
    // Sleeping yieldNs right after the pulse means waking this long before the period's end.
    const int64_t restNs = rate > 0 ? static_cast<int64_t>(counts.rest) * 1000 / rate : 0;
    const int64_t wakeBeforeEndNs = restNs - protection.yieldNs;
    for (int i = 0; i < kPulsesPerTrain; ++i) {
        // The period starts before the pulse is written: its writes belong to the period, and
        // nothing they cost is added on top of it.
        portio::RunningCount period(rate);
        portio::write(line.address, pulseLevel);
        period.countOn(counts.pulse);
        portio::write(line.address, restLevel);
        // Sleeping only serves a real-time train: an ordinary one is never stopped for hogging
        // the processor, and a late wake-up at normal priority would only add to its delays.
        const bool yield = guard.realTime() && protection.yieldEvery > 0 &&
                           protection.yieldNs > 0 && wakeBeforeEndNs > 0 &&
                           (i + 1) % protection.yieldEvery == 0;
        period.countOn(counts.rest, yield ? wakeBeforeEndNs : 0);
    }
}

} // namespace ombrel::rotor
