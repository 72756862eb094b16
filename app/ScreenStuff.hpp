// Sizing and placing the four windows (main, Setup Run, Run, Info) for the camera's frame.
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

// Frame size of a camera type: columns, rows (halved when binned); false for another type.
bool frameSize(int cameraType, bool binned, int& columns, int& rows);

} // namespace ombrel::app
