/*
 * Sets up a fixed 360 by 240 pixel tool window titled Image Histogram.
 */
#include "app/Histogram.hpp"

namespace ombrel::app {

Histogram::Histogram(Program& program)
    : Form(program, "Histogram", QStringLiteral("Image Histogram")) {
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(360, 240);
}

} // namespace ombrel::app
