/*
 * Lets the operator choose the filter wheel's port and type, and shows the names of the filters.
 * The controls pass each choice to the core's filter transport object, and refresh() copies the
 * wheel's state back, including which wiring tips apply. The window does not close itself on OK:
 * okPressed() tells the core, and a refresh() that finds the wheel's open flag off unloads it.
 * queryUnload() is the other way out and has the core drop the choices.
 */
#include "app/windows/FilterTransportWindow.hpp"

#include "app/windows/Program.hpp"

namespace ombrel::app {

namespace {

const QString kSerialTip = QStringLiteral(
    "Serial Port requires two wires. On a 9-pin plug, pin 4 is active and pin 5 is Earth. On a "
    "25-pin plug, Pin 20 is active and Pin 7 is Earth");
const QString kHomeyerParallelTip = QStringLiteral(
    "Parallel Port requires two wires. On the 25-pin plug, Pin 2 is active and Pin 25 is Earth");
const QString kCfw8SerialTip =
    QStringLiteral("CFW-8 requires 12 volts via the interface and cannot be used with the serial "
                   "port");
const QString kCfw8ParallelTip = QStringLiteral(
    "Parallel Port requires two wires. On the 25-pin plug, Pin 2 is active and Pin 25 is Earth. "
    "Power must also be connected to the CFW-8");

} // namespace

FilterTransportWindow::FilterTransportWindow(Program& program)
    : Form(program, "FilterTransport", QStringLiteral("Filter Transport Setup")) {
    closesOnEscape = true;
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    QGroupBox* port =
        makeFrame(this, "Frame1", QStringLiteral("Filter Wheel Port"), QRect(8, 6, 364, 66));
    static const char* const comNames[4] = {"Cport1", "CPort2", "CPort3", "CPort4"};
    for (int k = 0; k < 4; ++k)
        serialPortOptions[k] = makeOption(
            port, comNames[k], QStringLiteral("Com %1").arg(k + 1), QRect(10 + k * 66, 20, 64, 20),
            k == 0   ? QStringLiteral("Filter wheel connected to Com 1")
            : k == 1 ? QStringLiteral("Filter Wheel connected to Com 2")
                     : QStringLiteral("Filter wheel connected to Com %1").arg(k + 1));
    static const char* const lptNames[3] = {"lport1", "lport2", "lport3"};
    for (int k = 0; k < 3; ++k)
        parallelPortOptions[k] = makeOption(
            port, lptNames[k], QStringLiteral("Lpt %1").arg(k + 1), QRect(10 + k * 66, 42, 64, 20),
            QStringLiteral("Filter wheel connected to Lpt %1").arg(k + 1));
    // These two buttons get no click handler here; what they offer is the wiring advice in their
    // tool tips, which refresh() swaps according to cfw8Tips.
    serialWiringButton =
        makeButton(port, "Command2", QStringLiteral("C"), QRect(290, 20, 28, 20), kSerialTip);
    parallelWiringButton = makeButton(port, "Command3", QStringLiteral("P"), QRect(290, 42, 28, 20),
                                      kHomeyerParallelTip);

    QGroupBox* selection = makeFrame(this, "Frame2", QStringLiteral("Filter Transport Selection"),
                                     QRect(8, 76, 364, 46));
    // Four separate check boxes, not radio buttons: nothing here makes them exclude each other.
    // Each reports its on or off to the core, and the display follows the four flags in the state.
    homeyerBox =
        makeCheck(selection, "userotor", QStringLiteral("Homeyer Rotor"), QRect(10, 20, 110, 20),
                  QStringLiteral("Use the Homeyer Motorised Filter Wheel"));
    cfw8Box = makeCheck(selection, "usecfw8", QStringLiteral("CFW-8"), QRect(124, 20, 70, 20),
                        QStringLiteral("Use the SBIG CFW-8"));
    manualBox = makeCheck(selection, "usemanual", QStringLiteral("Manual"), QRect(198, 20, 76, 20),
                          QStringLiteral("Manual will prompt you for each filter change."));
    noWheelBox = makeCheck(selection, "usenone", QStringLiteral("None"), QRect(278, 20, 70, 20),
                           QStringLiteral("No Prompts for filter changes. Values only enterable in "
                                          "the 1st filter position."));

    QGroupBox* names = makeFrame(this, "Frame3", QStringLiteral("Motorised Filter Wheel setup"),
                                 QRect(8, 126, 364, 86));
    makeLabel(names, "Label1", QStringLiteral("Position"), QRect(8, 18, 52, 16));
    static const char* const columns[6] = {"1st ", "2nd Pos", "3rd", "4th", "5th", "6th"};
    // Label1 is the heading of the row, so the column headings run from Label2 to Label7, which
    // leaves Label8 and Label9 for the two rows below.
    for (int i = 0; i < 6; ++i)
        makeLabel(names, QStringLiteral("Label%1").arg(i + 2).toLatin1().constData(),
                  QString::fromLatin1(columns[i]), QRect(60 + i * 50, 18, 48, 16));
    makeLabel(names, "Label8", QStringLiteral("Rotor"), QRect(8, 38, 52, 16));
    makeLabel(names, "Label9", QStringLiteral("CFW-8"), QRect(8, 60, 52, 16));
    // The 12 names lie in one list, six to a row, Rotor first and CFW-8 second. Index 8 gives row
    // 1 and column 2, so its box is filter1_8 at x = 160, y = 58, with the wording Filter name 9.
    for (int i = 0; i < 12; ++i) {
        const int row = i / 6, column = i % 6;
        filterNameBoxes[static_cast<size_t>(i)] =
            makeText(names, QStringLiteral("filter1_%1").arg(i).toLatin1().constData(),
                     QStringLiteral("Filter name %1").arg(i + 1),
                     p.state.wheel.filterNames[static_cast<size_t>(i)],
                     QRect(60 + column * 50, 36 + row * 22, 48, 20));
        // The names are only for reading here. They are copied from the state once, at
        // construction, and refresh() does not update them.
        filterNameBoxes[static_cast<size_t>(i)]->setEnabled(false);
    }

    okButton = makeButton(this, "Command1", QStringLiteral("Ok"), QRect(292, 218, 80, 26));

    speakAs(serialWiringButton, QStringLiteral("Serial port wiring"));
    speakAs(parallelWiringButton, QStringLiteral("Parallel port wiring"));
    setFixedSize(380, 252);
    fitCaptions();

    // In the handlers below k is captured by value, because the loop variable is gone when they
    // run, while core refers to the Program's own object and so outlasts the constructor. Ports
    // count from 1, so k = 0 sends 1.
    core::Core& core = p.core;
    for (int k = 0; k < 4; ++k)
        onChosen(serialPortOptions[static_cast<size_t>(k)],
                 [&core, k] { core.filterTransport.setWheelPortCom(k + 1); });
    for (int k = 0; k < 3; ++k)
        onChosen(parallelPortOptions[static_cast<size_t>(k)],
                 [&core, k] { core.filterTransport.setWheelPortLpt(k + 1); });
    onToggled(homeyerBox, [&core](bool on) { core.filterTransport.setUseHomeyer(on); });
    onToggled(cfw8Box, [&core](bool on) { core.filterTransport.setUseCfw8(on); });
    onToggled(manualBox, [&core](bool on) { core.filterTransport.setUseManual(on); });
    onToggled(noWheelBox, [&core](bool on) { core.filterTransport.setUseNone(on); });
    onClick(okButton, [this] { okPressed(); });
    refresh();
}

// A port number of 0 matches no option, since k + 1 starts at 1. The last step can unload this
// very window, so nothing that uses its members should be added after it. Its three tests ask
// whether the wheel's open flag is off, whether this is the window the form list holds, and
// whether an unload is already running, which stops refresh() from starting a second one.
void FilterTransportWindow::refresh() {
    const core::ProgramState& s = p.state;
    for (size_t k = 0; k < 4; ++k)
        showValue(serialPortOptions[k], s.wheel.portCom == static_cast<int>(k + 1));
    for (size_t k = 0; k < 3; ++k)
        showValue(parallelPortOptions[k], s.wheel.portLpt == static_cast<int>(k + 1));
    showValue(homeyerBox, s.wheel.useHomeyer);
    showValue(cfw8Box, s.wheel.useCfw8);
    showValue(manualBox, s.wheel.useManual);
    showValue(noWheelBox, s.wheel.useNone);
    serialWiringButton->setToolTip(s.wheel.cfw8Tips ? kCfw8SerialTip : kSerialTip);
    parallelWiringButton->setToolTip(s.wheel.cfw8Tips ? kCfw8ParallelTip : kHomeyerParallelTip);
    // OK (or the start-up) closed the window's business: it goes.
    if (!s.wheel.open && p.forms.loaded<FilterTransportWindow>() == this &&
        !p.forms.isUnloading(*this))
        p.forms.unload(*this);
}

void FilterTransportWindow::load() {
    p.core.filterTransport.load();
}

void FilterTransportWindow::okPressed() {
    p.core.filterTransportOk();
}

// There is no case that answers false, so nothing here objects to the closing, and the operator is
// not asked about choices that will be lost.
bool FilterTransportWindow::queryUnload() {
    // Closed without OK: what the boxes said is forgotten, wheelType stands.
    p.core.filterTransport.closeWithoutOk();
    return true;
}

} // namespace ombrel::app
