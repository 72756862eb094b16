/*
 * Builds the Setup Run window: six filter rows with count and suffix, file naming, and the check
 * boxes that steer a run. The boxes themselves hold the settings, and other windows use them
 * directly: FilterTransport names and enables the filter rows, and Defaults reads Bin2x2 to work
 * out the frame size. The click steps wired at the end of the constructor report what a box means
 * and refuse choices that need a filter wheel when there is none. Bin2x2_Click goes back through
 * the model steps of Defaults to resize the arrays.
 */
#include "app/FocusMode.hpp"

#include "app/ButtonPictures.hpp"
#include "app/Defaults.hpp"
#include "app/FilterTransport.hpp"
#include "app/Iface.hpp"
#include "app/MainMenu.hpp"
#include "app/Program.hpp"

#include <QPalette>

namespace ombrel::app {

// Base is the colour Qt paints behind the text of an entry field, and Text is the colour of the
// writing. Starting from the box's own palette leaves its other colours unchanged.
void greenOnBlack(QWidget* box) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, QColor(0, 255, 0));
    palette.setColor(QPalette::Base, Qt::black);
    box->setPalette(palette);
}

static const char* const kFilterTips[6] = {
    "Press to switch to the clear filter. This position also used for no filters.",
    "Press to switch to the OIII filter",
    "Press to switch to the opaue filter (for dark frames)",
    "Press to switch to the red filter",
    "Press to switch to the green filter",
    "Press to switch to the blue filter",
};

FocusMode::FocusMode(Program& program) : Form(program, "FocusMode", QStringLiteral("Setup Run")) {
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QFont small = font();
    small.setPointSizeF(8);
    setFont(small);
    // Copied after setFont, so the entry fields share the window's font family and differ in size:
    // 9.75 points against 8.
    QFont boxFont = font();
    boxFont.setPointSizeF(9.75);

    // The frames sit at fixed coordinates one or two pixels apart: this one ends at y 158, the two
    // dark-frame buttons fill 160 to 181 and the next frame starts at 182. Making a frame taller
    // means moving everything below it.
    QGroupBox* exposure =
        makeFrame(this, "Frame1", QStringLiteral("Exposure Setup"), QRect(2, 0, 126, 158));
    static const char* const filterNames[6] = {"filter1", "filter2", "filter3",
                                               "filter4", "filter5", "filter6"};
    static const char* const qtyNames[6] = {"Qty1", "Qty2", "Qty3", "Qty4", "Qty5", "Qty6"};
    static const char* const prefixNames[6] = {"prefix1", "prefix2", "prefix3",
                                               "prefix4", "prefix5", "prefix6"};
    // These match the first six names of FilterTransport's table, the rotor positions, so the rows
    // already suit a rotor before dressRows has run.
    static const char* const standard[6] = {"Clear", "Flat", "Dark", "Red", "Green", "Blue"};
    for (int i = 0; i < 6; ++i) {
        // Rows are 20 pixels apart: the last has y 116 and, being 19 high, ends at 135, just above
        // the check boxes at 137.
        const int y = 16 + i * 20;
        filter[i] = makeButton(exposure, filterNames[i], QString::fromLatin1(standard[i]),
                               QRect(4, y, 43, 19), QString::fromLatin1(kFilterTips[i]));
        // The count starts empty, which fillEmptyQuantities in FilterTransport takes as the sign
        // to put in 1 for the first row and 0 for the others.
        Qty[i] = makeText(
            exposure, qtyNames[i], QString(), QRect(50, y, 34, 19),
            i == 0 ? QStringLiteral("Number of images to take with mono filter or no filter")
                   : QStringLiteral("Qty of images to take with this filter"));
        prefix[i] = makeText(exposure, prefixNames[i], QString(), QRect(87, y, 35, 19),
                             QStringLiteral("Filename suffix for images taken with this filter"));
        for (QLineEdit* box : {Qty[i], prefix[i]}) {
            box->setFont(boxFont);
            greenOnBlack(box);
        }
    }
    ZOF = makeCheck(exposure, "ZOF", QStringLiteral("ZOF"), QRect(4, 137, 42, 17),
                    QStringLiteral("Zero Other Filter. Sets other filter quantities to 0 when a "
                                   "filter button is pressed."));
    Cycle = makeCheck(exposure, "Cycle", QStringLiteral("IF"), QRect(48, 137, 34, 17),
                      QStringLiteral("Interlace Filters. Take only one image through each filter "
                                     "and repeat until finished"));
    periodicDarks = makeCheck(
        exposure, "periodicDarks", QStringLiteral("FD"), QRect(84, 137, 38, 17),
        QStringLiteral("Framing Darks. Take a Dark Frame before filter changes or at the start of "
                       "each filter cycle (Interlaced)"));

    Command2 = makeButton(this, "Command2", QStringLiteral("Keep As Dark"), QRect(2, 160, 63, 21),
                          QStringLiteral("Keep the current image as a dark frame. Full or Focus "
                                         "Modes"));
    Command4 = makeButton(this, "Command4", QStringLiteral("Subtract Dark"), QRect(66, 160, 62, 21),
                          QStringLiteral("Subtract dark frame from current image. Full or Focus "
                                         "modes"));

    QGroupBox* files =
        makeFrame(this, "Frame2", QStringLiteral("File Options"), QRect(2, 182, 126, 100));
    SetupDirs =
        makeButton(files, "SetupDirs", QStringLiteral("File Locations"), QRect(4, 15, 118, 19),
                   QStringLiteral("Setup the Save and Open directories"));
    makeLabel(files, "Label1", QStringLiteral("FilePref"), QRect(4, 37, 42, 16));
    fileprefix = makeText(files, "fileprefix", QStringLiteral("IMG-"), QRect(46, 36, 76, 19),
                          QStringLiteral("Filename prefix to use for all saved images"));
    makeLabel(files, "Label2", QStringLiteral("Start"), QRect(4, 57, 42, 16));
    fromfile = makeText(files, "fromfile", QStringLiteral("0"), QRect(46, 56, 76, 19),
                        QStringLiteral("Starting File Number. CAUTION: Resetting to 0 can cause "
                                       "files to be overwritten. "));
    makeLabel(files, "Label3", QStringLiteral("Saved"), QRect(4, 77, 42, 16));
    totalcount = makeText(files, "totalcount", QStringLiteral("0"), QRect(46, 76, 36, 19),
                          QStringLiteral("The number of images saved since last reset. "));
    // Read-only, so the saved count changes from code and not by typing.
    totalcount->setReadOnly(true);
    ResetRun = makeButton(files, "ResetRun", QStringLiteral("Reset"), QRect(84, 76, 38, 19),
                          QStringLiteral("Reset the Image run. Filecount added to Starting."));
    for (QLineEdit* box : {fileprefix, fromfile, totalcount}) {
        box->setFont(boxFont);
        greenOnBlack(box);
    }

    QGroupBox* mouse =
        makeFrame(this, "Frame3", QStringLiteral("MouseNumbers"), QRect(2, 283, 126, 40));
    countIncrement = makeText(mouse, "countIncrement", QStringLiteral("1"), QRect(4, 16, 50, 19),
                              QStringLiteral("The amount to change numbers by when the + and - "
                                             "buttons are pressed"));
    countIncrement->setFont(boxFont);
    greenOnBlack(countIncrement);
    countup = makeButton(mouse, "countup", QStringLiteral("+"), QRect(58, 16, 31, 19));
    countback = makeButton(mouse, "countback", QStringLiteral("-"), QRect(91, 16, 31, 19));

    QGroupBox* save =
        makeFrame(this, "Frame4", QStringLiteral("Save Options"), QRect(2, 324, 126, 150));
    savethem = makeCheck(save, "savethem", QStringLiteral("Save All"), QRect(4, 15, 118, 17),
                         QStringLiteral("If not checked and not continuous, only one image will be "
                                        "taken in full mode. All images automatically saved if "
                                        "checked."));
    Bin2x2 = makeCheck(save, "Bin2x2", QStringLiteral("Bin 2x2"), QRect(4, 32, 118, 17),
                       QStringLiteral("Switch 2x2 binning on or off"));
    Continuous = makeCheck(save, "Continuous", QStringLiteral("Continue"), QRect(4, 49, 118, 17),
                           QStringLiteral("Continuous integrate. Affects full and focusmode"));
    Interrupts = makeCheck(save, "Interrupts", QStringLiteral("Ints Off"), QRect(4, 66, 118, 17),
                           QStringLiteral("Turn Interrupts Off when retreiving camera data. "
                                          "Unchecked leaves interrupts on. Affects focusmode as "
                                          "well"));
    focusdark =
        makeCheck(save, "focusdark", QStringLiteral("Dark Subtract"), QRect(4, 83, 118, 17));
    saveProcessed =
        makeCheck(save, "saveProcessed", QStringLiteral("Save Processed"), QRect(4, 100, 118, 17),
                  QStringLiteral("Save images post-processing"));
    QuickSave = makeButton(save, "QuickSave", QStringLiteral("Save This"), QRect(4, 121, 118, 21),
                           QStringLiteral("Save the current image. Full or focus mode."));

    setWidth(1950);
    setHeight(7605);

    // --- click steps ---
    onClick(Continuous, [this] {
        // This step only reports; the setting is the state of the box. The same holds for
        // Interrupts, saveProcessed and savethem below.
        message(Continuous->isChecked()
                    ? QStringLiteral("Continuous integrations. Filters runs repeat until stopped "
                                     "using the entered counts for each run")
                    : QStringLiteral("Normal Camera operation using entered file counts. Focus "
                                     "mode is continuous by default. Only one Full-frame image "
                                     "taken if not saving"));
    });
    onClick(Interrupts, [this] {
        message(Interrupts->isChecked()
                    ? QStringLiteral("Interrupts will be disabled when reading camera")
                    : QStringLiteral("Interrupts will not be disabled when reading camera. If "
                                     "images show noise, switch this on"));
    });
    onClick(saveProcessed, [this] {
        message(saveProcessed->isChecked()
                    ? QStringLiteral("All images will be saved with selected stretch and dark "
                                     "subtract options applied")
                    : QStringLiteral("Images will be saved raw"));
    });
    onClick(savethem, [this] {
        message(savethem->isChecked()
                    ? QStringLiteral("All images taken will be automatically saved")
                    : QStringLiteral("No images taken will be automatically saved"));
    });
    onClick(Cycle, [this] {
        // wheelType is what Ok in Filter Transport stores, so ticking a wheel box there does not
        // count here until that window is confirmed.
        if (p.state.wheelType == 0) {
            message(QStringLiteral("Need filter transport for Interlaced Filters "), 1);
            // Clearing a ticked box is a change and runs this step once more. The second pass
            // finds the box clear already, so it changes nothing and the recursion ends.
            Cycle->setChecked(false);
            return;
        }
        message(Cycle->isChecked()
                    ? QStringLiteral("Filters will cycle with one image through each until done")
                    : QStringLiteral("All images will be taken through a filter before moving to "
                                     "the next, starting with the clear filter"));
    });
    onClick(periodicDarks, [this] {
        ProgramState& s = p.state;
        if (s.wheelType == 0) {
            message(QStringLiteral("Need filter transport for Periodic Darks "), 1);
            periodicDarks->setChecked(false);
            // darkPending goes to 0 on each path that leaves the box clear, or a dark frame would
            // still be marked as pending.
            s.darkPending = 0;
            return;
        }
        if (!periodicDarks->isChecked()) {
            message(QStringLiteral("No automated periodic darks will be taken"));
            s.darkPending = 0;
            return;
        }
        // The wording follows Cycle as it stands now and is not renewed when Cycle changes later.
        message(Cycle->isChecked()
                    ? QStringLiteral("A Dark frame will be taken at the start of each filter "
                                     "cycle")
                    : QStringLiteral("A Dark frame will be taken between each filter change"));
        s.darkPending = 1;
    });
    onClick(ZOF, [this] {
        // "None" on the Filter Transport window; while that window is not open its boxes would
        // be rebuilt from wheelType, so wheelType answers without creating it.
        bool none = p.state.wheelType < 1 || p.state.wheelType > 3;
        // An open window answers from its box, which can differ from wheelType until Ok is
        // pressed: with wheelType 1 and None just ticked, ZOF is refused.
        if (FilterTransport* transport = p.forms.loaded<FilterTransport>())
            none = transport->usenone->isChecked();
        if (none) {
            // Only ticking is refused with a message. The clearing below runs the step again with
            // the box off, and that pass returns silently.
            if (ZOF->isChecked()) {
                message(QStringLiteral("Need filter transport for ZOF"), 1);
                ZOF->setChecked(false);
            }
            return;
        }
        message(ZOF->isChecked()
                    ? QStringLiteral("Pressing a filter button will change to the filter, 0 the "
                                     "other filter counts and set the current filter count to 1")
                    : QStringLiteral("Pressing a filter button will change to that filter and "
                                     "leave the current filter counts alone"));
    });
    onClick(Bin2x2, [this] { Bin2x2_Click(); });
}

// Takes the text first so that callers can leave out the status; displayMessage has the two the
// other way round.
void FocusMode::message(const QString& text, int16_t status) {
    p.displayMessage(status, text);
}

// The box already has its new state here, and selectModel passes it to frameSize. Running the
// click step of the current model again therefore keeps CameraType and resizes the arrays: type 1
// goes through SXL8_Click, which sets type 1 once more.
void FocusMode::Bin2x2_Click() {
    switch (p.state.CameraType) {
    case 1:
        p.forms.get<Defaults>().SXL8_Click();
        message(QStringLiteral("SXL8 in 2x2 Binned mode"));
        break;
    case 2:
        p.forms.get<Defaults>().HX516_Click();
        message(QStringLiteral("HX516 in 2x2 Binned mode"));
        break;
    case 3:
        p.forms.get<Defaults>().MX516_Click();
        break;
    default:
        break;
    }
    // Comes after the resize and runs for every CameraType, also one outside 1 to 3.
    p.forms.get<MainMenu>().Panic_Click(0);
}

// The six filter buttons are not handled here: FilterTransport sets their captions and pictures,
// since these depend on the wheel.
void FocusMode::load() {
    const bool pictures = p.forms.get<Iface>().Buttons->isChecked();
    // Each picture is two pixels smaller each way than its button: Command2 is 63 by 21 and gets
    // 61 by 19. Changing a button's size in the constructor means changing the picture size here
    // too.
    dressButton(Command2, pictures, QStringLiteral("Keep As Dark"), resourcePicture(113, {61, 19}));
    dressButton(Command4, pictures, QStringLiteral("Subtract Dark"),
                resourcePicture(106, {60, 19}));
    dressButton(SetupDirs, pictures, QStringLiteral("File Locations"),
                wordPicture(QStringLiteral("Dirs"), {116, 17}));
    dressButton(ResetRun, pictures, QStringLiteral("Reset"),
                wordPicture(QStringLiteral("Reset"), {36, 17}));
    dressButton(QuickSave, pictures, QStringLiteral("Save This"),
                wordPicture(QStringLiteral("Save"), {116, 19}));
}

} // namespace ombrel::app
