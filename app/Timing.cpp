#include "app/Timing.hpp"

#include "app/Program.hpp"

#include <algorithm>

namespace ombrel::app {

void calibrateDelays(Program& p) {
    ProgramState& s = p.state;
    int16_t t = 0; // stays 0 when camlib1 cannot be had (the call reports why)
    p.libraries.call<void(int16_t*)>(kCamlib1, "Timetest", &t);
    s.delayUnit = t;
    // Timetest reports at most 3276, so ten times it still fits; anything larger is cut to
    // what fits rather than wrapping round to a negative count.
    s.shortDelay = static_cast<int16_t>(std::min(2 * static_cast<int>(t), 32767));
    s.longDelay = static_cast<int16_t>(std::min(10 * static_cast<int>(t), 32767));
    s.expScale = 1;
}

} // namespace ombrel::app
