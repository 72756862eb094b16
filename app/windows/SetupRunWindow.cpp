/*
 * Builds the tool window where the operator sets up an imaging run, and keeps it in step with the
 * program state. The constructor makes the controls, connects their handlers to the core and then
 * calls refresh() for the first values. Input goes from a control through its handler into the
 * core, and refresh() brings results back by copying p.state into the controls. Button looks are
 * tracked apart from values: refresh() calls load() when the picture setting differs from the one
 * last dressed for, and dressTakeDarks() remembers what it last applied. refresh() uses the
 * control pointers unchecked, so the controls must exist before it runs.
 */
#include "app/windows/SetupRunWindow.hpp"

#include "app/windows/DirectorySetupWindow.hpp"
#include "app/windows/Forms.hpp"
#include "app/windows/Program.hpp"

#include "app/windows/ButtonPictures.hpp"
#include "app/windows/Program.hpp"

namespace ombrel::app {

// Entry i is the tip of filterButtons[i], so entry 0 goes with position 1 and entry 5 with
// position 6. Reordering the table would move the tips to other buttons.
static const char* const kFilterTips[6] = {
    "Press to switch to the clear filter. This position also used for no filters.",
    "Press to switch to the OIII filter",
    "Press to switch to the opaue filter (for dark frames)",
    "Press to switch to the red filter",
    "Press to switch to the green filter",
    "Press to switch to the blue filter",
};

QString takeDarksCaption(bool underway) {
    return underway ? QStringLiteral("Stop Darks") : QStringLiteral("Take Darks...");
}

// The layout is in fixed pixels, with each frame placed just below the one before. The last frame
// ends at 476 + 84 = 560, two pixels short of the window's fixed height of 562, and the frames
// span 2 to 128 of its 130 pixels of width. A control added at the foot therefore needs the fixed
// height raised as well.
SetupRunWindow::SetupRunWindow(Program& program)
    : Form(program, "FocusMode", QStringLiteral("Setup Run")) {
    hideOnClose = true;
    // CustomizeWindowHint turns off the default title bar hints, so only the title asked for here
    // is requested, without close, minimise or maximise buttons.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The 8 point font is set on the window and reaches the child controls by Qt's font
    // inheritance. The text boxes are the exception: they are given boxFont, the same font at 9.75
    // points, one by one.
    QFont small = font();
    small.setPointSizeF(8);
    setFont(small);
    QFont boxFont = font();
    boxFont.setPointSizeF(9.75);

    // Controls made with a frame as parent are positioned relative to that frame, not to the
    // window, so a whole group can be moved by changing the frame's rectangle alone.
    QGroupBox* exposure =
        makeFrame(this, "Frame1", QStringLiteral("Exposure Setup"), QRect(2, 0, 126, 158));
    static const char* const filterNames[6] = {"filter1", "filter2", "filter3",
                                               "filter4", "filter5", "filter6"};
    static const char* const qtyNames[6] = {"Qty1", "Qty2", "Qty3", "Qty4", "Qty5", "Qty6"};
    static const char* const prefixNames[6] = {"prefix1", "prefix2", "prefix3",
                                               "prefix4", "prefix5", "prefix6"};
    static const char* const standard[6] = {"Clear", "Flat", "Dark", "Red", "Green", "Blue"};
    for (int i = 0; i < 6; ++i) {
        // Rows are 20 pixels apart and their controls 19 high. The last one starts at 16 + 5 * 20
        // = 116 and ends at 135, just above the check boxes at 137, so a seventh row would not fit
        // without moving them.
        const int y = 16 + i * 20;
        // The standard captions are only a start: refresh() dresses the button with the wheel
        // state's caption for this position before the constructor returns.
        filterButtons[i] = makeButton(exposure, filterNames[i], QString::fromLatin1(standard[i]),
                                      QRect(4, y, 43, 19), QString::fromLatin1(kFilterTips[i]));
        quantityBoxes[i] = makeText(
            exposure, qtyNames[i], QStringLiteral("Quantity %1").arg(i + 1), QString(),
            QRect(50, y, 34, 19),
            i == 0 ? QStringLiteral("Number of images to take with mono filter or no filter")
                   : QStringLiteral("Qty of images to take with this filter"));
        suffixBoxes[i] =
            makeText(exposure, prefixNames[i], QStringLiteral("Suffix %1").arg(i + 1), QString(),
                     QRect(87, y, 35, 19),
                     QStringLiteral("Filename suffix for images taken with this filter"));
        for (QLineEdit* box : {quantityBoxes[i], suffixBoxes[i]}) {
            box->setFont(boxFont);
            greenOnBlack(box);
        }
    }
    zeroOtherFiltersBox =
        makeCheck(exposure, "ZOF", QStringLiteral("ZOF"), QRect(4, 137, 42, 17),
                  QStringLiteral("Zero Other Filter. Sets other filter quantities to 0 when a "
                                 "filter button is pressed."));
    interlacedBox =
        makeCheck(exposure, "Cycle", QStringLiteral("IF"), QRect(48, 137, 34, 17),
                  QStringLiteral("Interlace Filters. Take only one image through each filter "
                                 "and repeat until finished"));
    periodicDarksBox = makeCheck(
        exposure, "periodicDarks", QStringLiteral("FD"), QRect(84, 137, 38, 17),
        QStringLiteral("Framing Darks. Take a Dark Frame before filter changes or at the start of "
                       "each filter cycle (Interlaced)"));

    keepAsDarkButton =
        makeButton(this, "Command2", QStringLiteral("Keep As Dark"), QRect(2, 160, 63, 21),
                   QStringLiteral("Keep the current image as a dark frame. Full or Focus "
                                  "Modes"));
    subtractDarkButton =
        makeButton(this, "Command4", QStringLiteral("Subtract Dark"), QRect(66, 160, 62, 21),
                   QStringLiteral("Subtract dark frame from current image. Full or Focus "
                                  "modes"));

    QGroupBox* files =
        makeFrame(this, "Frame2", QStringLiteral("File Options"), QRect(2, 182, 126, 100));
    directoriesButton =
        makeButton(files, "SetupDirs", QStringLiteral("File Locations"), QRect(4, 15, 118, 19),
                   QStringLiteral("Setup the Save and Open directories"));
    makeLabel(files, "Label1", QStringLiteral("FilePref"), QRect(4, 37, 42, 16));
    // The "IMG-" and the zeros given to the boxes of this frame are replaced by the state's values
    // in the refresh() that ends the constructor. Changing a default here would not change what a
    // run uses.
    filePrefixBox = makeText(files, "fileprefix", QStringLiteral("File prefix"),
                             QStringLiteral("IMG-"), QRect(46, 36, 76, 19),
                             QStringLiteral("Filename prefix to use for all saved images"));
    makeLabel(files, "Label2", QStringLiteral("Start"), QRect(4, 57, 42, 16));
    startNumberBox =
        makeText(files, "fromfile", QStringLiteral("Start number"), QStringLiteral("0"),
                 QRect(46, 56, 76, 19),
                 QStringLiteral("Starting File Number. CAUTION: Resetting to 0 can cause "
                                "files to be overwritten. "));
    makeLabel(files, "Label3", QStringLiteral("Saved"), QRect(4, 77, 42, 16));
    totalCountBox = makeText(files, "totalcount", QStringLiteral("Images saved"),
                             QStringLiteral("0"), QRect(46, 76, 36, 19),
                             QStringLiteral("The number of images saved since last reset. "));
    // The count is output only: no edit handler is connected to this box below, and refresh()
    // fills it from the run's total.
    totalCountBox->setReadOnly(true);
    resetRunButton =
        makeButton(files, "ResetRun", QStringLiteral("Reset"), QRect(84, 76, 38, 19),
                   QStringLiteral("Reset the Image run. Filecount added to Starting."));
    for (QLineEdit* box : {filePrefixBox, startNumberBox, totalCountBox}) {
        box->setFont(boxFont);
        greenOnBlack(box);
    }

    QGroupBox* mouse =
        makeFrame(this, "Frame3", QStringLiteral("MouseNumbers"), QRect(2, 283, 126, 40));
    countIncrementBox = makeText(mouse, "countIncrement", QStringLiteral("Increment"),
                                 QStringLiteral("1"), QRect(4, 16, 50, 19),
                                 QStringLiteral("The amount to change numbers by when the + and - "
                                                "buttons are pressed"));
    countIncrementBox->setFont(boxFont);
    greenOnBlack(countIncrementBox);
    countUpButton = makeButton(mouse, "countup", QStringLiteral("+"), QRect(58, 16, 31, 19));
    speakAs(countUpButton, QStringLiteral("Increment up"));
    countDownButton = makeButton(mouse, "countback", QStringLiteral("-"), QRect(91, 16, 31, 19));
    speakAs(countDownButton, QStringLiteral("Increment down"));

    QGroupBox* save =
        makeFrame(this, "Frame4", QStringLiteral("Save Options"), QRect(2, 324, 126, 150));
    saveImagesBox =
        makeCheck(save, "savethem", QStringLiteral("Save All"), QRect(4, 15, 118, 17),
                  QStringLiteral("If not checked and not continuous, only one image will be "
                                 "taken in full mode. All images automatically saved if "
                                 "checked."));
    bin2x2Box = makeCheck(save, "Bin2x2", QStringLiteral("Bin 2x2"), QRect(4, 32, 118, 17),
                          QStringLiteral("Switch 2x2 binning on or off"));
    repeatRunBox = makeCheck(save, "Continuous", QStringLiteral("Continue"), QRect(4, 49, 118, 17),
                             QStringLiteral("Continuous integrate. Affects full and focusmode"));
    interruptsOffBox =
        makeCheck(save, "Interrupts", QStringLiteral("Ints Off"), QRect(4, 66, 118, 17),
                  QStringLiteral("Turn Interrupts Off when retreiving camera data. "
                                 "Unchecked leaves interrupts on. Affects focusmode as "
                                 "well"));
    subtractDarksBox =
        makeCheck(save, "focusdark", QStringLiteral("Dark Subtract"), QRect(4, 83, 118, 17));
    saveProcessedBox =
        makeCheck(save, "saveProcessed", QStringLiteral("Save Processed"), QRect(4, 100, 118, 17),
                  QStringLiteral("Save images post-processing"));
    saveThisButton =
        makeButton(save, "QuickSave", QStringLiteral("Save This"), QRect(4, 121, 118, 21),
                   QStringLiteral("Save the current image. Full or focus mode."));

    // The dark library's frame went under the save options, in the room the design left at the
    // foot of the window and a little more.
    QGroupBox* darkLibrary =
        makeFrame(this, "Frame5", QStringLiteral("Dark Library"), QRect(2, 476, 126, 84));
    takeDarksButton = makeButton(
        darkLibrary, "TakeDarks", takeDarksCaption(false), QRect(4, 15, 118, 21),
        QStringLiteral("Take darks of the frame and exposure in use and keep their median as a "
                       "master dark in the dark library"));
    makeLabel(darkLibrary, "Label4", QStringLiteral("Combine"), QRect(4, 41, 44, 16));
    // The limits 3 and 64 are repeated in the tip's text, so both have to be changed together.
    darksCountBox = makeCount(darkLibrary, "DarksCount", QStringLiteral("Darks to combine"), 3, 64,
                              QRect(50, 39, 72, 19),
                              QStringLiteral("How many darks Take Darks takes and combines into "
                                             "a master dark (3 to 64)"));
    darksCountBox->setSuffix(QStringLiteral(" darks"));
    darksCountBox->setFont(boxFont);
    greenOnBlack(darksCountBox);
    repairHotPixelsBox = makeCheck(
        darkLibrary, "RepairHotPixels", QStringLiteral("Repair Hot Pixels"), QRect(4, 62, 118, 17),
        QStringLiteral("Replace the hot pixels the dark library knows by their "
                       "neighbours in every image read, before it is saved or shown"));

    // 1950 x 7605 twips as designed and 55 pixels for the dark library; the window manager's
    // frame comes on top.
    setFixedSize(130, 562);

    fitCaptions();

    // --- the operator's input goes to the core, which runs the steps ---
    core::Core& core = p.core;
    // core and plan are references, so the handlers that capture them by reference are bound to
    // the objects inside the program's core and not to locals of this constructor. Those objects
    // have to outlive the window's handlers.
    core::RunPlan& plan = core.runPlan;
    for (size_t i = 0; i < 6; ++i) {
        // The row index is captured by value because the loop variable is gone by the time the
        // operator types. Each handler thus keeps its own row.
        onEdited(quantityBoxes[i], [&plan, i](const QString& text) { plan.setQuantity(i, text); });
        onEdited(suffixBoxes[i], [&plan, i](const QString& text) { plan.setFileSuffix(i, text); });
    }
    onEdited(filePrefixBox, [&plan](const QString& text) { plan.setFilePrefix(text); });
    onEdited(startNumberBox, [&plan](const QString& text) { plan.setStartNumber(text); });
    // Digits only, and counted with the mouse.
    for (size_t i = 0; i < 6; ++i)
        numericBox(p, quantityBoxes[i], core::quantityBox(i));
    // Seven boxes are registered as numeric in this constructor: the six quantities, each with the
    // MouseBox that quantityBox(i) gives for its row, and the start number. The increment box
    // below is not one of them and just hands its text to the plan.
    numericBox(p, startNumberBox, core::MouseBox::StartNumber);
    onEdited(countIncrementBox, [&plan](const QString& text) { plan.setCountIncrement(text); });
    onToggled(repeatRunBox, [&core](bool on) { core.runPlan.setRepeatRun(on); });
    onToggled(interruptsOffBox, [&core](bool on) { core.runPlan.setInterruptsOff(on); });
    onToggled(saveProcessedBox, [&core](bool on) { core.runPlan.setSaveProcessed(on); });
    onToggled(saveImagesBox, [&core](bool on) { core.runPlan.setSaveImages(on); });
    onToggled(interlacedBox, [&core](bool on) { core.runPlan.setInterlaced(on); });
    onToggled(periodicDarksBox, [&core](bool on) { core.runPlan.setPeriodicDarks(on); });
    onToggled(zeroOtherFiltersBox, [&core](bool on) { core.runPlan.setZeroOtherFilters(on); });
    // Binning belongs to the camera and dark subtraction to the darks, not to the run plan.
    // refresh() likewise reads these two from p.state.camera and p.state.frames instead of
    // p.state.setupRun.
    onToggled(bin2x2Box, [&core](bool on) { core.camera.setBin2x2(on); });
    onToggled(subtractDarksBox, [&core](bool on) { core.darks.setSubtractDarks(on); });
    onClick(keepAsDarkButton, [&core] { core.darks.keepAsDark(); });
    onClick(subtractDarkButton, [&core] { core.darks.subtractKeptDark(); });
    for (size_t i = 0; i < 6; ++i) {
        filenameBox(p, suffixBoxes[i]);
        // The filter wheel counts positions from 1 while the arrays here count from 0, so the
        // first button asks for filter 1 and the last, with i = 5, for filter 6.
        onClick(filterButtons[i],
                [&core, i] { core.filterWheel.chooseFilter(static_cast<int>(i) + 1); });
    }
    filenameBox(p, filePrefixBox);
    onClick(saveThisButton, [&core] { core.runSequencer.saveShownImage(); });
    onClick(directoriesButton, [this] { p.forms.get<DirectorySetupWindow>().showCentred(); });
    // The run and its journal are reset only when mayDiscardInterruptedRun() returns true.
    // Otherwise the handler ends there and leaves both as they are.
    onClick(resetRunButton, [this, &core] {
        if (p.mayDiscardInterruptedRun()) core.runSequencer.resetRunAndJournal();
    });
    // The two count buttons pass neither a box nor an amount. Which number changes, and by how
    // much, is left to the core's numberBoxes.
    onClick(countUpButton, [&core] { core.numberBoxes.incrementUp(); });
    onClick(countDownButton, [&core] { core.numberBoxes.incrementDown(); });
    // One button both starts and stops the series. Its caption is not changed here but follows
    // darkSeries.underway at the next refresh.
    onClick(takeDarksButton, [this] { p.toggleTakeDarks(); });
    onCounted(darksCountBox, [&core](int count) { core.darks.setDarksToTake(count); });
    onToggled(repairHotPixelsBox, [&core](bool on) { core.darks.setRepairHotPixels(on); });
    // This has to stay last, since refresh() touches controls from every frame built above.
    refresh();
}

// Safe to repeat, as it takes everything from p.state and keeps no values of its own. A new
// control that shows state needs a line here as well as a handler in the constructor, or it would
// not follow changes made elsewhere.
void SetupRunWindow::refresh() {
    const core::SetupRunValues& r = p.state.setupRun;
    const bool pictures = p.state.iface.pictureButtons;
    for (size_t i = 0; i < 6; ++i) {
        showValue(quantityBoxes[i], r.quantities[i].text());
        showValue(suffixBoxes[i], r.fileSuffixes[i]);
        const core::WheelState& rows = p.state.wheel;
        // A disabled row loses its quantity, button and suffix together. The suffix box needs
        // suffixEnabled too, so a row with rowEnabled true and suffixEnabled false still takes a
        // quantity but no suffix.
        quantityBoxes[i]->setEnabled(rows.rowEnabled[i]);
        filterButtons[i]->setEnabled(rows.rowEnabled[i]);
        suffixBoxes[i]->setEnabled(rows.rowEnabled[i] && rows.suffixEnabled[i]);
        const QString& caption = rows.filterCaptions[i];
        // Five "NA" buttons must still be told apart by a screen reader.
        filterButtons[i]->setProperty("spokenName",
                                      QStringLiteral("Filter %1: %2").arg(i + 1).arg(caption));
        // The filter buttons are dressed on each refresh because their captions come from the
        // wheel state, which is why load() leaves them out. A disabled row gets the picture for
        // "None" but is still passed its own caption.
        dressButton(filterButtons[i], pictures, caption,
                    wordPicture(rows.rowEnabled[i] ? caption : QStringLiteral("None")));
    }
    showValue(filePrefixBox, r.filePrefix);
    showValue(startNumberBox, r.startNumber.text());
    showValue(totalCountBox, r.totalCount.text());
    showValue(countIncrementBox, r.countIncrement.text());
    showValue(zeroOtherFiltersBox, r.zeroOtherFilters);
    showValue(interlacedBox, r.interlaced);
    showValue(periodicDarksBox, r.periodicDarks);
    showValue(saveImagesBox, r.saveImages);
    showValue(bin2x2Box, p.state.camera.bin2x2);
    showValue(repeatRunBox, r.repeatRun);
    showValue(interruptsOffBox, r.interruptsOff);
    showValue(subtractDarksBox, p.state.frames.subtractDarks);
    showValue(saveProcessedBox, r.saveProcessed);
    showValue(darksCountBox, p.state.frames.darksToTake);
    showValue(repairHotPixelsBox, p.state.frames.repairHotPixels);
    // The series under way keeps the count it began with.
    darksCountBox->setEnabled(!p.state.darkSeries.underway);
    dressTakeDarks();
    // Catches a change of the picture setting. dressedWithPictures_ starts false, so with pictures
    // off the captions given in the constructor simply stay, and with pictures on the
    // constructor's own refresh() already leads to load().
    if (pictures != dressedWithPictures_) load();
}

// Kept apart from load() because this button depends on two values, the series and the picture
// setting. takeDarksDressed_ starts empty and an empty optional equals no pair, so the first call
// goes through. With pictures off it stores (false, false); when a series starts, (true, false)
// differs and the button becomes "Stop Darks"; later refreshes return early until the series ends.
void SetupRunWindow::dressTakeDarks() {
    const bool underway = p.state.darkSeries.underway;
    const bool pictures = p.state.iface.pictureButtons;
    // Dressed again only when its caption or look changes: a refresh follows every change.
    if (takeDarksDressed_ == std::pair(underway, pictures)) return;
    takeDarksDressed_ = std::pair(underway, pictures);
    dressButton(takeDarksButton, pictures, takeDarksCaption(underway),
                wordPicture(underway ? QStringLiteral("Stop Darks") : QStringLiteral("Darks"),
                            takeDarksButton->size()));
}

void SetupRunWindow::load() {
    const bool pictures = p.state.iface.pictureButtons;
    // Recorded so that the comparison at the end of refresh() settles. Without it, switching
    // pictures on would make each later refresh dress all these buttons again.
    dressedWithPictures_ = pictures;
    // Pictures are requested for the button's size at this moment. Nothing here dresses the button
    // again if only its size changes, which holds as long as the layout is fixed.
    dressButton(keepAsDarkButton, pictures, QStringLiteral("Keep As Dark"),
                resourcePicture(113, keepAsDarkButton->size()));
    dressButton(subtractDarkButton, pictures, QStringLiteral("Subtract Dark"),
                resourcePicture(106, subtractDarkButton->size()));
    dressButton(directoriesButton, pictures, QStringLiteral("File Locations"),
                wordPicture(QStringLiteral("Dirs"), directoriesButton->size()));
    dressButton(resetRunButton, pictures, QStringLiteral("Reset"),
                wordPicture(QStringLiteral("Reset"), resetRunButton->size()));
    dressButton(saveThisButton, pictures, QStringLiteral("Save This"),
                wordPicture(QStringLiteral("Save"), saveThisButton->size()));
    dressButton(countUpButton, pictures, QStringLiteral("+"),
                resourcePicture(117, countUpButton->size()));
    dressButton(countDownButton, pictures, QStringLiteral("-"),
                resourcePicture(114, countDownButton->size()));
    // Makes load() complete when it is called on its own. When it is called from refresh(), the
    // pair is already up to date and this returns at once.
    dressTakeDarks();
}

} // namespace ombrel::app
