/*
 * Lays out the About window at fixed places: the program's name, its version, a short description
 * and an OK button that hides the window.
 */
#include "app/windows/AboutWindow.hpp"

#include "app/windows/Program.hpp"

namespace ombrel::app {

AboutWindow::AboutWindow(Program& program) : Form(program, "frmAbout", QStringLiteral("About Ombrel")) {
    closesOnEscape = true;
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    QLabel* title = makeLabel(this, "lblTitle", QStringLiteral("Ombrel"), QRect(16, 12, 300, 28));
    // A copy of the label's font, so the changes show only once setFont hands it back. A 10 point
    // font becomes 16 point.
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);
    // The two literals are joined when compiled, so OMBREL_VERSION must itself be a string
    // literal.
    makeLabel(this, "lblVersion", QStringLiteral("Version " OMBREL_VERSION),
              QRect(16, 44, 300, 20));
    QLabel* description = makeLabel(
        this, "lblDescription",
        QStringLiteral("Focus, expose and save images with SXL8, HX516 and MX516 parallel-port "
                       "CCD cameras and a filter wheel."),
        QRect(16, 68, 300, 40));
    description->setWordWrap(true);
    cmdOK = makeButton(this, "cmdOK", QStringLiteral("OK"), QRect(236, 116, 80, 26));
    onClick(cmdOK, [this] { hide(); });
    setFixedSize(332, 154);
}

} // namespace ombrel::app
