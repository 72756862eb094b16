/*
 * Builds a disabled, frameless window that stays below the others and fills itself with black
 * through its palette.
 */
#include "app/BG.hpp"

#include <QPalette>

namespace ombrel::app {

BG::BG(Program& program) : Form(program, "BG", QString()) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
    setEnabled(false);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
}

} // namespace ombrel::app
