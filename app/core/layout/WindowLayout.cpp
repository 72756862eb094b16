/*
 * Arranges the windows through the outlet and remembers in arrangedFrame which frame size that was
 * done for. followFrame() compares a new size with it and at most clears the stored tops; the
 * windows move only when arrange() runs next.
 */
#include "app/core/layout/WindowLayout.hpp"

namespace ombrel::core {

void WindowLayout::arrange() {
    // With no camera model known, arrangedFrame keeps its earlier value, yet the windows are still
    // arranged.
    if (const auto model = state_.camera.model)
        arrangedFrame = frameSize(*model, state_.camera.bin2x2);
    outlet_.arrangeWindows();
}

void WindowLayout::arrangeAfresh() {
    forgetTops();
    arrange();
}

void WindowLayout::followFrame(FrameSize frame) {
    // Before a first arrangement there is nothing to compare with, so tops that came from the
    // settings survive.
    if (arrangedFrame && *arrangedFrame != frame) forgetTops();
}

void WindowLayout::forgetTops() {
    WindowLayoutState& layout = layout_;
    // Only the tops return to 0; the lefts keep their values.
    layout.mainTop = layout.setupRunTop = layout.runWindowTop = layout.infoTop =
        QStringLiteral("0");
}

std::vector<SettingKey> WindowLayout::settingKeys() {
    using S = ProgramState;
    using K = SettingKind;
#define OMBREL_POSITION(key, member)                                                               \
    {                                                                                              \
        "InterfaceSettings", key, K::Position, 0, 0, "0", nullptr,                                 \
            [](const S& s) { return s.layout.member.text(); },                                     \
            [](S& s, const QString& v) { s.layout.member = v; }                                    \
    }
    return {
        OMBREL_POSITION("statTop", infoTop),     OMBREL_POSITION("statLeft", infoLeft),
        OMBREL_POSITION("mainTop", mainTop),     OMBREL_POSITION("mainLeft", mainLeft),
        OMBREL_POSITION("focTop", setupRunTop),  OMBREL_POSITION("focLeft", setupRunLeft),
        OMBREL_POSITION("intTop", runWindowTop), OMBREL_POSITION("intLeft", runWindowLeft),
    };
#undef OMBREL_POSITION
}

} // namespace ombrel::core
