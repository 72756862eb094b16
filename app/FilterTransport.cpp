/*
 * Builds the Filter Transport Setup window and keeps two things in step with its boxes: the wheel
 * settings in ProgramState and the six filter rows of the Setup Run window (FocusMode). Changing a
 * wheel box runs its click step, whether by mouse or by setChecked, and the step clears other
 * boxes and updates the rows. Those clearings run further click steps, which stop because they
 * find another box still checked or nothing left to change. Port options write the state at once,
 * while wheelType waits for Command1_Click; load rebuilds the boxes from both.
 */
#include "app/FilterTransport.hpp"

#include "app/ButtonPictures.hpp"
#include "app/CameraPort.hpp"
#include "app/FocusMode.hpp"
#include "app/Iface.hpp"
#include "app/MainMenu.hpp"
#include "app/Program.hpp"

namespace ombrel::app {

namespace {

// Entries 0 to 5 are the positions of the Homeyer rotor and 6 to 11 those of the CFW-8. The CFW-8
// gets five usable rows, so entry 11 is a filler that dressRows does not read.
const char* const kNames[12] = {"Clear", "Flat",  "Dark", "Red",   "Green", "Blue",
                                "Red",   "Green", "Blue", "Clear", "Dark",  "n/a"};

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

FilterTransport::FilterTransport(Program& program)
    : Form(program, "FilterTransport", QStringLiteral("Filter Transport Setup")) {
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    QGroupBox* port =
        makeFrame(this, "Frame1", QStringLiteral("Filter Wheel Port"), QRect(8, 6, 364, 66));
    static const char* const comNames[4] = {"Cport1", "CPort2", "CPort3", "CPort4"};
    for (int k = 0; k < 4; ++k)
        CPort[k] = makeOption(
            port, comNames[k], QStringLiteral("Com %1").arg(k + 1), QRect(10 + k * 66, 20, 64, 20),
            k == 0   ? QStringLiteral("Filter wheel connected to Com 1")
            : k == 1 ? QStringLiteral("Filter Wheel connected to Com 2")
                     : QStringLiteral("Filter wheel connected to Com %1").arg(k + 1));
    static const char* const lptNames[3] = {"lport1", "lport2", "lport3"};
    for (int k = 0; k < 3; ++k)
        lport[k] = makeOption(port, lptNames[k], QStringLiteral("Lpt %1").arg(k + 1),
                              QRect(10 + k * 66, 42, 64, 20),
                              QStringLiteral("Filter wheel connected to Lpt %1").arg(k + 1));
    Command2 =
        makeButton(port, "Command2", QStringLiteral("C"), QRect(290, 20, 28, 20), kSerialTip);
    Command3 = makeButton(port, "Command3", QStringLiteral("P"), QRect(290, 42, 28, 20),
                          kHomeyerParallelTip);

    QGroupBox* selection = makeFrame(this, "Frame2", QStringLiteral("Filter Transport Selection"),
                                     QRect(8, 76, 364, 46));
    userotor =
        makeCheck(selection, "userotor", QStringLiteral("Homeyer Rotor"), QRect(10, 20, 110, 20),
                  QStringLiteral("Use the Homeyer Motorised Filter Wheel"));
    usecfw8 = makeCheck(selection, "usecfw8", QStringLiteral("CFW-8"), QRect(124, 20, 70, 20),
                        QStringLiteral("Use the SBIG CFW-8"));
    usemanual = makeCheck(selection, "usemanual", QStringLiteral("Manual"), QRect(198, 20, 76, 20),
                          QStringLiteral("Manual will prompt you for each filter change."));
    usenone = makeCheck(selection, "usenone", QStringLiteral("None"), QRect(278, 20, 70, 20),
                        QStringLiteral("No Prompts for filter changes. Values only enterable in "
                                       "the 1st filter position."));
    // Checked before the click steps are wired, so neither the timer test nor dressRows runs for
    // this default. It also means that a later setChecked(true) on a new window is no change.
    userotor->setChecked(true);

    QGroupBox* names = makeFrame(this, "Frame3", QStringLiteral("Motorised Filter Wheel setup"),
                                 QRect(8, 126, 364, 86));
    makeLabel(names, "Label1", QStringLiteral("Position"), QRect(8, 18, 52, 16));
    static const char* const columns[6] = {"1st ", "2nd Pos", "3rd", "4th", "5th", "6th"};
    // The temporary byte array behind constData lives to the end of its statement, so the name
    // pointer is valid during the call and not after it.
    for (int i = 0; i < 6; ++i)
        makeLabel(names, QStringLiteral("Label%1").arg(i + 2).toLatin1().constData(),
                  QString::fromLatin1(columns[i]), QRect(60 + i * 50, 18, 48, 16));
    makeLabel(names, "Label8", QStringLiteral("Rotor"), QRect(8, 38, 52, 16));
    makeLabel(names, "Label9", QStringLiteral("CFW-8"), QRect(8, 60, 52, 16));
    for (int i = 0; i < 12; ++i) {
        // Index 8 gives row 1, column 2, which puts the third CFW-8 name at x 160 and y 58.
        const int row = i / 6, column = i % 6;
        filter1[i] = makeText(names, QStringLiteral("filter1_%1").arg(i).toLatin1().constData(),
                              QString::fromLatin1(kNames[i]),
                              QRect(60 + column * 50, 36 + row * 22, 48, 20));
        filter1[i]->setEnabled(false);
    }

    Command1 = makeButton(this, "Command1", QStringLiteral("Ok"), QRect(292, 218, 80, 26));
    setFixedSize(380, 252);

    for (int k = 0; k < 4; ++k)
        onClick(CPort[k], [this, k] {
            // One of the two port numbers is set and the other zeroed, so the wheel has a single
            // line: Com 2 stores wheelPortCom 2 and wheelPortLpt 0.
            p.state.wheelPortCom = static_cast<int16_t>(k + 1);
            p.state.wheelPortLpt = 0;
        });
    for (int k = 0; k < 3; ++k)
        onClick(lport[k], [this, k] {
            p.state.wheelPortLpt = static_cast<int16_t>(k + 1);
            p.state.wheelPortCom = 0;
        });
    onClick(userotor, [this] { userotor_Click(); });
    onClick(usecfw8, [this] { usecfw8_Click(); });
    onClick(usemanual, [this] { usemanual_Click(); });
    onClick(usenone, [this] { usenone_Click(); });
    onClick(Command1, [this] { Command1_Click(); });
}

void FilterTransport::homeyerTips() {
    Command2->setToolTip(kSerialTip);
    Command3->setToolTip(kHomeyerParallelTip);
}

void FilterTransport::cfw8Tips() {
    Command2->setToolTip(kCfw8SerialTip);
    Command3->setToolTip(kCfw8ParallelTip);
}

// Fills gaps without touching counts already entered: six empty boxes become 1, 0, 0, 0, 0, 0.
void FilterTransport::fillEmptyQuantities() {
    FocusMode& setupRun = p.forms.get<FocusMode>();
    for (int i = 0; i < 6; ++i)
        if (setupRun.Qty[i]->text().isEmpty())
            setupRun.Qty[i]->setText(i == 0 ? QStringLiteral("1") : QStringLiteral("0"));
}

// The table entries from first onwards name the first usable rows; the remaining rows are disabled
// and shown as n/a. first + usable must not exceed 12. With first 6 and usable 5, rows 0 to 4 take
// entries 6 to 10 and row 5 is switched off.
void FilterTransport::dressRows(int first, int usable) {
    FocusMode& setupRun = p.forms.get<FocusMode>();
    const bool pictures = p.forms.get<Iface>().Buttons->isChecked();
    for (int i = 0; i < 6; ++i) {
        const bool on = i < usable;
        setupRun.Qty[i]->setEnabled(on);
        setupRun.prefix[i]->setEnabled(on);
        setupRun.filter[i]->setEnabled(on);
        const QString name = on ? filter1[first + i]->text() : QStringLiteral("n/a");
        dressButton(setupRun.filter[i], pictures, name,
                    wordPicture(on ? name : QStringLiteral("None")));
    }
    fillEmptyQuantities();
    for (int i = 0; i < usable; ++i)
        setupRun.prefix[i]->setText(filter1[first + i]->text().left(1));
}

void FilterTransport::userotor_Click() {
    // Without high-resolution timers the step stops before it clears a box or changes a row. The
    // manual and none steps have no such test.
    if (p.state.HiResTimersOk == 0) {
        p.displayMessage(
            1, QStringLiteral("High Res Timers not found. Cannot operate a filter wheel"));
        return;
    }
    if (!userotor->isChecked()) {
        // Unchecking the last wheel box selects None, whose step then resets the rows. If another
        // box is checked, as when its own step clears this one, nothing more is done.
        if (!usecfw8->isChecked() && !usemanual->isChecked()) usenone->setChecked(true);
        return;
    }
    // userotor is still checked while these boxes are cleared, so their click steps return without
    // selecting None.
    usecfw8->setChecked(false);
    usemanual->setChecked(false);
    usenone->setChecked(false);
    dressRows(0, 6);
    homeyerTips();
}

void FilterTransport::usecfw8_Click() {
    if (p.state.HiResTimersOk == 0) {
        p.displayMessage(
            1, QStringLiteral("High Res Timers not found. Cannot operate a filter wheel"));
        return;
    }
    if (!usecfw8->isChecked()) {
        if (!userotor->isChecked() && !usemanual->isChecked()) usenone->setChecked(true);
        return;
    }
    // Only the first of the others that is set is cleared.
    if (userotor->isChecked())
        userotor->setChecked(false);
    else if (usemanual->isChecked())
        usemanual->setChecked(false);
    else if (usenone->isChecked())
        usenone->setChecked(false);
    dressRows(6, 5);
    FocusMode& setupRun = p.forms.get<FocusMode>();
    // dressRows sets suffixes for usable rows only, from the first letter of each name (Red gives
    // R), so the sixth suffix would otherwise keep its old text.
    setupRun.prefix[5]->setText(QStringLiteral("n/a"));
    setupRun.prefix[5]->setEnabled(false);
    setupRun.Qty[5]->setEnabled(false);
    setupRun.filter[5]->setEnabled(false);
    cfw8Tips();
}

void FilterTransport::usemanual_Click() {
    if (!usemanual->isChecked()) {
        if (!userotor->isChecked() && !usecfw8->isChecked()) usenone->setChecked(true);
        return;
    }
    if (userotor->isChecked())
        userotor->setChecked(false);
    else if (usecfw8->isChecked())
        usecfw8->setChecked(false);
    else if (usenone->isChecked())
        usenone->setChecked(false);
    dressRows(0, 6);
}

void FilterTransport::usenone_Click() {
    FocusMode& setupRun = p.forms.get<FocusMode>();
    if (usenone->isChecked()) {
        userotor->setChecked(false);
        usecfw8->setChecked(false);
        usemanual->setChecked(false);
        // The first row stays in use for runs without a filter, so an entered count is kept and
        // only an empty one becomes 1.
        if (setupRun.Qty[0]->text().isEmpty()) setupRun.Qty[0]->setText(QStringLiteral("1"));
        const bool pictures = p.forms.get<Iface>().Buttons->isChecked();
        for (int i = 1; i < 6; ++i) {
            setupRun.Qty[i]->setText(QStringLiteral("0"));
            setupRun.prefix[i]->clear();
            setupRun.Qty[i]->setEnabled(false);
            setupRun.prefix[i]->setEnabled(false);
            setupRun.filter[i]->setEnabled(false);
            dressButton(setupRun.filter[i], pictures, QStringLiteral("NA"),
                        wordPicture(QStringLiteral("None")));
        }
        dressButton(setupRun.filter[0], pictures, QStringLiteral("Qty"),
                    wordPicture(QStringLiteral("Qty")));
        setupRun.prefix[0]->clear();
        setupRun.prefix[0]->setEnabled(false);
    } else {
        if (userotor->isChecked() || usecfw8->isChecked() || usemanual->isChecked()) return;
        // This change runs the step again with the box checked, and that inner call resets the
        // rows.
        usenone->setChecked(true); // the choice never ends empty
    }
    // Framing darks and interlacing both need a wheel. If periodicDarks was set, clearing it runs
    // its step in FocusMode, which also zeroes darkPending.
    setupRun.periodicDarks->setChecked(false);
    setupRun.Cycle->setChecked(false);
}

void FilterTransport::load() {
    const ProgramState& s = p.state;
    // 1. the port options
    if (s.wheelPortLpt >= 1 && s.wheelPortLpt <= 3) lport[s.wheelPortLpt - 1]->setChecked(true);
    // s is the live state, not a copy. With Lpt 1 and Com 2 both stored, newly selecting lport[0]
    // runs its step and zeroes wheelPortCom, so this test then fails and Lpt stands.
    if (s.wheelPortCom >= 1 && s.wheelPortCom <= 4) CPort[s.wheelPortCom - 1]->setChecked(true);
    // 2. the wheel-type boxes, in this order, each change running its click step
    switch (s.wheelType) {
    case 1:
        userotor->setChecked(true);
        usecfw8->setChecked(false);
        usemanual->setChecked(false);
        usenone->setChecked(false);
        // Set directly because userotor may be checked already, and then its click step does not
        // run.
        homeyerTips();
        break;
    case 2:
        userotor->setChecked(false);
        usecfw8->setChecked(false);
        // Clearing the box first makes this a change, so usecfw8_Click runs even if the box was
        // set before. The way there can pass through None, whose step sets the counts of rows 2 to
        // 6 to 0.
        usecfw8->setChecked(true);
        usemanual->setChecked(false);
        usenone->setChecked(false);
        // The tips are set here as well, since usecfw8_Click returns before setting them when the
        // timers are missing.
        cfw8Tips();
        break;
    case 3:
        userotor->setChecked(false);
        usecfw8->setChecked(false);
        usemanual->setChecked(false);
        usemanual->setChecked(true);
        usenone->setChecked(false);
        break;
    default:
        userotor->setChecked(false);
        usecfw8->setChecked(false);
        usemanual->setChecked(false);
        usenone->setChecked(false);
        // Clearing a checked None with no other box set makes its step check it again, so this
        // line may be no change; either way usenone_Click has run and the rows are reset.
        usenone->setChecked(true);
        break;
    }
}

void FilterTransport::Command1_Click() {
    ProgramState& s = p.state;
    // Later tests win.
    if (userotor->isChecked() || usemanual->isChecked())
        s.wheelType = userotor->isChecked() ? 1 : 3;
    // With several boxes checked the order decides: CFW-8 overrides rotor and manual, and None
    // overrides them all. With no box checked wheelType keeps its value.
    if (usecfw8->isChecked()) s.wheelType = 2;
    if (usenone->isChecked()) s.wheelType = 0;
    p.forms.get<MainMenu>().saveRegistery();
    applyCameraPort(p);
    p.forms.unload(*this);
}

void FilterTransport::okProcedure(Program& p) {
    if (FilterTransport* window = p.forms.loaded<FilterTransport>()) {
        window->Command1_Click();
        return;
    }
    ProgramState& s = p.state;
    // Agrees with the default case of load, which shows None for such a value: a stored 7 is saved
    // as 0.
    if (s.wheelType < 1 || s.wheelType > 3) s.wheelType = 0;
    p.forms.get<MainMenu>().saveRegistery();
    applyCameraPort(p);
}

// The window is needed only for its effect: the click steps that load triggers set up the Setup
// Run rows, which stay so after it is unloaded.
void FilterTransport::initsetup(Program& p) {
    FilterTransport& window = p.forms.get<FilterTransport>();
    window.load();
    p.forms.unload(window);
}

} // namespace ombrel::app
