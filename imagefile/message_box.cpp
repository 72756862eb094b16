#include "imagefile/message_box.hpp"

#include <cstdio>

namespace ombrel::imagefile {

namespace {

void writeToStderr(void*, const char* title, const char* body) {
    if (body != nullptr && *body != '\0') {
        std::fprintf(stderr, "%s %s\n", title, body);
    } else {
        std::fprintf(stderr, "%s\n", title);
    }
}

// Set and used from the GUI thread only, like every routine of the library.
OmbrelMessageBoxHook currentHook = writeToStderr;
void* currentContext = nullptr;

} // namespace

void setMessageBoxHook(OmbrelMessageBoxHook hook, void* context) {
    currentHook = hook != nullptr ? hook : writeToStderr;
    currentContext = hook != nullptr ? context : nullptr;
}

void showMessageBox(const std::string& title, const std::string& body) {
    currentHook(currentContext, title.c_str(), body.c_str());
}

} // namespace ombrel::imagefile
