/*
 * Makes a disabled, frameless black window that asks to stay below the others, and filters the
 * requests to show it.
 */
#include "app/windows/BackgroundWindow.hpp"

#include <QGuiApplication>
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

void BackgroundWindow::setVisible(bool visible) {
    // The prefix also matches names such as "wayland-egl". Requests to hide still go through.
    if (visible && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
    Form::setVisible(visible);
}

} // namespace ombrel::app
