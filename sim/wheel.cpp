#include "sim/wheel.hpp"

#include <array>
#include <cmath>

namespace ombrel::sim {
namespace {

constexpr std::array<double, 6> kHomeyerWidths{550, 810, 1120, 1400, 1710, 2000};
constexpr std::array<double, 6> kCfw8Widths{500, 800, 1100, 1400, 1700, 2000};
// Neighbouring widths lie 260 µs or more apart; a pulse within 120 µs of one is taken for it.
constexpr double kToleranceUs = 120.0;
// The longest phase that still counts as a pulse rather than the gap between pulses.
constexpr double kLongestPulseUs = 2500.0;
// The servo settles once this many pulses in a row ask for the same position.
constexpr int kPulsesToSettle = 10;

// Filter layouts: Homeyer (and manual) "Clear", "Flat", "Dark", "Red", "Green", "Blue";
// CFW-8 "Red", "Green", "Blue", "Clear", "Dark", an empty hole.
constexpr std::array<double, 6> kHomeyerPasses{1.0, 0.9, 0.0, 0.3, 0.35, 0.25};
constexpr std::array<double, 6> kCfw8Passes{0.3, 0.35, 0.25, 1.0, 0.0, 1.0};

} // namespace

SimulatedWheel::SimulatedWheel(int position, Type type)
    : position_(position >= 1 && position <= 6 ? position : 1), type_(type) {}

int SimulatedWheel::positionForWidth(Type type, double microseconds) {
    const auto& widths = type == Type::Cfw8 ? kCfw8Widths : kHomeyerWidths;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (std::fabs(microseconds - widths[i]) <= kToleranceUs) return static_cast<int>(i) + 1;
    }
    return 0;
}

void SimulatedWheel::lineChanged(bool active, double seconds) {
    if (active == active_) return;
    if (seenEdge_) {
        const double phaseUs = (seconds - lastEdge_) * 1e6;
        // A short active phase is a Homeyer pulse, a short idle phase a CFW-8 one.
        if (phaseUs <= kLongestPulseUs) pulse(active_ ? Type::Homeyer : Type::Cfw8, phaseUs);
    }
    active_ = active;
    seenEdge_ = true;
    lastEdge_ = seconds;
}

void SimulatedWheel::pulse(Type type, double microseconds) {
    // The oldest half goes once twice the widths kept are in: a readout's pulses cost no more
    // than a copy now and then.
    if (widths_.size() >= 2 * kKeptWidths)
        widths_.erase(widths_.begin(), widths_.end() - static_cast<std::ptrdiff_t>(kKeptWidths));
    widths_.push_back(microseconds);
    ++pulseCount_;
    const int wanted = positionForWidth(type, microseconds);
    if (wanted == 0) {
        agreeing_ = 0;
        return;
    }
    if (wanted == candidate_) {
        ++agreeing_;
    } else {
        candidate_ = wanted;
        agreeing_ = 1;
    }
    if (agreeing_ >= kPulsesToSettle) {
        position_ = candidate_;
        type_ = type;
    }
}

double SimulatedWheel::transmission() const {
    const auto& passes = type_ == Type::Cfw8 ? kCfw8Passes : kHomeyerPasses;
    return passes[static_cast<std::size_t>(position_ - 1)];
}

} // namespace ombrel::sim
