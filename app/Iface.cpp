/*
 * Builds the small window for choosing how the program looks and connects its controls to their
 * steps. The arrangement buttons hand over to autoArrange and to the main window's Panic_Click,
 * while the two check boxes act on the other windows through the form registry.
 */
#include "app/Iface.hpp"

#include "app/BG.hpp"
#include "app/FilterTransport.hpp"
#include "app/FocusMode.hpp"
#include "app/FullFrame.hpp"
#include "app/MainMenu.hpp"
#include "app/Program.hpp"
#include "app/ScreenStuff.hpp"
#include "app/Stats.hpp"

namespace ombrel::app {

Iface::Iface(Program& program) : Form(program, "Iface", QStringLiteral("Interface Setup")) {
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    AutoArrange =
        makeButton(this, "AutoArrange", QStringLiteral("Auto Arrangement"), QRect(10, 10, 150, 26));
    DefaultArrange = makeButton(this, "DefaultArrange", QStringLiteral("Default Arrangement"),
                                QRect(10, 42, 150, 26));
    Buttons = makeCheck(this, "Buttons", QStringLiteral("3D Buttons"), QRect(12, 76, 160, 20));
    Background = makeCheck(this, "Background", QStringLiteral("Black Out BackGround "),
                           QRect(12, 98, 170, 20));
    Command1 = makeButton(this, "Command1", QStringLiteral("OK"), QRect(100, 126, 80, 26));
    setFixedSize(190, 162);

    onClick(AutoArrange, [this] { autoArrange(p); });
    onClick(DefaultArrange, [this] { p.forms.get<MainMenu>().Panic_Click(0); });
    // Hiding keeps the window and its check boxes alive; MainMenu::saveRegistery reads Buttons
    // from here.
    onClick(Command1, [this] { hide(); });
    onClick(Buttons, [this] { Buttons_Click(); });
    onClick(Background, [this] { Background_Click(); });
}

// Every window that owns picture buttons dresses them again.
void Iface::Buttons_Click() {
    p.forms.get<FocusMode>().load();
    p.forms.get<FullFrame>().load();
    p.forms.get<FilterTransport>().load();
}

void Iface::Background_Click() {
    BG& background = p.forms.get<BG>();
    if (Background->isChecked()) {
        background.showMaximized();
        // The maximised background would cover the working windows, so each is shown and raised
        // after it, including one that was hidden. Stats comes last and ends up above the other
        // three.
        for (QWidget* w :
             std::initializer_list<QWidget*>{&p.forms.get<MainMenu>(), &p.forms.get<FullFrame>(),
                                             &p.forms.get<FocusMode>(), &p.forms.get<Stats>()}) {
            w->show();
            w->raise();
        }
    } else {
        background.hide();
    }
    // This window goes to the front last, so the check box stays within reach.
    show();
    raise();
}

} // namespace ombrel::app
