// Whole readouts are millions of port events, too many to keep as lines. Both sides of a
// comparison, the trace a routine produced and the sequence a test writes out by hand, are
// therefore reduced to a digest: the number of events, a hash over all of them, the hash of every
// prefix at regular checkpoints (to say where two streams part) and the first lines in full.
#pragma once

#include "portio/portio.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ombrel::camtest {

inline constexpr uint16_t kBase = 0x378;

// The status byte presented at the n-th status read of a call (from 0).
using StatusFn = std::function<uint8_t(uint64_t readIndex)>;

struct Digest {
    static constexpr uint64_t kCheckpointEvery = 1 << 14;
    static constexpr std::size_t kLinesKept = 4000;

    uint64_t events = 0;
    uint64_t hash = 1469598103934665603ull;
    std::vector<uint64_t> checkpoints; // hash after every kCheckpointEvery events
    std::vector<std::string> firstLines;

    // What went where, for the tests that count.
    uint64_t dataWrites = 0;    // to the base
    uint64_t controlWrites = 0; // to base + 2
    uint64_t statusReads = 0;   // from base + 1
    uint64_t strayAccesses = 0; // anything else
    uint64_t waited = 0;        // iterations
    uint64_t lastWait = 0;      // iterations of the last wait line
    std::vector<bool> interruptChanges;

    void add(const portio::TraceEvent& e);
};

// "" when both streams are the same, else where and how they differ.
std::string compare(const Digest& actual, const Digest& expected);

// Collects the digest of everything the port layer traces.
class DigestSink final : public portio::TraceSink {
  public:
    void record(const portio::TraceEvent& event) override { digest.add(event); }
    Digest digest;
};

// A backend whose status reads follow a function of the read index; writes go nowhere.
class StatusBackend final : public portio::Backend {
  public:
    explicit StatusBackend(StatusFn status) : status_(std::move(status)) {}
    const char* name() const override { return "status"; }
    void write(uint16_t, uint8_t) override {}
    uint8_t read(uint16_t) override { return status_(reads_++); }

  private:
    StatusFn status_;
    uint64_t reads_ = 0;
};

// The sequence a routine should put on the wire, written out by a test in the notation of the
// routines' tables. Waits add up until the next event, as the trace writes them.
class Wire {
  public:
    explicit Wire(StatusFn status, uint16_t base = kBase)
        : status_(std::move(status)), base_(base) {}

    Wire& D(uint8_t value);
    Wire& C(uint8_t value);
    uint8_t S();
    Wire& wait(uint32_t n) { return iterations(uint64_t{n} + 1); } // n + 1 iterations
    Wire& iterations(uint64_t n) {
        pending_ += n;
        return *this;
    }
    Wire& interrupts(bool enabled);
    // The routine returns: the iterations still pending are written.
    const Digest& end();

    Digest digest;

  private:
    void flushWait();
    void event(const portio::TraceEvent& e);

    StatusFn status_;
    uint16_t base_;
    uint64_t pending_ = 0;
    uint64_t reads_ = 0;
};

// Runs body with a status backend, rate 0 (waits take no time) and a digest sink installed, and
// returns the digest of what it traced.
Digest traceOf(const StatusFn& status, const std::function<void()>& body);

// A few status patterns.
inline uint8_t busyStatus(uint64_t i) {
    return static_cast<uint8_t>(i * 37 + 11);
}
inline uint8_t openBus(uint64_t) {
    return 0xff;
}

// Loads one camera library by file and resolves its routines by their export names, as the
// program does.
class CameraLibrary {
  public:
    explicit CameraLibrary(int model); // 1, 2, 3
    ~CameraLibrary();
    CameraLibrary(const CameraLibrary&) = delete;
    CameraLibrary& operator=(const CameraLibrary&) = delete;

    void* symbol(const char* name) const; // nullptr when not exported
    template <class F> F* get(const char* name) const { return reinterpret_cast<F*>(symbol(name)); }

  private:
    void* handle_ = nullptr;
};

const CameraLibrary& library(int model);

using Command1 = void(int32_t);
using Command2 = void(int32_t, int32_t);
using Command3 = void(int32_t, int32_t, int32_t);
using FrameFn = void(int32_t, int32_t, int32_t, uint16_t*, int32_t);
using FocusFn = void(int32_t, int32_t, int32_t, uint16_t*, int32_t, int32_t, int32_t, int32_t,
                     int32_t);

// A buffer with a guard zone on both sides, filled with a marker value, so that a test sees
// every element a routine wrote and every element it should not have.
class GuardedBuffer {
  public:
    static constexpr std::size_t kGuard = 4096;
    static constexpr uint16_t kMarker = 0xa5c3;

    explicit GuardedBuffer(std::size_t size, uint16_t fill = kMarker);
    uint16_t* data() { return storage_.data() + kGuard; }
    const uint16_t* data() const { return storage_.data() + kGuard; }
    std::size_t size() const { return size_; }
    // Guard elements that no longer hold the marker.
    std::size_t guardDamage() const;
    // Elements of the buffer proper that differ from `fill`.
    std::size_t changedFrom(uint16_t fill) const;

  private:
    std::size_t size_;
    std::vector<uint16_t> storage_;
};

} // namespace ombrel::camtest
