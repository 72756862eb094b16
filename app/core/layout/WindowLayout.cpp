#include "app/core/layout/WindowLayout.hpp"

namespace ombrel::core {

void WindowLayout::arrange() {
    if (const auto model = state_.camera.model)
        arrangedFrame = frameSize(*model, state_.setupRun.bin2x2);
    outlet_.arrangeWindows();
}

void WindowLayout::arrangeAfresh() {
    forgetTops();
    arrange();
}

void WindowLayout::followFrame(FrameSize frame) {
    if (arrangedFrame && *arrangedFrame != frame) forgetTops();
}

void WindowLayout::forgetTops() {
    WindowLayoutState& layout = state_.layout;
    layout.mainTop = layout.setupRunTop = layout.runWindowTop = layout.infoTop =
        QStringLiteral("0");
}

} // namespace ombrel::core
