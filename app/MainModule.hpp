// The start-up sequence and the load of the Settings store.
#pragma once

#include <QString>

namespace ombrel::app {

class Program;
struct ProgramState;

// The entry procedure: state, settings, filter transport, bitmap header, calibration, and the
// main window with its load step.
void Main(Program& p);

// First run (no marker in the store): writes the first-run values. Otherwise reads the whole
// store into the state and the controls.
void loadSettings(Program& p);

// The 1078-byte header of the display bitmaps, in entries 1..1078.
void buildBmpHeaderTemplate(ProgramState& s);

// 1 when the monotonic clock resolves a microsecond or better: the machine has the
// high-resolution timers a motorised wheel needs.
int16_t detectHiResTimers();

} // namespace ombrel::app
