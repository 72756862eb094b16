// What the fuzz target does many times per input and is not the code under test, built without
// the sanitizers and the fuzzer's instrumentation (fuzz/CMakeLists.txt): the port layer's
// simulator, counting the bytes written to and read from its ports (it sits on every port access
// of a readout), and a hash of what the target compares between inputs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ombrel::fuzz {

// From now on the simulator backend counts; every connection makes a new one, the count goes on.
void countSimulatedPortBytes();
// Bytes so far. Counted on the port thread: read it once the port thread has been waited for.
uint64_t portBytes();

// FNV-1a, 64 bits.
class Hash {
  public:
    void add(const void* data, size_t size);
    void add(const char* text); // with its end
    uint64_t value() const { return h_; }

  private:
    uint64_t h_ = 14695981039346656037ull;
};

} // namespace ombrel::fuzz
