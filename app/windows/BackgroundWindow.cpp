#include "app/windows/BackgroundWindow.hpp"

#include <QPalette>

namespace ombrel::app {

BackgroundWindow::BackgroundWindow(Program& program) : Form(program, "BG", QString()) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
    setEnabled(false);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
}

} // namespace ombrel::app
