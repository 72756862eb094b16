/*
 * Gives the Directory Setup window its title and a fixed size, with no controls.
 */
#include "app/dirSetup.hpp"

namespace ombrel::app {

dirSetup::dirSetup(Program& program)
    : Form(program, "dirSetup", QStringLiteral("Directory Setup")) {
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(360, 240);
}

} // namespace ombrel::app
