/*
 * Reduces port traffic to a digest, so that millions of events can be compared without keeping
 * them. The expected side is built through Wire, whose writes, status reads and interrupt changes
 * pass through one function that first emits the pending wait; end() must come last to emit a
 * trailing one. The actual side comes from traceOf, which runs a routine against a simulated
 * status register with a sink installed. compare then sets the two digests side by side and
 * describes where they part. The rest loads the camera libraries and provides buffers with guard
 * zones that reveal writes outside the frame.
 */
#include "tests/camlib/wire.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>

namespace ombrel::camtest {

namespace {

// One multiply and shift per event: these streams have millions of events.
void mix(uint64_t& hash, uint64_t value) {
    // The previous hash goes into every step, so the order of events counts as well as their
    // content.
    hash = (hash ^ value) * 0x9e3779b97f4a7c15ull;
    // Multiplication carries only upwards; the shift brings the high bits back down into the low
    // ones.
    hash ^= hash >> 29;
}

} // namespace

// Hashes every event but keeps text only for the first kLinesKept, so memory grows by just one
// hash per kCheckpointEvery events, apart from interrupt changes.
void Digest::add(const portio::TraceEvent& e) {
    // The address starts at bit 8 and the value at bit 24, so the fields do not overlap.
    // Iterations are mixed in separately because they may need far more bits.
    mix(hash, static_cast<uint64_t>(e.kind) | uint64_t{e.address} << 8 | uint64_t{e.value} << 24);
    if (e.kind == portio::TraceEvent::Kind::Wait) mix(hash, e.iterations);
    ++events;
    if (events % kCheckpointEvery == 0) checkpoints.push_back(hash);
    if (firstLines.size() < kLinesKept) firstLines.push_back(portio::formatTraceLine(e));
    switch (e.kind) {
    case portio::TraceEvent::Kind::Write:
        if (e.address == kBase) {
            ++dataWrites;
        } else if (e.address == kBase + 2) {
            ++controlWrites;
        } else {
            ++strayAccesses;
        }
        break;
    case portio::TraceEvent::Kind::Read:
        if (e.address == kBase + 1) {
            ++statusReads;
        } else {
            // A read counts as stray even at the data or control register, since only the status
            // register is meant to be read.
            ++strayAccesses;
        }
        break;
    case portio::TraceEvent::Kind::Wait:
        waited += e.iterations;
        lastWait = e.iterations;
        break;
    case portio::TraceEvent::Kind::Interrupts:
        interruptChanges.push_back(e.value != 0);
        break;
    }
}

// Returns an empty string for equal streams, so a test can expect "" and gets the description as
// its failure message.
std::string compare(const Digest& actual, const Digest& expected) {
    if (actual.events == expected.events && actual.hash == expected.hash) return "";
    std::ostringstream out;
    out << "traced " << actual.events << " events, expected " << expected.events << "; ";
    // The first checkpoint that differs bounds the first differing event from above.
    std::size_t same = 0;
    while (same < actual.checkpoints.size() && same < expected.checkpoints.size() &&
           actual.checkpoints[same] == expected.checkpoints[same]) {
        ++same;
    }
    // Checkpoint k covers the first (k + 1) × kCheckpointEvery events, so three equal checkpoints
    // vouch for three full intervals.
    const uint64_t from = same * Digest::kCheckpointEvery;
    out << "the streams agree up to event " << from << " at least";
    const std::size_t kept = std::min(actual.firstLines.size(), expected.firstLines.size());
    for (std::size_t i = 0; i < kept; ++i) {
        if (actual.firstLines[i] != expected.firstLines[i]) {
            out << "; first difference at event " << i << ": traced \"" << actual.firstLines[i]
                << "\", expected \"" << expected.firstLines[i] << "\"; before it:";
            // Shows up to four events before the difference. The test on i keeps the unsigned
            // subtraction from wrapping: for i = 2 it starts at 0.
            for (std::size_t j = i >= 4 ? i - 4 : 0; j < i; ++j)
                out << " [" << actual.firstLines[j] << "]";
            return out.str();
        }
    }
    // The kept lines agree but one stream has fewer of them. If both filled their kept lines, the
    // difference lies later and only the checkpoint bound is reported.
    if (kept < Digest::kLinesKept && actual.firstLines.size() != expected.firstLines.size()) {
        out << "; one stream ends after " << kept << " events";
    }
    return out.str();
}

Wire& Wire::D(uint8_t value) {
    event({portio::TraceEvent::Kind::Write, base_, value, 0});
    return *this;
}

Wire& Wire::C(uint8_t value) {
    event({portio::TraceEvent::Kind::Write, static_cast<uint16_t>(base_ + 2), value, 0});
    return *this;
}

uint8_t Wire::S() {
    // Status values depend on the index of the read, starting at 0, so an expected sequence must
    // make its reads in the same number and order as the routine.
    const uint8_t value = status_(reads_++);
    event({portio::TraceEvent::Kind::Read, static_cast<uint16_t>(base_ + 1), value, 0});
    return value;
}

Wire& Wire::interrupts(bool enabled) {
    event({portio::TraceEvent::Kind::Interrupts, 0, static_cast<uint8_t>(enabled ? 1 : 0), 0});
    return *this;
}

const Digest& Wire::end() {
    flushWait();
    return digest;
}

void Wire::flushWait() {
    // Without a pending wait no event is added; a wait of 0 iterations would change both the hash
    // and the count.
    if (pending_ == 0) return;
    portio::TraceEvent wait{portio::TraceEvent::Kind::Wait};
    wait.iterations = pending_;
    pending_ = 0;
    digest.add(wait);
}

void Wire::event(const portio::TraceEvent& e) {
    flushWait();
    digest.add(e);
}

Digest traceOf(const StatusFn& status, const std::function<void()>& body) {
    portio::resetFromEnvironment();
    portio::useBackend(std::make_unique<StatusBackend>(status));
    portio::setDelayRate(0);
    DigestSink sink;
    portio::setTraceSink(&sink);
    body();
    // The sink is a local object, so it is taken out before the function returns and its address
    // goes stale.
    portio::setTraceSink(nullptr);
    portio::resetFromEnvironment();
    return sink.digest;
}

CameraLibrary::CameraLibrary(int model) {
    const std::string path =
        std::string(OMBREL_CAMLIB_DIR) + "/libcamlib" + std::to_string(model) + ".so";
    // RTLD_LOCAL: the three libraries export the same names and must not see each other.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Records a failure but lets construction finish; the handle stays null and symbol() then
    // returns null for every name.
    if (handle_ == nullptr) ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
}

CameraLibrary::~CameraLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

void* CameraLibrary::symbol(const char* name) const {
    return handle_ == nullptr ? nullptr : dlsym(handle_, name);
}

const CameraLibrary& library(int model) {
    // Loaded once per process and kept, like the program keeps them.
    static std::array<std::unique_ptr<CameraLibrary>, 3> libraries;
    // Models count from 1. Any number outside 1 to 3 makes at() throw, since 0 turns into a huge
    // index.
    auto& slot = libraries.at(static_cast<std::size_t>(model - 1));
    if (!slot) slot = std::make_unique<CameraLibrary>(model);
    return *slot;
}

// The storage is the frame plus kGuard elements on either side. All of it starts as the marker,
// then only the middle gets the fill.
GuardedBuffer::GuardedBuffer(std::size_t size, uint16_t fill)
    : size_(size), storage_(size + 2 * kGuard, kMarker) {
    std::fill(storage_.begin() + kGuard,
              storage_.begin() + static_cast<std::ptrdiff_t>(kGuard + size), fill);
}

std::size_t GuardedBuffer::guardDamage() const {
    const auto isDamaged = [](uint16_t v) { return v != kMarker; };
    return static_cast<std::size_t>(
        std::count_if(storage_.begin(), storage_.begin() + kGuard, isDamaged) +
        std::count_if(storage_.end() - kGuard, storage_.end(), isDamaged));
}

// Counts the elements that differ from the given value, whatever the buffer was created with: a 0
// followed by nothing but 0xffff counts as 1 against 0xffff.
std::size_t GuardedBuffer::changedFrom(uint16_t fill) const {
    return static_cast<std::size_t>(
        std::count_if(data(), data() + size_, [fill](uint16_t v) { return v != fill; }));
}

} // namespace ombrel::camtest
