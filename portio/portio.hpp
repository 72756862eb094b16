// The process-wide port layer: every byte the camera libraries and the wheel driver put on a
// port, every status byte they read, every busy wait and every change of the interrupt state
// goes through here, so that one backend (real ports, the simulator or nothing) and one trace
// serve them all. One thread drives the ports at a time; nothing here takes a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#define OMBREL_PORTIO_API __attribute__((visibility("default")))

namespace ombrel::portio {

// Where the bytes go. A backend sees the traffic after the trace has recorded it.
class OMBREL_PORTIO_API Backend {
  public:
    virtual ~Backend();
    virtual const char* name() const = 0;
    virtual void write(uint16_t address, uint8_t value) = 0;
    virtual uint8_t read(uint16_t address) = 0;
    // Interrupts masked (false) or unmasked (true) by a readout.
    virtual void setInterruptsEnabled(bool /*enabled*/) {}
    // A busy wait of this many loop iterations has just been counted (the simulator's clock).
    virtual void waited(uint64_t /*iterations*/) {}
};

// One line of the trace: "W 378 16", "R 379 7f", "T 25", "I 0".
struct TraceEvent {
    enum class Kind : char { Write = 'W', Read = 'R', Wait = 'T', Interrupts = 'I' };
    Kind kind;
    uint16_t address = 0;    // W, R
    uint8_t value = 0;       // W, R: the byte; I: 0 disabled, 1 enabled
    uint64_t iterations = 0; // T: busy-loop iterations since the previous event
};

class OMBREL_PORTIO_API TraceSink {
  public:
    virtual ~TraceSink();
    virtual void record(const TraceEvent& event) = 0;
    // An exported routine has returned: a good moment to hand buffered lines on.
    virtual void flush() {}
};

// --- the operations the camera libraries and the wheel driver use -------------------------

OMBREL_PORTIO_API void write(uint16_t address, uint8_t value);
OMBREL_PORTIO_API uint8_t read(uint16_t address);
OMBREL_PORTIO_API void disableInterrupts();
OMBREL_PORTIO_API void enableInterrupts();
OMBREL_PORTIO_API bool interruptsEnabled();

// Busy wait of `iterations` loop iterations. The iterations are virtual: the wait spins on the
// monotonic clock until iterations / rate microseconds have passed, rate being the iterations per
// microsecond that the last calibration reported (see calibrate()). It never sleeps. With rate 0
// it takes no time. Before any calibration the layer calibrates itself once.
OMBREL_PORTIO_API void busyWait(uint64_t iterations);

// A loop counter that runs on across port operations. The wheel's period is one count that
// goes on from its pulse into the rest of the period, and a period must be measured from its
// start: here time is taken from the moment the count started, not from each piece of it, so the
// port writes between the pieces do not lengthen the whole. countOn() traces and reports its
// iterations exactly like busyWait() and then spins until all the iterations counted so far, at
// the count's rate, have passed since the start (at once when that moment is already past).
class OMBREL_PORTIO_API RunningCount {
  public:
    // Starts now, at `rate` iterations per microsecond; rate 0 (or less) takes no time.
    explicit RunningCount(int rate);

    // `iterations` more. With `mayYieldUntil` > 0 the thread sleeps while more than that much
    // time remains and spins only the rest: another task may run meanwhile, so it suits only
    // stretches in which a late wake-up costs nothing that matters (the gap between two pulses).
    void countOn(uint64_t iterations, int64_t mayYieldUntilNs = 0);

    uint64_t counted() const { return counted_; }

  private:
    int64_t startNs_;
    int rate_;
    uint64_t counted_ = 0;
};

// Every exported routine ends with this (see RoutineScope): the trace writes the iterations
// still pending and hands its lines on.
OMBREL_PORTIO_API void routineReturned();

class RoutineScope {
  public:
    RoutineScope() = default;
    RoutineScope(const RoutineScope&) = delete;
    RoutineScope& operator=(const RoutineScope&) = delete;
    ~RoutineScope() { routineReturned(); }
};

// --- calibration ------------------------------------------------------------------------

// The two measuring loops of the libraries' calibration routines: 10,000,000 iterations of a
// count-down loop evaluated in double precision, or of a count-up loop with a second counter
// evaluated in single precision.
enum class CalibrationLoop { CountDownDouble, CountUpSingle };

// The largest rate reported: ten times it (the long delay) still fits a signed 16-bit number.
inline constexpr int16_t kMaxDelayRate = 3276;

// Iterations per microsecond for a loop that took `elapsedMs` milliseconds: 10,000 / elapsed,
// truncated toward zero, 0 when no tick passed, at most kMaxDelayRate.
OMBREL_PORTIO_API int16_t delayRateFromElapsed(CalibrationLoop loop, int64_t elapsedMs);

// Runs the loop between two readings of the millisecond clock (untraced), remembers the result
// as the busy wait's rate and returns it.
OMBREL_PORTIO_API int16_t calibrate(CalibrationLoop loop);

OMBREL_PORTIO_API void setDelayRate(int16_t iterationsPerMicrosecond);
// The remembered rate, or -1 before any calibration.
OMBREL_PORTIO_API int delayRate();

// The process clock in milliseconds (monotonic, unless a test put its own clock in).
OMBREL_PORTIO_API int64_t processMilliseconds();

// --- backends and trace -----------------------------------------------------------------

// The backend in use: "hardware", "simulator" or "none" (or a test's own).
OMBREL_PORTIO_API std::string backendName();

// Chooses a backend by name: "hardware", "simulator" or "none". Anything else is reported on
// stderr and gives "none". The environment variable
// OMBREL_PORT, read at first use, makes the same choice.
OMBREL_PORTIO_API void selectBackend(const std::string& name);

// Puts a backend of the caller's in (tests, the simulator). nullptr goes back to the choice of
// OMBREL_PORT.
OMBREL_PORTIO_API void useBackend(std::unique_ptr<Backend> backend);

// Replaces the built-in simulator (tests); an empty function restores it.
using BackendFactory = std::function<std::unique_ptr<Backend>()>;
OMBREL_PORTIO_API void setSimulatorFactory(BackendFactory factory);

// A trace sink of the caller's (tests) besides the OMBREL_PORT_TRACE file; nullptr removes it.
// The sink must outlive its use.
OMBREL_PORTIO_API void setTraceSink(TraceSink* sink);

// Re-reads OMBREL_PORT and OMBREL_PORT_TRACE, drops a test's sink, backend and clock and
// forgets the calibration, as at process start.
OMBREL_PORTIO_API void resetFromEnvironment();

// Replaces the millisecond clock (tests); an empty function restores the real one.
OMBREL_PORTIO_API void setMillisecondClock(std::function<int64_t()> clock);

// Formats one event as a trace line without the newline: "W 378 16".
OMBREL_PORTIO_API std::string formatTraceLine(const TraceEvent& event);

} // namespace ombrel::portio
