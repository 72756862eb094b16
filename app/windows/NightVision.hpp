// Night vision: every window of the program black, with red and green, for an eye adapted to
// the dark; and back. Windows created while it is on keep their designed colours.
#pragma once

namespace ombrel::app {

class Program;

void nightVisionOn(Program& program);
void nightVisionOff(Program& program);

} // namespace ombrel::app
