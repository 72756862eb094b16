// The words the windows show for the state: each is computed from the state by one function
// here, never kept beside it.
#pragma once

#include "app/core/ProgramState.hpp"

#include <QString>

namespace ombrel::core {

// The start button's caption.
QString startStopCaption(StartStopLabel label);
// The focus-display button's caption.
QString focusDisplayCaption(FocusDisplayLabel label);
// The heartbeat box's text: "/" and "\\" in turn, one per frame read.
QString heartbeatText(bool beat);
// The words a box of the Info window shows for the figures.
QString infoText(const InfoValues& info, InfoField field);

} // namespace ombrel::core
