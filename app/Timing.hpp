// The busy-wait calibration through camlib1's Timetest.
#pragma once

namespace ombrel::app {

class Program;

// delayUnit = t measured by Timetest, shortDelay = 2 t, longDelay = 10 t, expScale = 1.
void calibrateDelays(Program& p);

} // namespace ombrel::app
