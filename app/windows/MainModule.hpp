// The start-up sequence: from the program's state to the shown main window.
#pragma once

namespace ombrel::app {

class Program;

// The entry procedure: state, settings, filter transport, bitmap header, calibration, and the
// main window with its load step; it ends by saying which camera is in use.
void Main(Program& p);

} // namespace ombrel::app
