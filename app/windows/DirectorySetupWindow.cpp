#include "app/windows/DirectorySetupWindow.hpp"

namespace ombrel::app {

DirectorySetupWindow::DirectorySetupWindow(Program& program)
    : Form(program, "dirSetup", QStringLiteral("Directory Setup")) {
    closesOnEscape = true;
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(360, 240);
}

} // namespace ombrel::app
