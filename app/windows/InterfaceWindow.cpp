/*
 * Offers the two window arrangements and two appearance settings. Each check box hands its new
 * value to core.interfaceSetup, and refresh() copies the state back into the boxes. The background
 * setting takes a second step, showBackgroundAsSet(), which works from the stored state and so has
 * to follow the core call.
 */
#include "app/windows/InterfaceWindow.hpp"

#include "app/windows/BackgroundWindow.hpp"
#include "app/windows/InfoWindow.hpp"
#include "app/windows/MainWindow.hpp"
#include "app/windows/Program.hpp"
#include "app/windows/RunWindow.hpp"
#include "app/windows/SetupRunWindow.hpp"
#include "app/windows/WindowArrangement.hpp"

namespace ombrel::app {

InterfaceWindow::InterfaceWindow(Program& program) : Form(program, "Iface", QStringLiteral("Interface Setup")) {
    closesOnEscape = true;
    hideOnClose = true;
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    autoArrangeButton =
        makeButton(this, "AutoArrange", QStringLiteral("Auto Arrangement"), QRect(10, 10, 150, 26));
    defaultArrangeButton = makeButton(this, "DefaultArrange", QStringLiteral("Default Arrangement"),
                                      QRect(10, 42, 150, 26));
    pictureButtonsBox =
        makeCheck(this, "Buttons", QStringLiteral("3D Buttons"), QRect(12, 76, 160, 20));
    backgroundPictureBox = makeCheck(this, "Background", QStringLiteral("Black Out BackGround "),
                                     QRect(12, 98, 170, 20));
    okButton = makeButton(this, "Command1", QStringLiteral("OK"), QRect(100, 126, 80, 26));
    setFixedSize(190, 162);
    fitCaptions();

    onClick(autoArrangeButton, [this] { autoArrange(p); });
    onClick(defaultArrangeButton, [this] { p.core.windowLayout.arrangeAfresh(); });
    onClick(okButton, [this] { hide(); });
    onToggled(pictureButtonsBox, [this](bool on) { p.core.interfaceSetup.setPictureButtons(on); });
    onToggled(backgroundPictureBox, [this](bool on) {
        // The core comes first: showBackgroundAsSet() looks at p.state.iface and not at the value
        // of the box.
        p.core.interfaceSetup.setBackgroundPicture(on);
        showBackgroundAsSet();
    });
    refresh();
}

void InterfaceWindow::refresh() {
    showValue(pictureButtonsBox, p.state.iface.pictureButtons);
    showValue(backgroundPictureBox, p.state.iface.backgroundPicture);
}

void InterfaceWindow::showBackgroundAsSet() {
    // get() creates the background window if it is not loaded, even when it is then just hidden.
    BackgroundWindow& background = p.forms.get<BackgroundWindow>();
    if (p.state.iface.backgroundPicture) {
        // The maximized background would cover the program's windows, so it is shown first and the
        // four working windows are brought over it afterwards.
        background.showMaximized();
        for (QWidget* w :
             std::initializer_list<QWidget*>{&p.forms.get<MainWindow>(), &p.forms.get<RunWindow>(),
                                             &p.forms.get<SetupRunWindow>(), &p.forms.get<InfoWindow>()})
            showOnTop(*w);
    } else {
        background.hide();
    }
    // Last, so that this window ends up above the background and the windows just raised.
    showOnTop(*this);
}

} // namespace ombrel::app
