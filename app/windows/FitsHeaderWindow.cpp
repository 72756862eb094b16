#include "app/windows/FitsHeaderWindow.hpp"

namespace ombrel::app {

FitsHeaderWindow::FitsHeaderWindow(Program& program)
    : Form(program, "FITS_Header", QStringLiteral("Fits Header Information")) {
    closesOnEscape = true;
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(360, 240);
}

} // namespace ombrel::app
