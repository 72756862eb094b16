// The four windows' places: the ones the settings store, and the frame the windows were last
// arranged for (the arithmetic is in Arrangement.hpp; the windows place themselves by it).
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/ProgramState.hpp"
#include "app/core/settings/SettingsTable.hpp"

#include <optional>

namespace ombrel::core {

class WindowLayout {
  public:
    // The Settings store keys of this component's part of the state.
    static std::vector<SettingKey> settingKeys();

    WindowLayout(ProgramState& state, ComponentOutlet& outlet)
        : state_(state), layout_(state.layout), outlet_(outlet) {}

    // The frame the windows were last arranged for.
    std::optional<FrameSize> arrangedFrame;
    // Size and place the four windows for the current frame (stored tops of 0 choose the
    // default places).
    void arrange();
    // Forget the four stored tops and arrange the windows again.
    void arrangeAfresh();
    // A frame of another size than the one the windows were arranged for forgets the stored
    // tops, so that the windows are placed around the new frame instead of where they stood
    // around the old one.
    void followFrame(FrameSize frame);

  private:
    void forgetTops();

    const ProgramState& state_;
    WindowLayoutState& layout_;
    ComponentOutlet& outlet_;
};

} // namespace ombrel::core
