// The port layer's simulator, counting the bytes written to and read from its ports. Built
// without the sanitizers and the fuzzer's instrumentation (fuzz/CMakeLists.txt): it sits on every
// port access of a readout, and the simulator it wraps is not the code under test.
#pragma once

#include <cstdint>

namespace ombrel::fuzz {

// From now on the simulator backend counts; every connection makes a new one, the count goes on.
void countSimulatedPortBytes();
// Bytes so far. Counted on the port thread: read it once the port thread has been waited for.
uint64_t portBytes();

} // namespace ombrel::fuzz
