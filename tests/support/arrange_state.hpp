// Tests and benchmarks arrange the state a case starts from directly, as no operator could: a
// frame in a buffer, a count part-way through a run, a stored position. The program itself
// only reads the core's state (Core::state) and changes it through the components.
#pragma once

#include "app/core/Core.hpp"

namespace ombrel::core::test {

struct Arrange {
    static ProgramState& state(Core& core) { return core.state_; }
};

inline ProgramState& arrange(Core& core) {
    return Arrange::state(core);
}

} // namespace ombrel::core::test
