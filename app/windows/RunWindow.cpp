/*
 * Builds a narrow, fixed-size tool window of controls and ties it to the core in both directions.
 * Input goes from a control's signal to a core method, and refresh() copies the core's state back
 * into the controls, so the state and not the widget is the authority. The exposure texts are the
 * exception: showScale() works them out from a slider, its scale list and a factor in the core's
 * state. The constructor must create the controls before it connects them and calls refresh(),
 * because refresh() uses their pointers unchecked. load() then sets both scales to their starting
 * choice and dresses the buttons.
 */
#include "app/windows/RunWindow.hpp"

#include "app/windows/ButtonPictures.hpp"
#include "app/windows/FocusStarWindow.hpp"

#include "app/windows/MainWindow.hpp"
#include "app/windows/Program.hpp"
#include <algorithm>

#include <cmath>

namespace ombrel::app {

// The range starts at 1, so the exposure that showScale() computes is at least one step and not
// zero. The values are set before the constructor connects valueChanged, so building a slider
// sends nothing to the core. The parent owns the slider, as Qt does for every child widget.
static QScrollBar* makeSlider(QWidget* parent, const char* name, const QString& spoken,
                              QRect geometry) {
    auto* slider = new QScrollBar(Qt::Horizontal, parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setRange(1, 100);
    slider->setPageStep(10);
    slider->setValue(1);
    slider->setGeometry(geometry);
    slider->setAccessibleName(spoken);
    return slider;
}

// The order of the items is a contract: the index itself is what goes to chooseExposureScale() and
// what refresh() compares with the state's scale, and showScale() takes index 0 for minutes. Index
// 1, Seconds, is the starting choice here and again in load(). Adding or moving an entry means
// changing all of these together.
static QComboBox* makeScaleList(QWidget* parent, const char* name, const QString& spoken,
                                QRect geometry, const QString& tip) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->addItems({QStringLiteral("Minutes"), QStringLiteral("Seconds"), QStringLiteral("10ths"),
                    QStringLiteral("100ths")});
    list->setCurrentIndex(1);
    list->setGeometry(geometry);
    list->setToolTip(tip);
    list->setAccessibleName(spoken);
    return list;
}

// A box that only the program fills. Read-only and disabled keep the operator out, yet setText()
// still works on it, which is how showScale() writes the exposure.
static QLineEdit* makeLocked(QWidget* parent, const char* name, const QString& spoken,
                             QRect geometry, const QString& tip) {
    QLineEdit* box = makeText(parent, name, spoken, QString(), geometry, tip);
    box->setReadOnly(true);
    box->setEnabled(false);
    box->setAlignment(Qt::AlignCenter);
    return box;
}

// Three stages whose order matters: create the controls, connect them, then refresh(). The texts
// and ticks given while creating are placeholders that reach no core method, since nothing is
// connected yet, and the closing refresh() replaces them with the state's values.
RunWindow::RunWindow(Program& program) : Form(program, "FullFrame", QStringLiteral("Run")) {
    hideOnClose = true;
    // CustomizeWindowHint drops the default title bar hints and only the title is asked for again,
    // so the window requests no close, minimise or maximise button.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QFont small = font();
    small.setPointSizeF(8);
    setFont(small);

    // The layout is in fixed pixels, each QRect being relative to its own parent. The groups are
    // stacked by hand: this one ends at 0 + 56 = 56 and the exposure frames start at 58, they end
    // at 136 and the mode buttons start at 139, and so on down to Resume Run, which ends at 487 +
    // 18 = 505 in a window 507 high. Making one group taller means moving everything below it and
    // the fixed height too.
    QGroupBox* wait =
        makeFrame(this, "Frame4", QStringLiteral("Wait before taking"), QRect(2, 0, 126, 56));
    waitBox = makeText(wait, "waittext", QStringLiteral("Wait seconds"), QStringLiteral("15"),
                       QRect(4, 16, 34, 19),
                       QStringLiteral("Wait for this many seconds before taking images"));
    greenOnBlack(waitBox);
    // Nothing in this window ties Once and Always together: each has its own setter in runPlan,
    // and refresh() shows both as the state has them.
    waitOnceBox = makeCheck(wait, "waitonce", QStringLiteral("Once"), QRect(44, 15, 78, 17),
                            QStringLiteral("Only wait before the first image."));
    waitAlwaysBox = makeCheck(wait, "waitalways", QStringLiteral("Always"), QRect(44, 34, 78, 17),
                              QStringLiteral("Wait before every image"));

    // The two exposure frames lie on the same spot; the focus display decides which shows.
    focusExposuresFrame =
        makeFrame(this, "Frame3", QStringLiteral("Focus Exposures"), QRect(2, 58, 126, 78));
    focusExposureText =
        makeLocked(focusExposuresFrame, "exptext2", QStringLiteral("Focus exposure"),
                   QRect(4, 15, 118, 19), QStringLiteral("The currently set exposure"));
    focusScaleList = makeScaleList(focusExposuresFrame, "Exptimef",
                                   QStringLiteral("Focus time scale"), QRect(4, 36, 118, 20),
                                   QStringLiteral("Time Scale to apply to the exposure time"));
    focusSliderBar = makeSlider(focusExposuresFrame, "HScroll2",
                                QStringLiteral("Focus exposure time"), QRect(4, 58, 118, 15));
    fullFrameExposuresFrame =
        makeFrame(this, "Frame7", QStringLiteral("Full Frame Exposures"), QRect(2, 58, 126, 78));
    fullFrameExposureText = makeLocked(
        fullFrameExposuresFrame, "exptext", QStringLiteral("Full frame exposure"),
        QRect(4, 15, 118, 19), QStringLiteral("Exposeure time for full-frame integrations"));
    fullFrameScaleList = makeScaleList(
        fullFrameExposuresFrame, "ExpTime", QStringLiteral("Full frame time scale"),
        QRect(4, 36, 118, 20), QStringLiteral("Time scale to apply to the exposure time"));
    fullFrameSliderBar =
        makeSlider(fullFrameExposuresFrame, "HScroll1", QStringLiteral("Full frame exposure time"),
                   QRect(4, 58, 118, 15));
    // Only a starting point, so that the two overlapping frames are not both showing; refresh()
    // sets both from the focus display flag.
    fullFrameExposuresFrame->hide();

    startStopButton =
        makeButton(this, "Command6", QStringLiteral("Start Focus"), QRect(2, 139, 63, 24),
                   QStringLiteral("Start, Pause or Stop the current run. Full or Focus "
                                  "Mode"));
    focusDisplayButton =
        makeButton(this, "hideframe", QStringLiteral("Focus Off"), QRect(66, 139, 62, 24),
                   QStringLiteral("Turm Focus mode on or off"));

    stretchFrame =
        makeFrame(this, "Stretch", QStringLiteral("Pixel Values"), QRect(2, 165, 126, 96));
    makeLabel(stretchFrame, "Label5", QStringLiteral("Min"), QRect(4, 17, 22, 16));
    stretchMinBox = makeText(stretchFrame, "minstretch", QStringLiteral("Min"), QStringLiteral("0"),
                             QRect(26, 16, 34, 19),
                             QStringLiteral("Minimum pixel value to use for the stretch. (0-255)"));
    makeLabel(stretchFrame, "Label6", QStringLiteral("Max"), QRect(64, 17, 24, 16));
    stretchMaxBox = makeText(stretchFrame, "maxstretch", QStringLiteral("Max"),
                             QStringLiteral("100"), QRect(88, 16, 34, 19),
                             QStringLiteral("Maximum pixel value to use for the linear stretch  "
                                            "(0-255_"));
    greenOnBlack(stretchMinBox);
    greenOnBlack(stretchMaxBox);
    applyStretchBox =
        makeCheck(stretchFrame, "ApplyStretch", QStringLiteral("Apply"), QRect(4, 37, 56, 17),
                  QStringLiteral("Apply a linear stretch to the focus frame in "
                                 "real-time"));
    // Made before the connection to setApplyStretch(), so this tick does not reach the core;
    // refresh() sets the box from the state.
    applyStretchBox->setChecked(true);
    autoStretchBox = makeCheck(stretchFrame, "Auto", QStringLiteral("Auto"), QRect(62, 37, 60, 17),
                               QStringLiteral("Automatically determine the Max and Min values "));
    limitsAs16BitBox = makeCheck(stretchFrame, "zfocus", QStringLiteral("ZF"), QRect(4, 55, 56, 17),
                                 QStringLiteral("Show Min/Max as 16-bit values"));
    extremeStretchButton = makeButton(stretchFrame, "Dimbutton", QStringLiteral("X"),
                                      QRect(96, 54, 26, 19), QStringLiteral("Xtreme stretch"));
    autoStretchNowButton = makeButton(
        stretchFrame, "AutoStretchFull", QStringLiteral("AutoStretch Now"), QRect(4, 74, 118, 19),
        QStringLiteral("Autoc Min-Max stretch the current image. Affects "
                       "full or focus mode."));

    focusPlaceFrame =
        makeFrame(this, "Frame2", QStringLiteral("Focus Size and Pos"), QRect(2, 263, 126, 146));
    makeLabel(focusPlaceFrame, "Label7", QStringLiteral("X"), QRect(28, 13, 20, 14));
    makeLabel(focusPlaceFrame, "Label8", QStringLiteral("Y"), QRect(62, 13, 20, 14));
    makeLabel(focusPlaceFrame, "Label9", QStringLiteral("Offset"), QRect(90, 13, 34, 14));
    makeLabel(focusPlaceFrame, "Label10", QStringLiteral("P"), QRect(4, 30, 10, 16));
    makeLabel(focusPlaceFrame, "Label11", QStringLiteral("S"), QRect(4, 50, 10, 16));
    focusXBox =
        makeText(focusPlaceFrame, "FocusXPos", QStringLiteral("Focus X"), QStringLiteral("214"),
                 QRect(16, 28, 35, 19), QStringLiteral("The current Frame X position in pixels"));
    focusYBox =
        makeText(focusPlaceFrame, "FocusYPos", QStringLiteral("Focus Y"), QStringLiteral("214"),
                 QRect(52, 28, 35, 19), QStringLiteral("The current Frame Y position in pixels"));
    focusMoveStepBox =
        makeText(focusPlaceFrame, "FocusXOffset", QStringLiteral("Move by"), QStringLiteral("5"),
                 QRect(90, 28, 32, 19), QStringLiteral("The number of pixels to move the frame."));
    focusWidthBox = makeText(focusPlaceFrame, "FocusXSize", QStringLiteral("Focus width"),
                             QStringLiteral("100"), QRect(16, 48, 35, 19),
                             QStringLiteral("The current X-size of the frame in pixels"));
    focusHeightBox = makeText(focusPlaceFrame, "focusYSize", QStringLiteral("Focus height"),
                              QStringLiteral("100"), QRect(52, 48, 35, 19),
                              QStringLiteral("The current Y size of the frame in pixels"));
    focusSizeStepBox = makeText(focusPlaceFrame, "focusXSizeOffset", QStringLiteral("Size step"),
                                QStringLiteral("5"), QRect(90, 48, 32, 19),
                                QStringLiteral("The number of pixels to change the size of the "
                                               "frame."));
    // Position and size are display only and change through the buttons below. The two step boxes
    // are left out of this list because the operator types in them.
    for (QLineEdit* box : {focusXBox, focusYBox, focusWidthBox, focusHeightBox})
        box->setReadOnly(true);
    for (QLineEdit* box :
         {focusXBox, focusYBox, focusMoveStepBox, focusWidthBox, focusHeightBox, focusSizeStepBox})
        greenOnBlack(box);
    // Left, right, up, down is the order shared by this table, the spoken names and the four click
    // handlers, which use the indexes 0 to 3 directly; reorder one and the others must follow. The
    // arrows lie outside Latin-1, hence fromUtf8() where other literals use fromLatin1().
    static const char* const arrows[4] = {"\u2190", "\u2192", "\u2191", "\u2193"};
    // The buttons stand 30 pixels apart, at x = 4, 34, 64 and 94. The temporary made by toLatin1()
    // lives until the whole makeButton() call is done, so the name pointer is good during the call
    // but must not be kept after it.
    for (int i = 0; i < 4; ++i)
        moveButtons[i] =
            makeButton(focusPlaceFrame, QStringLiteral("movement_%1").arg(i).toLatin1().constData(),
                       QString::fromUtf8(arrows[i]), QRect(4 + i * 30, 71, 28, 21));
    static const char* const directions[4] = {"Move left", "Move right", "Move up", "Move down"};
    for (int i = 0; i < 4; ++i)
        moveButtons[static_cast<size_t>(i)]->setAccessibleName(QString::fromLatin1(directions[i]));
    centreFocusButton =
        makeButton(focusPlaceFrame, "centerFocus", QStringLiteral("C"), QRect(4, 95, 28, 21),
                   QStringLiteral("Center the Frame at it's current size"));
    defaultFocusButton =
        makeButton(focusPlaceFrame, "defaultFocus", QStringLiteral("D"), QRect(34, 95, 28, 21),
                   QStringLiteral("Default frame size and position. 100x100 pixels "
                                  "and centered."));
    enlargeFocusButton =
        makeButton(focusPlaceFrame, "upSize", QStringLiteral("+"), QRect(64, 95, 28, 21),
                   QStringLiteral("Make the frame Bigger by S-Offset pixels"));
    shrinkFocusButton =
        makeButton(focusPlaceFrame, "downSize", QStringLiteral("-"), QRect(94, 95, 28, 21),
                   QStringLiteral("Make the frame Smaller by S-Offset pixels"));
    heartbeatBox = makeText(focusPlaceFrame, "update", QStringLiteral("Arrow keys"),
                            QStringLiteral("/"), QRect(4, 120, 22, 19),
                            QStringLiteral("Click  here to use the keyboard arrow keys"));
    heartbeatBox->setReadOnly(true);
    greenOnBlack(heartbeatBox);

    reticleFrame = makeFrame(this, "FocusFile", QStringLiteral("Reticle "), QRect(2, 411, 126, 46));
    reticleButton = makeButton(reticleFrame, "XhairsOn", QStringLiteral("Reticle Off"),
                               QRect(4, 16, 60, 23), QStringLiteral("Hide/Show Reticle "));
    enlargeReticleButton =
        makeButton(reticleFrame, "BBigger", QStringLiteral("+"), QRect(66, 16, 18, 23),
                   QStringLiteral("Increase the reticle size by S-Offset"));
    makeLabel(reticleFrame, "Label12", QStringLiteral("Size"), QRect(86, 19, 20, 16));
    shrinkReticleButton =
        makeButton(reticleFrame, "Bsmaller", QStringLiteral("-"), QRect(106, 16, 17, 23),
                   QStringLiteral("Decrese the reticle size by S-Offset"));

    focusAidButton =
        makeButton(this, "focusStar", QStringLiteral("Focus Star"), QRect(2, 461, 126, 24),
                   QStringLiteral("HFD and FWHM of the focus star, and their graph"));
    resumeRunButton =
        makeButton(this, "ResumeRun", QStringLiteral("Resume Run"), QRect(2, 487, 126, 18),
                   QStringLiteral("Continue the run that was interrupted, taking only the images "
                                  "it still lacks"));
    // Off until refresh() has asked the run sequencer whether there is a run to continue.
    resumeRunButton->setEnabled(false);

    // 1950 x 7605 twips as designed; the window manager's frame comes on top.
    setFixedSize(130, 507);
    // One-character captions need a spoken name of their own, above all "+" and "-", which each
    // stand on two buttons: one for the focus frame and one for the reticle.
    speakAs(centreFocusButton, QStringLiteral("Centre the focus frame"));
    speakAs(defaultFocusButton, QStringLiteral("Default focus frame"));
    speakAs(enlargeFocusButton, QStringLiteral("Bigger focus frame"));
    speakAs(shrinkFocusButton, QStringLiteral("Smaller focus frame"));
    speakAs(enlargeReticleButton, QStringLiteral("Bigger reticle"));
    speakAs(shrinkReticleButton, QStringLiteral("Smaller reticle"));
    speakAs(extremeStretchButton, QStringLiteral("Xtreme stretch"));

    // Every caption the two mode buttons take must fit, not only the first.
    startStopButton->setText(QStringLiteral("Start Full Frame"));
    focusDisplayButton->setText(QStringLiteral("Focus Mode Off"));
    fitCaptions();
    // Back to the captions that match the starting values of shownStartStop_ and
    // shownFocusDisplay_. refresh() compares the state with those two fields, so caption and field
    // must agree from the start.
    startStopButton->setText(QStringLiteral("Start Focus"));
    focusDisplayButton->setText(QStringLiteral("Focus Off"));

    // --- the operator's input goes to the core, which runs the steps ---
    core::Core& core = p.core;
    // activated comes only from the operator's choice, not from setCurrentIndex(), so load() and
    // refresh() can move the list without calling the core again. The core is told first because
    // the text is worked out from a factor in the core's state.
    connect(fullFrameScaleList, &QComboBox::activated, this, [this](int index) {
        p.core.capture.chooseExposureScale(core::ExposureOf::FullFrame, index);
        showScaleChosen(fullFrameScaleList, fullFrameSliderBar, fullFrameExposureText);
    });
    connect(focusScaleList, &QComboBox::activated, this, [this](int index) {
        p.core.capture.chooseExposureScale(core::ExposureOf::Focus, index);
        showScaleChosen(focusScaleList, focusSliderBar, focusExposureText);
    });
    // Unlike activated, valueChanged also fires when refresh() calls setValue(), so this handler
    // runs for the program's changes as well as the operator's. That is also what brings the
    // exposure text up to date when the core moves the slider.
    connect(fullFrameSliderBar, &QScrollBar::valueChanged, this, [this](int value) {
        p.core.capture.setExposureSlider(core::ExposureOf::FullFrame, value);
        showScale(fullFrameScaleList, fullFrameSliderBar, fullFrameExposureText, false);
    });
    // Same path as the full frame slider, but the text gets a blank before its unit.
    connect(focusSliderBar, &QScrollBar::valueChanged, this, [this](int value) {
        p.core.capture.setExposureSlider(core::ExposureOf::Focus, value);
        showScale(focusScaleList, focusSliderBar, focusExposureText, true);
    });
    // The operator is asked only when starting would replace an interrupted run, as && skips the
    // question otherwise. Answering no returns before toggleStartStop(), so the click changes
    // nothing.
    onClick(startStopButton, [this, &core] {
        if (core.runSequencer.startReplacesInterruptedRun() && !p.mayDiscardInterruptedRun())
            return;
        core.capture.toggleStartStop();
    });
    // `core` is itself a reference, so capturing it by reference reaches the Core object and stays
    // valid after the constructor returns. Program declares its forms after the core, so the
    // windows are destroyed before the object these handlers use.
    onClick(resumeRunButton, [&core] { core.capture.resumeRun(); });
    onClick(focusDisplayButton, [&core] { core.capture.toggleFocusDisplay(); });
    // The text is passed on as typed, without being parsed here; refresh() then shows whatever
    // text the state holds for the box.
    onEdited(waitBox, [&core](const QString& text) { core.runPlan.setWaitSeconds(text); });
    onEdited(stretchMinBox, [&core](const QString& text) { core.contrast.setStretchMin(text); });
    onEdited(stretchMaxBox, [&core](const QString& text) { core.contrast.setStretchMax(text); });
    onEdited(focusMoveStepBox, [&core](const QString& text) { core.focusFrame.setMoveStep(text); });
    onEdited(focusSizeStepBox, [&core](const QString& text) { core.focusFrame.setSizeStep(text); });
    onToggled(waitOnceBox, [&core](bool on) { core.runPlan.setWaitOnce(on); });
    onToggled(waitAlwaysBox, [&core](bool on) { core.runPlan.setWaitAlways(on); });
    onToggled(autoStretchBox, [&core](bool on) { core.contrast.setAutoStretch(on); });
    onToggled(limitsAs16BitBox, [&core](bool on) { core.contrast.setLimitsAs16Bit(on); });
    onToggled(applyStretchBox, [&core](bool on) { core.contrast.setApplyStretch(on); });
    onClick(extremeStretchButton, [&core] { core.contrast.setExtremeLimits(); });
    onClick(autoStretchNowButton, [&core] { core.contrast.autoStretchNow(); });
    numericBox(p, waitBox, core::MouseBox::WaitSeconds);
    numericBox(p, focusMoveStepBox, core::MouseBox::FocusMoveStep);
    numericBox(p, focusSizeStepBox, core::MouseBox::FocusSizeStep);
    // The two stretch limits also hand over steps for key down and key up, which the wait and step
    // boxes above do without.
    numericBox(
        p, stretchMinBox, core::MouseBox::StretchMin,
        [&core] { core.contrast.stretchMinKeyDown(); },
        [&core] { core.contrast.stretchMinKeyUp(); });
    numericBox(
        p, stretchMaxBox, core::MouseBox::StretchMax,
        [&core] { core.contrast.stretchMaxKeyDown(); },
        [&core] { core.contrast.stretchMaxKeyUp(); });

    // The clicks carry no amounts: the core has been given the move step and the size step through
    // the edit handlers above.
    onClick(moveButtons[0], [&core] { core.focusFrame.moveLeft(); });
    onClick(moveButtons[1], [&core] { core.focusFrame.moveRight(); });
    onClick(moveButtons[2], [&core] { core.focusFrame.moveUp(); });
    onClick(moveButtons[3], [&core] { core.focusFrame.moveDown(); });
    onClick(centreFocusButton, [&core] { core.focusFrame.centre(); });
    onClick(defaultFocusButton, [&core] { core.focusFrame.setDefault(); });
    onClick(enlargeFocusButton, [&core] { core.focusFrame.enlarge(); });
    onClick(shrinkFocusButton, [&core] { core.focusFrame.shrink(); });
    onClick(reticleButton, [&core] { core.focusFrame.toggleReticle(); });
    onClick(enlargeReticleButton, [&core] { core.focusFrame.enlargeReticle(); });
    onClick(shrinkReticleButton, [&core] { core.focusFrame.shrinkReticle(); });
    onClick(focusAidButton, [this] {
        // Must be read before get(), which builds the window when it is not there yet; afterwards
        // the answer would no longer tell a first opening from a later one. Only a first opening
        // is placed, so a window the operator has moved stays where it is.
        const bool first = p.forms.loaded<FocusStarWindow>() == nullptr;
        FocusStarWindow& star = p.forms.get<FocusStarWindow>();
        if (first) {
            // Beside the Run window where the screen has room, else under it, else left of it:
            // clear of the frames where it can be.
            const QRect screen = p.screenRect();
            const QRect run = frameGeometry();
            const QSize size = star.frameGeometry().size();
            // The fallback, left of the Run window, is set first and replaced when a better place
            // fits. Say the screen spans 0 to 1919 by 0 to 1079 and the aid is 300 by 400. With
            // the Run window at x 0 to 135, 135 + 1 + 300 = 436 fits, so the aid goes to x = 136.
            // With it at x 1784 to 1919 and its bottom at 529, the right side fails, but 529 + 1 +
            // 400 = 930 fits below, at x = min(1784, 1619) = 1619 and y = 530.
            QPoint at(std::max(screen.left(), run.left() - size.width()), run.top());
            if (run.right() + 1 + size.width() <= screen.right())
                at = QPoint(run.right() + 1, run.top());
            else if (run.bottom() + 1 + size.height() <= screen.bottom())
                at = QPoint(std::min(run.left(), screen.right() - size.width()), run.bottom() + 1);
            // The place was worked out in pixels, while moveTo() is given twips, so both
            // coordinates are scaled.
            star.moveTo(QPointF(at.x() * kTwipsPerPixel, at.y() * kTwipsPerPixel));
        }
        showOnTop(star);
    });
    // Has to stay last: it needs every control to exist, and it replaces the placeholder values
    // with the state's.
    refresh();
}

// Reads the state and writes the controls, and may run any number of times. The sliders are the
// one place where it calls back into the core, through their valueChanged handlers.
void RunWindow::refresh() {
    // A reference and not a copy, so if a slider handler below makes the core change a value, the
    // lines after it see the new one.
    const core::RunValues& r = p.state.run;
    showValue(waitBox, p.state.setupRun.waitSeconds.text());
    showValue(waitOnceBox, p.state.setupRun.waitOnce);
    showValue(waitAlwaysBox, p.state.setupRun.waitAlways);
    showValue(stretchMinBox, p.state.stretch.stretchMin.text());
    showValue(stretchMaxBox, p.state.stretch.stretchMax.text());
    showValue(applyStretchBox, p.state.stretch.applyStretch);
    showValue(autoStretchBox, p.state.stretch.autoStretch);
    showValue(limitsAs16BitBox, p.state.stretch.limitsAs16Bit);
    // Position and size are plain numbers in the state and are formatted here, whereas the step
    // boxes show text that the state provides.
    showValue(focusXBox, core::numberText(p.state.focusFrame.focusX));
    showValue(focusYBox, core::numberText(p.state.focusFrame.focusY));
    showValue(focusMoveStepBox, p.state.focusFrame.focusMoveStep.text());
    showValue(focusWidthBox, core::numberText(p.state.focusFrame.focusWidth));
    showValue(focusHeightBox, core::numberText(p.state.focusFrame.focusHeight));
    showValue(focusSizeStepBox, p.state.focusFrame.focusSizeStep.text());
    // The exposure frame of the mode the start button drives.
    focusExposuresFrame->setVisible(r.focusDisplay);
    fullFrameExposuresFrame->setVisible(!r.focusDisplay);
    if (fullFrameScaleList->currentIndex() != r.fullFrameScale)
        fullFrameScaleList->setCurrentIndex(r.fullFrameScale);
    if (focusScaleList->currentIndex() != r.focusScale)
        focusScaleList->setCurrentIndex(r.focusScale);
    // setValue() runs the valueChanged handler before it returns, so the value goes to
    // setExposureSlider() once more and the text is rewritten. The comparison keeps an unchanged
    // slider from doing so. The scroll bar also bounds the value to 1 to 100: were the state to
    // hold 120 with the slider at 50, the slider would stop at 100 and the core would be given
    // 100.
    if (fullFrameSliderBar->value() != r.fullFrameSlider)
        fullFrameSliderBar->setValue(r.fullFrameSlider);
    if (focusSliderBar->value() != r.focusSlider) focusSliderBar->setValue(r.focusSlider);
    // The heartbeat: red "/" and green "\\" in turn, one per frame read.
    if (heartbeatBox->text() != core::heartbeatText(r.heartbeat)) {
        showValue(heartbeatBox, core::heartbeatText(r.heartbeat));
        // Text and background get the same colour, so the box appears as a plain block that
        // changes between red and green. The mark still matters, because the comparison above uses
        // it to tell whether the beat has changed.
        const QColor colour = r.heartbeat ? QColor(0, 255, 0) : QColor(255, 0, 0);
        QPalette palette = heartbeatBox->palette();
        palette.setColor(QPalette::Text, colour);
        palette.setColor(QPalette::Base, colour);
        heartbeatBox->setPalette(palette);
    }
    // A change in either label is enough to dress both buttons, since dressRunButtons() handles
    // them as a pair and records both labels for the next comparison.
    if (p.state.iface.pictureButtons != dressedWithPictures_ || r.startStop != shownStartStop_ ||
        r.focusDisplayLabel != shownFocusDisplay_)
        dressRunButtons();
    if (p.state.focusFrame.reticle != shownReticle_) dressReticleButton();
    // Asked afresh at each refresh, with no remembered copy, so the button follows the sequencer's
    // current answer.
    resumeRunButton->setEnabled(p.core.runSequencer.interruptedRunResumable());
}

// The caption names what the next click does, not the present state: with the reticle showing it
// reads "Reticle Off". The field is recorded first because the caption and the picture are both
// chosen from it.
void RunWindow::dressReticleButton() {
    shownReticle_ = p.state.focusFrame.reticle;
    dressButton(reticleButton, p.state.iface.pictureButtons,
                shownReticle_ ? QStringLiteral("Reticle Off") : QStringLiteral("Reticle On"),
                resourcePicture(shownReticle_ ? 140 : 139, {58, 21}));
}

// Records the labels it is about to show, so that refresh() can tell when they differ from the
// state. Both the caption and a picture are handed to dressButton(), with the picture setting
// beside them.
void RunWindow::dressRunButtons() {
    const core::RunValues& r = p.state.run;
    const bool pictures = p.state.iface.pictureButtons;
    shownStartStop_ = r.startStop;
    shownFocusDisplay_ = r.focusDisplayLabel;
    // The caption has a text for each label, but the picture has only two words: StopFocus and
    // StopFull give "Stop", and any other label gives "Start".
    dressButton(startStopButton, pictures, core::startStopCaption(r.startStop),
                wordPicture(r.startStop == core::StartStopLabel::StopFocus ||
                                    r.startStop == core::StartStopLabel::StopFull
                                ? QStringLiteral("Stop")
                                : QStringLiteral("Start"),
                            startStopButton->size()));
    // The caption comes from the label and the picture from the focusDisplay flag, so the core has
    // to keep the two in step. As with the reticle, the words name the action: "Foc Off" while the
    // focus display is on.
    dressButton(focusDisplayButton, pictures, core::focusDisplayCaption(r.focusDisplayLabel),
                wordPicture(r.focusDisplay ? QStringLiteral("Foc Off") : QStringLiteral("Foc On"),
                            focusDisplayButton->size()));
}

// The slider's value times the shared factor, "0.00", with the unit of the list's scale.
void RunWindow::showScale(QComboBox* list, QScrollBar* slider, QLineEdit* text, bool blank) {
    // One factor serves both sliders, so the result depends on what the core last set it to. With
    // a factor of 0.1, a slider at 25 gives 2.5, shown as "2.50 s" with the blank and "2.50s"
    // without.
    const double shown = slider->value() * static_cast<double>(p.state.capture.sliderStepSeconds);
    // Only index 0 is shown as minutes; Seconds, 10ths and 100ths all carry the unit "s" and
    // differ through the factor alone. The list chooses the letter and does not convert the
    // number.
    const bool minutes = list->currentIndex() == 0;
    text->setText(QString::number(shown, 'f', 2) +
                  (blank ? (minutes ? QStringLiteral(" m") : QStringLiteral(" s"))
                         : (minutes ? QStringLiteral("m") : QStringLiteral("s"))));
}

// A scale just chosen: its slider's value in the new unit, with no blank before the unit.
void RunWindow::showScaleChosen(QComboBox* list, QScrollBar* slider, QLineEdit* text) {
    // For the focus exposure this means the blank comes and goes: with a factor of 1 the text
    // reads "5.00s" just after a scale is chosen and "6.00 s" once the slider moves on.
    showScale(list, slider, text, false);
}

// The core is told of the scales explicitly, because setCurrentIndex() does not emit activated.
// Both calls come before either text is written: the texts share one factor, so each must be
// worked out from its final value.
void RunWindow::load() {
    core::Capture& capture = p.core.capture;
    capture.chooseExposureScale(core::ExposureOf::FullFrame, 1);
    capture.chooseExposureScale(core::ExposureOf::Focus, 1);
    fullFrameScaleList->setCurrentIndex(1);
    focusScaleList->setCurrentIndex(1);
    showScaleChosen(fullFrameScaleList, fullFrameSliderBar, fullFrameExposureText);
    showScaleChosen(focusScaleList, focusSliderBar, focusExposureText);

    const bool pictures = p.state.iface.pictureButtons;
    // Remembered so that refresh() can notice when the picture setting no longer matches what was
    // dressed here.
    dressedWithPictures_ = pictures;
    // Must come before dressRunButtons(), which reads the two labels from the core's state.
    capture.showLoadedCaptions();
    dressRunButtons();
    // Each resource picture is asked for at the button's size less 2 pixels each way: this button
    // is 28 by 21, so its picture is 26 by 19. If a button's QRect changes in the constructor, the
    // size here has to change with it.
    dressButton(centreFocusButton, pictures, QStringLiteral("C"), resourcePicture(128, {26, 19}));
    dressButton(defaultFocusButton, pictures, QStringLiteral("D"), resourcePicture(129, {26, 19}));
    dressButton(enlargeFocusButton, pictures, QStringLiteral("+"), resourcePicture(117, {26, 19}));
    // The same picture number as the focus frame's "+", but at 16 by 21, because this button is
    // only 18 by 23.
    dressButton(enlargeReticleButton, pictures, QStringLiteral("+"),
                resourcePicture(117, {16, 21}));
    dressButton(shrinkFocusButton, pictures, QStringLiteral("-"), resourcePicture(114, {26, 19}));
    dressButton(shrinkReticleButton, pictures, QStringLiteral("-"), resourcePicture(114, {15, 21}));
    dressReticleButton();
    dressButton(autoStretchNowButton, pictures, QStringLiteral("AutoStretch Now"),
                resourcePicture(126, {116, 17}));
}

} // namespace ombrel::app
