/*
 * Names the filter the operator must put in by hand and passes the OK press to the filter wheel.
 * The OK handler does not hide the window itself; a refresh does, once the wheel state drops the
 * prompt.
 */
#include "app/windows/ManualWaitWindow.hpp"

#include "app/windows/Program.hpp"

namespace ombrel::app {

ManualWaitWindow::ManualWaitWindow(Program& program)
    : Form(program, "manualWait", QStringLiteral("Waiting For Manual Filter Change")) {
    closesOnEscape = true;
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    promptBox = makeText(this, "Text1", QStringLiteral("Filter to put in"), QString(),
                         QRect(10, 10, 320, 22));
    promptBox->setReadOnly(true);
    OKButton = makeButton(this, "OKButton", QStringLiteral("OK"), QRect(250, 40, 80, 26));
    onClick(OKButton, [this] { p.core.filterWheel.manualChangeDone(); });
    setFixedSize(340, 76);
    fitCaptions();
}

void ManualWaitWindow::refresh() {
    const core::WheelState& wheel = p.state.wheel;
    showValue(promptBox, wheel.manualPrompt);
    // This only hides; a prompt newly wanted is not opened here.
    if (!wheel.manualPromptShown && isVisible()) hide();
}

} // namespace ombrel::app
