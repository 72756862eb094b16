// A port backend for tests: status reads come from a script of bytes (then a default), writes
// are kept in order.
#pragma once

#include "portio/portio.hpp"

#include <cstdint>
#include <deque>
#include <vector>

namespace ombrel::testing {

class ScriptedBackend final : public portio::Backend {
  public:
    struct Write {
        uint16_t address;
        uint8_t value;
        bool operator==(const Write&) const = default;
    };

    const char* name() const override { return "scripted"; }
    void write(uint16_t address, uint8_t value) override { writes.push_back({address, value}); }
    uint8_t read(uint16_t) override {
        if (script.empty()) return fallback;
        const uint8_t value = script.front();
        script.pop_front();
        return value;
    }
    void setInterruptsEnabled(bool enabled) override { interruptChanges.push_back(enabled); }

    std::deque<uint8_t> script;
    uint8_t fallback = 0x00;
    std::vector<Write> writes;
    std::vector<bool> interruptChanges;
};

} // namespace ombrel::testing
