/*
 * Takes the program from an empty state to a shown main window, in a fixed order of steps. Main
 * resets the run flags, has loadSettings fill the state and the controls, then starts the filter
 * transport, builds the bitmap header and calibrates the delays before the window appears.
 * loadSettings follows one of two paths, chosen by a marker key in the store: with no marker it
 * writes starting values and returns, otherwise it reads back what is stored. The steps pass their
 * results on through the ProgramState inside Program.
 */
#include "app/MainModule.hpp"

#include "app/CameraPort.hpp"
#include "app/Defaults.hpp"
#include "app/FilterTransport.hpp"
#include "app/FocusMode.hpp"
#include "app/Folders.hpp"
#include "app/FullFrame.hpp"
#include "app/Iface.hpp"
#include "app/MainMenu.hpp"
#include "app/Program.hpp"
#include "app/Timing.hpp"

#include <ctime>

namespace ombrel::app {

// Asks the clock for its step size instead of timing anything. A step of 1 ns up to 1000 ns gives
// 1; a coarser clock, or one that cannot be queried, gives 0.
int16_t detectHiResTimers() {
    timespec resolution{};
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) return 0;
    return resolution.tv_sec == 0 && resolution.tv_nsec <= 1000 ? 1 : 0;
}

void Main(Program& p) {
    ProgramState& s = p.state;
    // 1.
    s.fullIdle = 1;
    s.focusIdle = 1;
    s.runFilter = 1;
    s.fullDarkOk = 0;
    s.darkPending = 0;
    s.mouseField = 0;
    s.loadedFocusLeft = 129;
    // 2.
    loadSettings(p);
    // 3.
    FilterTransport::initsetup(p);
    // 4.
    buildBmpHeaderTemplate(s);
    // 5.
    calibrateDelays(p);
    // 6. the main window; its load step runs now even if an earlier step already built it
    p.beforeMainWindow = false;
    // This must be asked before get, which builds the window when there is none. A window built by
    // an earlier message has had its load step held back by beforeMainWindow, so load is called
    // for it here; for a window built just now the call is left out.
    const bool built = p.forms.loaded<MainMenu>() != nullptr;
    MainMenu& main = p.forms.get<MainMenu>();
    if (built) main.load();
    main.show();
    // A simulated camera says so last, so that the operator cannot miss it.
    reportSimulatedCamera(p);
}

// Any stored number that does not round to 0 ticks the box: "1" and "-1" do, while "0", "0.4" and
// a word such as "True" do not, since text without a leading number reads as 0.
static void setBox(QCheckBox* box, const QString& stored) {
    box->setChecked(leadingInt16(stored) != 0);
}

// Runs before the main window's place in the start-up, yet it may build windows, because it sets
// their controls directly. The marker read falls back to "0", so a missing key and a stored 0 both
// lead to the first-run path.
void loadSettings(Program& p) {
    ProgramState& s = p.state;
    SettingsStore& store = p.settings;
    const QString startup = QStringLiteral("Startup");
    const QString camera = QStringLiteral("CameraSettings");
    const QString rotor = QStringLiteral("RotorSettings");
    const QString files = QStringLiteral("FileAccessSettings");
    const QString iface = QStringLiteral("InterfaceSettings");
    const QString zero = QStringLiteral("0");

    // 1.
    const int16_t marker = leadingInt16(store.read(startup, QStringLiteral("kestuok"), zero));
    // Set on both paths as a starting size; sizeMainWindow later replaces both with the real size
    // of the image control.
    s.xMax = 512;
    s.yMax = 512;

    // 2. first run
    if (marker == 0) {
        // This path returns before the reads further down, so the state fields it needs are
        // assigned here directly, beside the writes to the store.
        s.CameraPort = 888;
        s.CameraType = 1;
        s.wheelPortLpt = 0;
        s.wheelPortCom = 1;
        s.wheelType = 0;
        // Nothing in the program ever sets this key; a new machine learns it from its clock.
        s.HiResTimersOk = detectHiResTimers();
        const QString folder = firstRunFolder(p);
        // All three folders start out the same; each has its own key, so they can differ later.
        s.OpenFiles = s.SaveFiles = s.TempFiles = folder;
        // From now on the marker reads as 1, and the next start takes the path that reads the
        // stored values.
        store.write(startup, QStringLiteral("kestuok"), QStringLiteral("1"));
        store.write(camera, QStringLiteral("CameraPort"), QStringLiteral("888"));
        store.write(rotor, QStringLiteral("wheelPortLpt"), zero);
        store.write(rotor, QStringLiteral("wheelPortCom"), zero);
        store.write(files, QStringLiteral("OpenFiles"), folder);
        store.write(files, QStringLiteral("SaveFiles"), folder);
        store.write(files, QStringLiteral("TempFiles"), folder);
        store.write(rotor, QStringLiteral("wheelType"), zero);
        store.write(rotor, QStringLiteral("currentFilter"), QStringLiteral("1"));
        // A PC without the camera's parallel port meets the simulated camera.
        store.write(camera, QStringLiteral("Simulator"),
                    cameraPortReachable(888) ? QStringLiteral("0") : QStringLiteral("1"));
        // Puts the first-run values on disk now, before any window is touched.
        store.sync();
        FocusMode& setupRun = p.forms.get<FocusMode>();
        static const char* const suffixes[6] = {"C", "F", "D", "R", "G", "B"};
        for (int i = 0; i < 6; ++i) {
            // Only the first of the six rows starts with a quantity of 1; the others start at 0.
            setupRun.Qty[i]->setText(i == 0 ? QStringLiteral("1") : zero);
            setupRun.prefix[i]->setText(QString::fromLatin1(suffixes[i]));
        }
        return;
    }

    // 3. the stored values
    s.CameraPort = leadingInt16(store.read(camera, QStringLiteral("CameraPort"), zero));
    // A missing key, text without a number and a stored 0 all arrive here as 0. The message does
    // not stop the load: the remaining values are still read.
    if (s.CameraPort == 0)
        p.displayMessage(1, QStringLiteral("Registery Corrupt. Please setup Ombrel again."));
    // The Camera Setup window corrects a port that is none of the three when it is created;
    // a second load must not put the bad port back behind the window's back.
    if (Defaults* setup = p.forms.loaded<Defaults>()) setup->correctPort();
    s.OpenFiles = store.read(files, QStringLiteral("OpenFiles"), QString());
    s.SaveFiles = store.read(files, QStringLiteral("SaveFiles"), QString());
    s.TempFiles = store.read(files, QStringLiteral("TempFiles"), QString());
    s.CameraType =
        leadingInt16(store.read(camera, QStringLiteral("CameraType"), QStringLiteral("1")));
    // The two download times stay as text here; nothing is converted or checked at this point.
    s.DownloadTimeFind = store.read(iface, QStringLiteral("DownloadTimeFind"), zero);
    s.DownloadTimeFull = store.read(iface, QStringLiteral("DownloadTimeFull"), zero);
    // A stored value wins over the measurement. The clock result serves only as the fallback when
    // the key is absent.
    s.HiResTimersOk = leadingInt16(
        store.read(startup, QStringLiteral("HiResTimersOk"), QString::number(detectHiResTimers())));
    s.wheelPortLpt = leadingInt16(store.read(rotor, QStringLiteral("wheelPortLpt"), zero));
    s.wheelPortCom = leadingInt16(store.read(rotor, QStringLiteral("wheelPortCom"), zero));
    s.wheelType = leadingInt16(store.read(rotor, QStringLiteral("wheelType"), zero));
    s.currentFilter =
        leadingInt16(store.read(rotor, QStringLiteral("currentFilter"), QStringLiteral("1")));
    // The positions are kept unparsed. The placing code turns them into numbers with
    // leadingNumber, and the "0" fallback makes it choose a default place.
    s.statTop = store.read(iface, QStringLiteral("statTop"), zero);
    s.statLeft = store.read(iface, QStringLiteral("statLeft"), zero);
    s.mainTop = store.read(iface, QStringLiteral("mainTop"), zero);
    s.mainLeft = store.read(iface, QStringLiteral("mainLeft"), zero);
    s.focTop = store.read(iface, QStringLiteral("focTop"), zero);
    s.focLeft = store.read(iface, QStringLiteral("focLeft"), zero);
    s.intTop = store.read(iface, QStringLiteral("intTop"), zero);
    s.intLeft = store.read(iface, QStringLiteral("intLeft"), zero);

    // The controls; a box whose value changes runs its click step.
    setBox(p.forms.get<Iface>().Buttons, store.read(iface, QStringLiteral("Buttons"), zero));
    setBox(p.forms.get<FullFrame>().Auto,
           store.read(iface, QStringLiteral("AutoFocusStretch"), zero));
    setBox(p.forms.get<FullFrame>().zfocus, store.read(iface, QStringLiteral("ZFocus"), zero));
    setBox(p.forms.get<FocusMode>().Bin2x2, store.read(camera, QStringLiteral("Bin2x2"), zero));
    setBox(p.forms.get<FocusMode>().Cycle, store.read(iface, QStringLiteral("CycleFilters"), zero));
    setBox(p.forms.get<FocusMode>().periodicDarks,
           store.read(iface, QStringLiteral("PeriodicDarks"), zero));
    setBox(p.forms.get<FullFrame>().waitonce, store.read(iface, QStringLiteral("WaitOnce"), zero));
    setBox(p.forms.get<FullFrame>().waitalways,
           store.read(iface, QStringLiteral("WaitAlways"), zero));
    setBox(p.forms.get<FocusMode>().Interrupts,
           store.read(iface, QStringLiteral("InterruptsOff"), zero));
    setBox(p.forms.get<FocusMode>().ZOF, store.read(iface, QStringLiteral("ZOF"), zero));
    // The key names count from 1 while the array counts from 0: Qty[0] comes from QTY1 and Qty[5]
    // from QTY6. Without a stored value the first is 1 and the rest 0.
    for (int i = 0; i < 6; ++i)
        p.forms.get<FocusMode>().Qty[i]->setText(store.read(
            iface, QStringLiteral("QTY%1").arg(i + 1), i == 0 ? QStringLiteral("1") : zero));
    static const char* const prefixes[6] = {"M", "F", "D", "R", "G", "B"};
    for (int i = 0; i < 6; ++i)
        p.forms.get<FocusMode>().prefix[i]->setText(store.read(
            iface, QStringLiteral("PREFIX%1").arg(i + 1), QString::fromLatin1(prefixes[i])));
    p.forms.get<FocusMode>().countIncrement->setText(
        store.read(iface, QStringLiteral("CountIncrement"), QStringLiteral("1")));
    p.forms.get<FullFrame>().waittext->setText(
        store.read(iface, QStringLiteral("WaitText"), QStringLiteral("15")));
    setBox(p.forms.get<Defaults>().HXFast, store.read(camera, QStringLiteral("HXFast"), zero));
    setBox(p.forms.get<Defaults>().focdelay,
           store.read(camera, QStringLiteral("FastFocDelay"), zero));
    setBox(p.forms.get<Defaults>().Simulator,
           store.read(camera, QStringLiteral("Simulator"), zero));
}

// Builds the header of an uncompressed 512 by 512 bitmap with 8 bits per pixel: 14 bytes of file
// header, 40 of info header and 256 palette entries of 4 bytes, 14 + 40 + 1024 = 1078. Fields not
// written below stay 0 from the fill, which covers the compression field and the fourth byte of
// each palette entry.
void buildBmpHeaderTemplate(ProgramState& s) {
    auto& t = s.bmpHeaderTemplate;
    t.fill(0);
    // Entry k holds byte k - 1 of the file.
    auto put = [&t](int offset, uint32_t value, int bytes) {
        // Writes the lowest byte first, as the format demands, whatever the byte order of the
        // machine.
        for (int i = 0; i < bytes; ++i)
            t[static_cast<size_t>(offset + 1 + i)] = static_cast<uint8_t>(value >> (8 * i));
    };
    put(0, 'B', 1);
    put(1, 'M', 1);
    // The whole file size: 262144 pixels plus 1078 is 263222, hex 40436, so entries 3 to 6 become
    // 36, 04, 04, 00.
    put(2, 512u * 512u + 1078u, 4);
    // The pixel data starts right after the palette, so this number must change with the header's
    // length.
    put(10, 1078, 4);
    put(14, 40, 4);
    put(18, 512, 4);
    put(22, 512, 4);
    put(26, 1, 2);
    put(28, 8, 2);
    // Equal blue, green and red make a grey ramp, so a pixel value is its own brightness. The last
    // colour, k = 255, fills file offsets 1074 to 1076, and its spare byte at 1077 is the last of
    // the header.
    for (uint32_t k = 0; k < 256; ++k) {
        put(static_cast<int>(54 + 4 * k), k, 1);
        put(static_cast<int>(55 + 4 * k), k, 1);
        put(static_cast<int>(56 + 4 * k), k, 1);
    }
}

} // namespace ombrel::app
