// The one instance of the port layer in the process: the backend in use, the trace and the
// busy wait's rate, and the dispatch of every port operation through them.
#include "portio/backends.hpp"
#include "portio/busy_wait.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace ombrel::portio {

Backend::~Backend() = default;
TraceSink::~TraceSink() = default;

namespace {

struct Layer {
    std::unique_ptr<Backend> backend;
    std::unique_ptr<TraceSink> traceFile; // OMBREL_PORT_TRACE
    TraceSink* testSink = nullptr;
    bool tracing = false;           // traceFile or testSink present
    uint64_t pendingIterations = 0; // waited since the last traced event
    bool interruptsEnabled = true;
    std::function<int64_t()> clock;
};

// A test may put another simulator in; kept apart from the layer so that it can be set before
// anything has touched a port.
BackendFactory& simulatorFactory() {
    static BackendFactory factory;
    return factory;
}

Layer* existingLayer = nullptr;

void choose(Layer& l, const std::string& name) {
    if (name == "none") {
        l.backend = makeNoneBackend();
    } else if (name == "hardware") {
        l.backend = makeHardwareBackend();
    } else if (name == "simulator") {
        l.backend = simulatorFactory() ? simulatorFactory()() : makeSimulatorBackend();
    } else {
        std::fprintf(stderr,
                     "ombrel: unknown port backend \"%s\" (hardware, simulator or none); "
                     "using no ports\n",
                     name.c_str());
        l.backend = makeNoneBackend();
    }
}

void chooseFromEnvironment(Layer& l) {
    const char* port = std::getenv("OMBREL_PORT");
    choose(l, port != nullptr && *port != '\0' ? port : "none");
}

void configureFromEnvironment(Layer& l) {
    chooseFromEnvironment(l);
    const char* tracePath = std::getenv("OMBREL_PORT_TRACE");
    l.traceFile = tracePath != nullptr && *tracePath != '\0' ? openTraceFile(tracePath) : nullptr;
    l.tracing = l.traceFile != nullptr || l.testSink != nullptr;
}

Layer& layer() {
    static Layer* instance = [] {
        // Never destroyed: the trace file is flushed by every routine's return, and a static
        // destructor here could run while another library still drives a port at exit.
        auto* l = new Layer;
        configureFromEnvironment(*l);
        existingLayer = l;
        return l;
    }();
    return *instance;
}

void emit(Layer& l, const TraceEvent& event) {
    if (l.traceFile) l.traceFile->record(event);
    if (l.testSink != nullptr) l.testSink->record(event);
}

void emitPendingWait(Layer& l) {
    if (l.pendingIterations == 0) return;
    TraceEvent wait{TraceEvent::Kind::Wait};
    wait.iterations = l.pendingIterations;
    l.pendingIterations = 0;
    emit(l, wait);
}

void trace(Layer& l, TraceEvent::Kind kind, uint16_t address, uint8_t value) {
    emitPendingWait(l);
    TraceEvent event{kind};
    event.address = address;
    event.value = value;
    emit(l, event);
}

} // namespace

void write(uint16_t address, uint8_t value) {
    Layer& l = layer();
    if (l.tracing) trace(l, TraceEvent::Kind::Write, address, value);
    l.backend->write(address, value);
}

uint8_t read(uint16_t address) {
    Layer& l = layer();
    const uint8_t value = l.backend->read(address);
    if (l.tracing) trace(l, TraceEvent::Kind::Read, address, value);
    return value;
}

void disableInterrupts() {
    Layer& l = layer();
    if (l.tracing) trace(l, TraceEvent::Kind::Interrupts, 0, 0);
    l.interruptsEnabled = false;
    l.backend->setInterruptsEnabled(false);
}

void enableInterrupts() {
    Layer& l = layer();
    if (l.tracing) trace(l, TraceEvent::Kind::Interrupts, 0, 1);
    l.interruptsEnabled = true;
    l.backend->setInterruptsEnabled(true);
}

bool interruptsEnabled() {
    return layer().interruptsEnabled;
}

void busyWait(uint64_t iterations) {
    Layer& l = layer();
    if (l.tracing) l.pendingIterations += iterations;
    l.backend->waited(iterations);
    spinIterations(iterations);
}

void countIterations(uint64_t iterations) {
    Layer& l = layer();
    if (l.tracing) l.pendingIterations += iterations;
    l.backend->waited(iterations);
}

void routineReturned() {
    Layer& l = layer();
    if (!l.tracing) return;
    emitPendingWait(l);
    if (l.traceFile) l.traceFile->flush();
    if (l.testSink != nullptr) l.testSink->flush();
}

int64_t processMilliseconds() {
    Layer& l = layer();
    if (l.clock) return l.clock();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

void setMillisecondClock(std::function<int64_t()> clock) {
    layer().clock = std::move(clock);
}

std::string backendName() {
    return layer().backend->name();
}

void selectBackend(const std::string& name) {
    choose(layer(), name);
}

void useBackend(std::unique_ptr<Backend> backend) {
    Layer& l = layer();
    if (backend) {
        l.backend = std::move(backend);
    } else {
        chooseFromEnvironment(l);
    }
}

void setSimulatorFactory(BackendFactory factory) {
    simulatorFactory() = std::move(factory);
    const char* port = std::getenv("OMBREL_PORT");
    if (existingLayer != nullptr && port != nullptr && std::string(port) == "simulator") {
        choose(*existingLayer, "simulator");
    }
}

void setTraceSink(TraceSink* sink) {
    Layer& l = layer();
    emitPendingWait(l); // what was waited before belongs to the old sinks
    l.testSink = sink;
    l.tracing = l.traceFile != nullptr || l.testSink != nullptr;
}

void resetFromEnvironment() {
    Layer& l = layer();
    routineReturned();
    l.testSink = nullptr;
    l.clock = nullptr;
    l.pendingIterations = 0;
    l.interruptsEnabled = true;
    configureFromEnvironment(l);
    forgetCalibration();
}

} // namespace ombrel::portio
