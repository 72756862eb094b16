/*
 * Builds the Camera Setup window and turns each choice in it into program state. A port option
 * writes CameraPort, and a model option runs selectModel, which sets CameraType, resizes the image
 * arrays and rearranges the windows; both end in applyCameraPort, which passes the result to the
 * port layer. load goes the other way, from state to options, and since changing an option runs
 * its click step, loading can trigger the same work. The window is hidden rather than unloaded,
 * because the port code reads its Simulator box later.
 */
#include "app/Defaults.hpp"

#include "app/CameraPort.hpp"
#include "app/FocusMode.hpp"
#include "app/MainMenu.hpp"
#include "app/Program.hpp"
#include "app/ScreenStuff.hpp"

#include "portio/simulator_setup.hpp"

#include <QCloseEvent>
#include <QSignalBlocker>

namespace ombrel::app {

Defaults::Defaults(Program& program) : Form(program, "Defaults", QStringLiteral("Camera Setup")) {
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    cameraFrame = makeFrame(this, "Frame1", QStringLiteral("Camera"), QRect(8, 6, 112, 94), true);
    SXL8 = makeOption(cameraFrame, "SXL8", QStringLiteral("SXL-8"), QRect(10, 22, 96, 20));
    MX516 = makeOption(cameraFrame, "MX516", QStringLiteral("MX516"), QRect(10, 44, 96, 20));
    HX516 = makeOption(cameraFrame, "HX516", QStringLiteral("HX516"), QRect(10, 66, 96, 20));
    // The port options get their own frame as parent: Qt makes radio buttons with one parent
    // exclusive, so a port choice does not clear the model choice.
    portFrame =
        makeFrame(this, "Frame2", QStringLiteral("Set Port Address"), QRect(128, 6, 124, 94), true);
    Option1 = makeOption(portFrame, "Option1", QStringLiteral("378"), QRect(10, 22, 96, 20));
    Option2 = makeOption(portFrame, "Option2", QStringLiteral("278"), QRect(10, 44, 96, 20));
    Option3 = makeOption(portFrame, "Option3", QStringLiteral("3BC"), QRect(10, 66, 96, 20));
    // Set before onClick is wired below, so this default does not write 888 over the CameraPort in
    // the state.
    Option1->setChecked(true);

    FPPI = makeFrame(this, "FPPI", QStringLiteral("Fast Parallel Port Interface"),
                     QRect(8, 104, 244, 48));
    HXFast = makeCheck(FPPI, "HXFast", QStringLiteral("Fast PPI"), QRect(10, 22, 100, 20),
                       QStringLiteral("Check if you are using the Fast Parallel Port Interface. "
                                      "(HX only)"));
    focdelay = makeCheck(FPPI, "focdelay", QStringLiteral("Focus Delay"), QRect(118, 22, 118, 20),
                         QStringLiteral("Add a delay when focussing with fast machines"));
    Simulator =
        makeCheck(this, "Simulator", QStringLiteral("Simulated camera"), QRect(14, 160, 150, 20),
                  QStringLiteral("Use the built-in simulated camera and filter wheel "
                                 "instead of the parallel port"));
    Command1 = makeButton(this, "Command1", QStringLiteral("OK"), QRect(172, 158, 80, 26));
    setFixedSize(260, 192);

    onClick(SXL8, [this] { SXL8_Click(); });
    onClick(HX516, [this] { HX516_Click(); });
    onClick(MX516, [this] { MX516_Click(); });
    onClick(Option1, [this] {
        p.state.CameraPort = 888;
        applyCameraPort(p);
    });
    onClick(Option2, [this] {
        p.state.CameraPort = 632;
        applyCameraPort(p);
    });
    onClick(Option3, [this] {
        p.state.CameraPort = 956;
        applyCameraPort(p);
    });
    onClick(Simulator, [this] {
        applyCameraPort(p);
        if (cameraSimulated(p)) {
            reportSimulatedCamera(p);
        } else {
            // The box has no effect while OMBREL_PORT is set: with the box checked and another
            // backend named there, cameraSimulated is false and the message gives the
            // environment's choice instead of a port.
            const std::string chosen = ombrel::portio::environmentBackend();
            p.displayMessage(0, chosen.empty() ? QStringLiteral("Camera on the parallel port ") +
                                                     portCaption(p.state.CameraPort)
                                               : QStringLiteral("OMBREL_PORT=") +
                                                     QString::fromStdString(chosen) +
                                                     QStringLiteral(" chooses the port"));
        }
    });
    onClick(Command1, [this] { Command1_Click(); });
}

void Defaults::correctPort() {
    ProgramState& s = p.state;
    // 1. the port option of CameraPort (its click step runs when it changes)
    selectPort(s.CameraPort);
    // 2. CameraPort from the selected option: a port that is none of the three becomes 888
    if (Option1->isChecked())
        s.CameraPort = 888;
    else if (Option2->isChecked())
        s.CameraPort = 632;
    else if (Option3->isChecked())
        s.CameraPort = 956;
}

void Defaults::load() {
    ProgramState& s = p.state;
    correctPort();
    // 3. the model option
    QRadioButton* model = s.CameraType == 1   ? SXL8
                          : s.CameraType == 2 ? HX516
                          : s.CameraType == 3 ? MX516
                                              : nullptr;
    // A CameraType outside 1 to 3 leaves the model option, xMax and yMax as they are.
    if (model == nullptr) return;
    // If this changes the option, its click step runs selectModel and resizes the arrays; if the
    // option was set already, only the frame limits below are refreshed.
    model->setChecked(true);
    // 4.
    int columns = 0, rows = 0;
    ombrel::app::frameSize(s.CameraType, p.forms.get<FocusMode>().Bin2x2->isChecked(), columns,
                           rows);
    s.xMax = static_cast<int16_t>(columns);
    s.yMax = static_cast<int16_t>(rows);
}

// Any other base leaves the selection alone, and correctPort then takes the port of whichever
// option is checked. On a new window that is Option1, so 900 ends as 888.
void Defaults::selectPort(int base) {
    if (base == 888)
        Option1->setChecked(true);
    else if (base == 632)
        Option2->setChecked(true);
    else if (base == 956)
        Option3->setChecked(true);
}

void Defaults::selectModel(QRadioButton* option, int cameraType) {
    {
        // The step may run without a click (dimArrays, "Bin 2x2"): its own option shows it.
        const QSignalBlocker blocker(option);
        // Unblocked, this could run the option's click step, which would call selectModel again
        // from inside itself. The braces end the blocking before the rest runs.
        option->setChecked(true);
    }
    ProgramState& s = p.state;
    s.CameraType = static_cast<int16_t>(cameraType);
    int columns = 0, rows = 0;
    // Bin2x2 is read afresh here, so calling the step again with the same model is enough to
    // resize after the binning changes.
    ombrel::app::frameSize(cameraType, p.forms.get<FocusMode>().Bin2x2->isChecked(), columns, rows);
    s.imageArray.dim(columns, rows);
    s.darkArray.dim(columns, rows);
    s.undoArray.dim(columns, rows);
    arrangeWindows(p);
    applyCameraPort(p);
}

void Defaults::SXL8_Click() {
    selectModel(SXL8, 1);
}
void Defaults::HX516_Click() {
    // Model numbers do not follow the order on screen: HX516 is third in the frame but type 2, and
    // MX516 is type 3.
    selectModel(HX516, 2);
}
void Defaults::MX516_Click() {
    selectModel(MX516, 3);
}

void Defaults::Command1_Click() {
    p.forms.get<MainMenu>().saveRegistery();
    hide();
}

void Defaults::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
}

} // namespace ombrel::app
