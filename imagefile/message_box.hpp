// The message boxes of the bitmap writer. The library has no windows of its own: the program
// installs a hook that shows a real message box; until then messages go to stderr.
#pragma once

#include "ombrel/imagefile.h"

#include <string>

namespace ombrel::imagefile {

void setMessageBoxHook(OmbrelMessageBoxHook hook, void* context);

// Shows a message box with the title and body through the installed hook.
void showMessageBox(const std::string& title, const std::string& body = std::string());

} // namespace ombrel::imagefile
