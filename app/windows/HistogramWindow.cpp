#include "app/windows/HistogramWindow.hpp"

namespace ombrel::app {

HistogramWindow::HistogramWindow(Program& program)
    : Form(program, "Histogram", QStringLiteral("Image Histogram")) {
    closesOnEscape = true;
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(360, 240);
}

} // namespace ombrel::app
