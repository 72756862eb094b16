/*
 * Builds a fixed-size dialog of camera settings whose controls keep no truth of their own. A click
 * goes through a small handler straight to the core's camera object, without waiting for OK, and
 * refresh() copies the program state back into the controls. The constructor creates the widgets
 * first, then connects them, then calls refresh() for the first display. OK adds only the saving;
 * nothing here undoes a choice when the window is closed another way.
 */
#include "app/windows/CameraSetupWindow.hpp"

#include "app/windows/Program.hpp"

namespace ombrel::app {

CameraSetupWindow::CameraSetupWindow(Program& program)
    : Form(program, "Defaults", QStringLiteral("Camera Setup")) {
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Its boxes hold settings for the whole run: closing it only hides it.
    hideOnClose = true;
    closesOnEscape = true;

    cameraFrame = makeFrame(this, "Frame1", QStringLiteral("Camera"), QRect(8, 6, 112, 94), true);
    sxl8Option = makeOption(cameraFrame, "SXL8", QStringLiteral("SXL-8"), QRect(10, 22, 96, 20));
    mx516Option = makeOption(cameraFrame, "MX516", QStringLiteral("MX516"), QRect(10, 44, 96, 20));
    hx516Option = makeOption(cameraFrame, "HX516", QStringLiteral("HX516"), QRect(10, 66, 96, 20));
    portFrame =
        makeFrame(this, "Frame2", QStringLiteral("Set Port Address"), QRect(128, 6, 124, 94), true);
    port378Option = makeOption(portFrame, "Option1", QStringLiteral("378"), QRect(10, 22, 96, 20));
    port278Option = makeOption(portFrame, "Option2", QStringLiteral("278"), QRect(10, 44, 96, 20));
    port3bcOption = makeOption(portFrame, "Option3", QStringLiteral("3BC"), QRect(10, 66, 96, 20));
    // The six options get a copy of their own font with bold switched off, which leaves family and
    // size as they were; font() returns a const reference, so it can't be edited in place.
    for (QWidget* w : std::initializer_list<QWidget*>{
             sxl8Option, mx516Option, hx516Option, port378Option, port278Option, port3bcOption}) {
        QFont plain = w->font();
        plain.setBold(false);
        w->setFont(plain);
    }
    // The captions are bare hexadecimal digits, so each option also gets a fuller wording that
    // says it is a port.
    speakAs(port378Option, QStringLiteral("Port 378"));
    speakAs(port278Option, QStringLiteral("Port 278"));
    speakAs(port3bcOption, QStringLiteral("Port 3BC"));

    interfaceFrame = makeFrame(this, "FPPI", QStringLiteral("Fast Parallel Port Interface"),
                               QRect(8, 104, 244, 48));
    fastInterfaceBox =
        makeCheck(interfaceFrame, "HXFast", QStringLiteral("Fast PPI"), QRect(10, 22, 100, 20),
                  QStringLiteral("Check if you are using the Fast Parallel Port Interface. "
                                 "(HX only)"));
    focusDelayBox = makeCheck(interfaceFrame, "focdelay", QStringLiteral("Focus Delay"),
                              QRect(118, 22, 118, 20),
                              QStringLiteral("Add a delay when focussing with fast machines"));
    simulatorBox =
        makeCheck(this, "Simulator", QStringLiteral("Simulated camera"), QRect(14, 160, 150, 20),
                  QStringLiteral("Use the built-in simulated camera and filter wheel "
                                 "instead of the parallel port"));
    okButton = makeButton(this, "Command1", QStringLiteral("OK"), QRect(172, 158, 80, 26));
    setFixedSize(260, 192);
    fitCaptions();

    // The handlers outlive the constructor. Capturing the local reference core by reference binds
    // them to the Core object itself, not to the local name, so they stay valid as long as that
    // object does.
    core::Core& core = p.core;
    onChosen(sxl8Option, [&core] { core.camera.selectModel(core::CameraModel::Sxl8); });
    onChosen(hx516Option, [&core] { core.camera.selectModel(core::CameraModel::Hx516); });
    onChosen(mx516Option, [&core] { core.camera.selectModel(core::CameraModel::Mx516); });
    onChosen(port378Option, [&core] { core.camera.setPort(core::CameraPort::Lpt378); });
    onChosen(port278Option, [&core] { core.camera.setPort(core::CameraPort::Lpt278); });
    onChosen(port3bcOption, [&core] { core.camera.setPort(core::CameraPort::Lpt3BC); });
    onToggled(fastInterfaceBox, [this](bool on) { p.core.camera.setFastInterface(on); });
    onToggled(focusDelayBox, [this](bool on) { p.core.camera.setFocusDelay(on); });
    onToggled(simulatorBox, [&core](bool on) { core.camera.setSimulated(on); });
    onClick(okButton, [this] { okPressed(); });
    refresh();
}

void CameraSetupWindow::refresh() {
    const core::ProgramState& s = p.state;
    showValue(sxl8Option, s.camera.model == core::CameraModel::Sxl8);
    showValue(hx516Option, s.camera.model == core::CameraModel::Hx516);
    showValue(mx516Option, s.camera.model == core::CameraModel::Mx516);
    // The state keeps the port as a plain number while the captions are hexadecimal: 0x378 is
    // 3*256 + 7*16 + 8 = 888, 0x278 is 632 and 0x3BC is 956. With another number none of the three
    // comparisons holds.
    showValue(port378Option, s.camera.port == 888);
    showValue(port278Option, s.camera.port == 632);
    showValue(port3bcOption, s.camera.port == 956);
    showValue(fastInterfaceBox, s.camera.fastInterface);
    showValue(focusDelayBox, s.camera.focusDelay);
    showValue(simulatorBox, s.camera.simulated);
}

// Saves first, then hides. The window object stays, with its widgets and connections, for the next
// opening.
void CameraSetupWindow::okPressed() {
    p.core.saveSettings();
    hide();
}

} // namespace ombrel::app
