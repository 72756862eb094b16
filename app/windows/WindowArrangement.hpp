// Sizing and placing the four windows (main, Setup Run, Run, Info) for the camera's frame, by
// the arithmetic of core/Arrangement.
#pragma once

namespace ombrel::app {

class Program;

void arrangeWindows(Program& p);
void sizeMainWindow(Program& p);
void placeMainWindow(Program& p);
void placeSetupWindow(Program& p);
void placeRunWindow(Program& p);
void placeInfoWindow(Program& p);
void layoutInfoWindow(Program& p);
void autoArrange(Program& p);
// The windows whose stored top is 0 placed again where the default arrangement puts them.
void placeDefaults(Program& p);

} // namespace ombrel::app
