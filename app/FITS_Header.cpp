/*
 * Sets up a titled tool window with a fixed size of 360 by 240.
 */
#include "app/FITS_Header.hpp"

namespace ombrel::app {

FITS_Header::FITS_Header(Program& program)
    : Form(program, "FITS_Header", QStringLiteral("Fits Header Information")) {
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(360, 240);
}

} // namespace ombrel::app
