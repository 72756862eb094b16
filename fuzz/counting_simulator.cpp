#include "fuzz/counting_simulator.hpp"

#include "portio/portio.hpp"
#include "portio/simulator_setup.hpp"
#include "sim/simulator.hpp"

#include <atomic>
#include <cstring>
#include <memory>

namespace ombrel::fuzz {

namespace {

// Written by the port threads (two for a moment when a new device connects beside the kept one);
// the reader synchronises with them through the port threads' queues.
std::atomic<uint64_t> counted{0};

class CountingSimulator final : public portio::Backend {
  public:
    CountingSimulator() : inner_(sim::settingsFromEnvironment(portio::simulatorSetup())) {}
    const char* name() const override { return inner_.name(); }
    void write(uint16_t address, uint8_t value) override {
        count();
        inner_.write(address, value);
    }
    uint8_t read(uint16_t address) override {
        count();
        return inner_.read(address);
    }
    void setInterruptsEnabled(bool enabled) override { inner_.setInterruptsEnabled(enabled); }
    void waited(uint64_t iterations) override { inner_.waited(iterations); }

  private:
    static void count() {
        counted.fetch_add(1, std::memory_order_relaxed);
    }
    sim::Simulator inner_;
};

} // namespace

void countSimulatedPortBytes() {
    portio::setSimulatorFactory([] { return std::make_unique<CountingSimulator>(); });
}

uint64_t portBytes() {
    return counted.load(std::memory_order_relaxed);
}

// The state carries over between calls, so bytes added in pieces hash as if added at once.
void Hash::add(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        h_ = (h_ ^ bytes[i]) * 1099511628211ull;
}

void Hash::add(const char* text) {
    // Counting the NUL keeps "ab", "c" distinct from "a", "bc".
    add(text, std::strlen(text) + 1);
}

} // namespace ombrel::fuzz
