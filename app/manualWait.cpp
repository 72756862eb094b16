/*
 * Builds the manual filter prompt: a read-only line, empty at first, and an OK button that hides
 * it.
 */
#include "app/manualWait.hpp"

namespace ombrel::app {

manualWait::manualWait(Program& program)
    : Form(program, "manualWait", QStringLiteral("Waiting For Manual Filter Change")) {
    // CustomizeWindowHint drops the default title-bar buttons.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Text1 = makeText(this, "Text1", QString(), QRect(10, 10, 320, 22));
    Text1->setReadOnly(true);
    OKButton = makeButton(this, "OKButton", QStringLiteral("OK"), QRect(250, 40, 80, 26));
    onClick(OKButton, [this] { hide(); });
    setFixedSize(340, 76);
}

} // namespace ombrel::app
