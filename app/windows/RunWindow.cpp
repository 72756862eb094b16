#include "app/windows/RunWindow.hpp"

#include "app/windows/ButtonPictures.hpp"
#include "app/windows/FocusStarWindow.hpp"

#include <algorithm>
#include "app/windows/MainWindow.hpp"
#include "app/windows/Program.hpp"

#include <cmath>

namespace ombrel::app {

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

static QLineEdit* makeLocked(QWidget* parent, const char* name, const QString& spoken,
                             QRect geometry, const QString& tip) {
    QLineEdit* box = makeText(parent, name, spoken, QString(), geometry, tip);
    box->setReadOnly(true);
    box->setEnabled(false);
    box->setAlignment(Qt::AlignCenter);
    return box;
}

RunWindow::RunWindow(Program& program) : Form(program, "FullFrame", QStringLiteral("Run")) {
    hideOnClose = true;
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QFont small = font();
    small.setPointSizeF(8);
    setFont(small);

    QGroupBox* wait =
        makeFrame(this, "Frame4", QStringLiteral("Wait before taking"), QRect(2, 0, 126, 56));
    waittext = makeText(wait, "waittext", QStringLiteral("Wait seconds"), QStringLiteral("15"), QRect(4, 16, 34, 19),
                        QStringLiteral("Wait for this many seconds before taking images"));
    greenOnBlack(waittext);
    waitonce = makeCheck(wait, "waitonce", QStringLiteral("Once"), QRect(44, 15, 78, 17),
                         QStringLiteral("Only wait before the first image."));
    waitalways = makeCheck(wait, "waitalways", QStringLiteral("Always"), QRect(44, 34, 78, 17),
                           QStringLiteral("Wait before every image"));

    // The two exposure frames lie on the same spot; the focus display decides which shows.
    focusExposuresFrame =
        makeFrame(this, "Frame3", QStringLiteral("Focus Exposures"), QRect(2, 58, 126, 78));
    exptext2 = makeLocked(focusExposuresFrame, "exptext2", QStringLiteral("Focus exposure"),
                          QRect(4, 15, 118, 19), QStringLiteral("The currently set exposure"));
    focusScaleList = makeScaleList(focusExposuresFrame, "Exptimef",
                                   QStringLiteral("Focus time scale"), QRect(4, 36, 118, 20),
                                   QStringLiteral("Time Scale to apply to the exposure time"));
    focusSliderBar = makeSlider(focusExposuresFrame, "HScroll2",
                                QStringLiteral("Focus exposure time"), QRect(4, 58, 118, 15));
    fullFrameExposuresFrame =
        makeFrame(this, "Frame7", QStringLiteral("Full Frame Exposures"), QRect(2, 58, 126, 78));
    exptext = makeLocked(fullFrameExposuresFrame, "exptext", QStringLiteral("Full frame exposure"),
                         QRect(4, 15, 118, 19),
                         QStringLiteral("Exposeure time for full-frame integrations"));
    fullFrameScaleList = makeScaleList(
        fullFrameExposuresFrame, "ExpTime", QStringLiteral("Full frame time scale"),
        QRect(4, 36, 118, 20), QStringLiteral("Time scale to apply to the exposure time"));
    fullFrameSliderBar =
        makeSlider(fullFrameExposuresFrame, "HScroll1", QStringLiteral("Full frame exposure time"),
                   QRect(4, 58, 118, 15));
    fullFrameExposuresFrame->hide();

    startStopButton =
        makeButton(this, "Command6", QStringLiteral("Start Focus"), QRect(2, 139, 63, 24),
                   QStringLiteral("Start, Pause or Stop the current run. Full or Focus "
                                  "Mode"));
    focusDisplayButton =
        makeButton(this, "hideframe", QStringLiteral("Focus Off"), QRect(66, 139, 62, 24),
                   QStringLiteral("Turm Focus mode on or off"));

    Stretch = makeFrame(this, "Stretch", QStringLiteral("Pixel Values"), QRect(2, 165, 126, 96));
    makeLabel(Stretch, "Label5", QStringLiteral("Min"), QRect(4, 17, 22, 16));
    minstretch = makeText(Stretch, "minstretch", QStringLiteral("Min"), QStringLiteral("0"), QRect(26, 16, 34, 19),
                          QStringLiteral("Minimum pixel value to use for the stretch. (0-255)"));
    makeLabel(Stretch, "Label6", QStringLiteral("Max"), QRect(64, 17, 24, 16));
    maxstretch = makeText(Stretch, "maxstretch", QStringLiteral("Max"), QStringLiteral("100"), QRect(88, 16, 34, 19),
                          QStringLiteral("Maximum pixel value to use for the linear stretch  "
                                         "(0-255_"));
    greenOnBlack(minstretch);
    greenOnBlack(maxstretch);
    ApplyStretch = makeCheck(Stretch, "ApplyStretch", QStringLiteral("Apply"), QRect(4, 37, 56, 17),
                             QStringLiteral("Apply a linear stretch to the focus frame in "
                                            "real-time"));
    ApplyStretch->setChecked(true);
    Auto = makeCheck(Stretch, "Auto", QStringLiteral("Auto"), QRect(62, 37, 60, 17),
                     QStringLiteral("Automatically determine the Max and Min values "));
    zfocus = makeCheck(Stretch, "zfocus", QStringLiteral("ZF"), QRect(4, 55, 56, 17),
                       QStringLiteral("Show Min/Max as 16-bit values"));
    Dimbutton = makeButton(Stretch, "Dimbutton", QStringLiteral("X"), QRect(96, 54, 26, 19),
                           QStringLiteral("Xtreme stretch"));
    AutoStretchFull = makeButton(Stretch, "AutoStretchFull", QStringLiteral("AutoStretch Now"),
                                 QRect(4, 74, 118, 19),
                                 QStringLiteral("Autoc Min-Max stretch the current image. Affects "
                                                "full or focus mode."));

    focusPlaceFrame =
        makeFrame(this, "Frame2", QStringLiteral("Focus Size and Pos"), QRect(2, 263, 126, 146));
    makeLabel(focusPlaceFrame, "Label7", QStringLiteral("X"), QRect(28, 13, 20, 14));
    makeLabel(focusPlaceFrame, "Label8", QStringLiteral("Y"), QRect(62, 13, 20, 14));
    makeLabel(focusPlaceFrame, "Label9", QStringLiteral("Offset"), QRect(90, 13, 34, 14));
    makeLabel(focusPlaceFrame, "Label10", QStringLiteral("P"), QRect(4, 30, 10, 16));
    makeLabel(focusPlaceFrame, "Label11", QStringLiteral("S"), QRect(4, 50, 10, 16));
    FocusXPos =
        makeText(focusPlaceFrame, "FocusXPos", QStringLiteral("Focus X"), QStringLiteral("214"),
                 QRect(16, 28, 35, 19), QStringLiteral("The current Frame X position in pixels"));
    FocusYPos =
        makeText(focusPlaceFrame, "FocusYPos", QStringLiteral("Focus Y"), QStringLiteral("214"),
                 QRect(52, 28, 35, 19), QStringLiteral("The current Frame Y position in pixels"));
    FocusXOffset =
        makeText(focusPlaceFrame, "FocusXOffset", QStringLiteral("Move by"), QStringLiteral("5"),
                 QRect(90, 28, 32, 19), QStringLiteral("The number of pixels to move the frame."));
    FocusXSize = makeText(focusPlaceFrame, "FocusXSize", QStringLiteral("Focus width"),
                          QStringLiteral("100"), QRect(16, 48, 35, 19),
                          QStringLiteral("The current X-size of the frame in pixels"));
    focusYSize = makeText(focusPlaceFrame, "focusYSize", QStringLiteral("Focus height"),
                          QStringLiteral("100"), QRect(52, 48, 35, 19),
                          QStringLiteral("The current Y size of the frame in pixels"));
    focusXSizeOffset = makeText(focusPlaceFrame, "focusXSizeOffset", QStringLiteral("Size step"),
                                QStringLiteral("5"), QRect(90, 48, 32, 19),
                                QStringLiteral("The number of pixels to change the size of the "
                                               "frame."));
    for (QLineEdit* box : {FocusXPos, FocusYPos, FocusXSize, focusYSize})
        box->setReadOnly(true);
    for (QLineEdit* box :
         {FocusXPos, FocusYPos, FocusXOffset, FocusXSize, focusYSize, focusXSizeOffset})
        greenOnBlack(box);
    static const char* const arrows[4] = {"\u2190", "\u2192", "\u2191", "\u2193"};
    for (int i = 0; i < 4; ++i)
        movement[i] =
            makeButton(focusPlaceFrame, QStringLiteral("movement_%1").arg(i).toLatin1().constData(),
                       QString::fromUtf8(arrows[i]), QRect(4 + i * 30, 71, 28, 21));
    static const char* const directions[4] = {"Move left", "Move right", "Move up", "Move down"};
    for (int i = 0; i < 4; ++i)
        movement[static_cast<size_t>(i)]->setAccessibleName(QString::fromLatin1(directions[i]));
    centerFocus =
        makeButton(focusPlaceFrame, "centerFocus", QStringLiteral("C"), QRect(4, 95, 28, 21),
                   QStringLiteral("Center the Frame at it's current size"));
    defaultFocus =
        makeButton(focusPlaceFrame, "defaultFocus", QStringLiteral("D"), QRect(34, 95, 28, 21),
                   QStringLiteral("Default frame size and position. 100x100 pixels "
                                  "and centered."));
    upSize = makeButton(focusPlaceFrame, "upSize", QStringLiteral("+"), QRect(64, 95, 28, 21),
                        QStringLiteral("Make the frame Bigger by S-Offset pixels"));
    downSize = makeButton(focusPlaceFrame, "downSize", QStringLiteral("-"), QRect(94, 95, 28, 21),
                          QStringLiteral("Make the frame Smaller by S-Offset pixels"));
    update = makeText(focusPlaceFrame, "update", QStringLiteral("Arrow keys"), QStringLiteral("/"),
                      QRect(4, 120, 22, 19),
                      QStringLiteral("Click  here to use the keyboard arrow keys"));
    update->setReadOnly(true);
    greenOnBlack(update);

    FocusFile = makeFrame(this, "FocusFile", QStringLiteral("Reticle "), QRect(2, 411, 126, 46));
    XhairsOn = makeButton(FocusFile, "XhairsOn", QStringLiteral("Reticle Off"),
                          QRect(4, 16, 60, 23), QStringLiteral("Hide/Show Reticle "));
    BBigger = makeButton(FocusFile, "BBigger", QStringLiteral("+"), QRect(66, 16, 18, 23),
                         QStringLiteral("Increase the reticle size by S-Offset"));
    makeLabel(FocusFile, "Label12", QStringLiteral("Size"), QRect(86, 19, 20, 16));
    Bsmaller = makeButton(FocusFile, "Bsmaller", QStringLiteral("-"), QRect(106, 16, 17, 23),
                          QStringLiteral("Decrese the reticle size by S-Offset"));

    focusStar = makeButton(this, "focusStar", QStringLiteral("Focus Star"), QRect(2, 461, 126, 24),
                           QStringLiteral("HFD and FWHM of the focus star, and their graph"));

    // 1950 x 7605 twips as designed; the window manager's frame comes on top.
    setFixedSize(130, 507);
    speakAs(centerFocus, QStringLiteral("Centre the focus frame"));
    speakAs(defaultFocus, QStringLiteral("Default focus frame"));
    speakAs(upSize, QStringLiteral("Bigger focus frame"));
    speakAs(downSize, QStringLiteral("Smaller focus frame"));
    speakAs(BBigger, QStringLiteral("Bigger reticle"));
    speakAs(Bsmaller, QStringLiteral("Smaller reticle"));
    speakAs(Dimbutton, QStringLiteral("Xtreme stretch"));

    // Every caption the two mode buttons take must fit, not only the first.
    startStopButton->setText(QStringLiteral("Start Full Frame"));
    focusDisplayButton->setText(QStringLiteral("Focus Mode Off"));
    fitCaptions();
    startStopButton->setText(QStringLiteral("Start Focus"));
    focusDisplayButton->setText(QStringLiteral("Focus Off"));

    // --- the operator's input goes to the core, which runs the steps ---
    core::Core& core = p.core;
    core::RunValues& r = p.state.run;
    connect(fullFrameScaleList, &QComboBox::activated, this, [this](int index) {
        p.state.run.fullFrameScale = index;
        fullFrameScaleChosen();
    });
    connect(focusScaleList, &QComboBox::activated, this, [this](int index) {
        p.state.run.focusScale = index;
        focusScaleChosen();
    });
    connect(fullFrameSliderBar, &QScrollBar::valueChanged, this, [this](int value) {
        p.state.run.fullFrameSlider = value;
        showScale(fullFrameScaleList, fullFrameSliderBar, exptext, false);
    });
    connect(focusSliderBar, &QScrollBar::valueChanged, this, [this](int value) {
        p.state.run.focusSlider = value;
        showScale(focusScaleList, focusSliderBar, exptext2, true);
    });
    onClick(startStopButton, [&core] { core.acquisition.toggleStartStop(); });
    onClick(focusDisplayButton, [&core] { core.acquisition.toggleFocusDisplay(); });
    onEdited(waittext, [&r](const QString& text) { r.waittext = text; });
    onEdited(minstretch, [&r](const QString& text) { r.minstretch = text; });
    onEdited(maxstretch, [&r](const QString& text) { r.maxstretch = text; });
    onEdited(FocusXOffset, [&r](const QString& text) { r.FocusXOffset = text; });
    onEdited(focusXSizeOffset, [&r](const QString& text) { r.focusXSizeOffset = text; });
    onToggled(waitonce, [&core](bool on) { core.setWaitOnce(on); });
    onToggled(waitalways, [&core](bool on) { core.setWaitAlways(on); });
    onToggled(Auto, [&core](bool on) { core.setAutoStretch(on); });
    onToggled(zfocus, [&core](bool on) { core.setLimitsAs16Bit(on); });
    onToggled(ApplyStretch, [&r](bool on) { r.ApplyStretch = on; });
    onClick(Dimbutton, [&core] { core.setExtremeLimits(); });
    onClick(AutoStretchFull, [&core] { core.autoStretchNow(); });
    numericBox(p, waittext, 12);
    numericBox(p, FocusXOffset, 8);
    numericBox(p, focusXSizeOffset, 9);
    numericBox(
        p, minstretch, 10, [&core] { core.stretchMinKeyDown(); },
        [&core] { core.stretchMinKeyUp(); });
    numericBox(
        p, maxstretch, 11, [&core] { core.stretchMaxKeyDown(); },
        [&core] { core.stretchMaxKeyUp(); });

    onClick(movement[0], [&core] { core.moveFocusLeft(); });
    onClick(movement[1], [&core] { core.moveFocusRight(); });
    onClick(movement[2], [&core] { core.moveFocusUp(); });
    onClick(movement[3], [&core] { core.moveFocusDown(); });
    onClick(centerFocus, [&core] { core.centreFocusFrame(); });
    onClick(defaultFocus, [&core] { core.defaultFocusFrame(); });
    onClick(upSize, [&core] { core.enlargeFocusFrame(); });
    onClick(downSize, [&core] { core.shrinkFocusFrame(); });
    onClick(XhairsOn, [&core] { core.toggleReticle(); });
    onClick(BBigger, [&core] { core.enlargeReticle(); });
    onClick(Bsmaller, [&core] { core.shrinkReticle(); });
    onClick(focusStar, [this] {
        const bool first = p.forms.loaded<FocusStarWindow>() == nullptr;
        FocusStarWindow& star = p.forms.get<FocusStarWindow>();
        if (first) {
            // Beside the Run window where the screen has room, else under it, else left of it:
            // clear of the frames where it can be.
            const QRect screen = p.screenRect();
            const QRect run = frameGeometry();
            const QSize size = star.frameGeometry().size();
            QPoint at(std::max(screen.left(), run.left() - size.width()), run.top());
            if (run.right() + 1 + size.width() <= screen.right())
                at = QPoint(run.right() + 1, run.top());
            else if (run.bottom() + 1 + size.height() <= screen.bottom())
                at = QPoint(std::min(run.left(), screen.right() - size.width()), run.bottom() + 1);
            star.moveTo(QPointF(at.x() * kTwipsPerPixel, at.y() * kTwipsPerPixel));
        }
        showOnTop(star);
    });
    refresh();
}

void RunWindow::refresh() {
    const core::RunValues& r = p.state.run;
    showValue(waittext, r.waittext);
    showValue(waitonce, r.waitonce);
    showValue(waitalways, r.waitalways);
    showValue(minstretch, r.minstretch);
    showValue(maxstretch, r.maxstretch);
    showValue(ApplyStretch, r.ApplyStretch);
    showValue(Auto, r.Auto);
    showValue(zfocus, r.zfocus);
    showValue(FocusXPos, r.FocusXPos);
    showValue(FocusYPos, r.FocusYPos);
    showValue(FocusXOffset, r.FocusXOffset);
    showValue(FocusXSize, r.FocusXSize);
    showValue(focusYSize, r.focusYSize);
    showValue(focusXSizeOffset, r.focusXSizeOffset);
    // The exposure frame of the mode the start button drives.
    focusExposuresFrame->setVisible(r.focusDisplay);
    fullFrameExposuresFrame->setVisible(!r.focusDisplay);
    if (fullFrameScaleList->currentIndex() != r.fullFrameScale)
        fullFrameScaleList->setCurrentIndex(r.fullFrameScale);
    if (focusScaleList->currentIndex() != r.focusScale)
        focusScaleList->setCurrentIndex(r.focusScale);
    if (fullFrameSliderBar->value() != r.fullFrameSlider)
        fullFrameSliderBar->setValue(r.fullFrameSlider);
    if (focusSliderBar->value() != r.focusSlider) focusSliderBar->setValue(r.focusSlider);
    // The heartbeat: red "/" and green "\\" in turn, one per frame read.
    if (update->text() != r.update) {
        showValue(update, r.update);
        const QColor colour = r.update == QLatin1String("/") ? QColor(255, 0, 0) : QColor(0, 255, 0);
        QPalette palette = update->palette();
        palette.setColor(QPalette::Text, colour);
        palette.setColor(QPalette::Base, colour);
        update->setPalette(palette);
    }
    if (p.state.iface.Buttons != dressedWithPictures_ || r.startStopCaption != shownCommand6_ ||
        r.focusDisplayCaption != shownHideframe_)
        dressRunButtons();
    if (r.reticle != shownReticle_) dressReticleButton();
}

void RunWindow::dressReticleButton() {
    shownReticle_ = p.state.run.reticle;
    dressButton(XhairsOn, p.state.iface.Buttons,
                shownReticle_ ? QStringLiteral("Reticle Off") : QStringLiteral("Reticle On"),
                resourcePicture(shownReticle_ ? 140 : 139, {58, 21}));
}

void RunWindow::dressRunButtons() {
    const core::RunValues& r = p.state.run;
    const bool pictures = p.state.iface.Buttons;
    shownCommand6_ = r.startStopCaption;
    shownHideframe_ = r.focusDisplayCaption;
    dressButton(startStopButton, pictures, r.startStopCaption,
                wordPicture(r.startStopCaption.startsWith(QLatin1String("Stop"))
                                ? QStringLiteral("Stop")
                                : QStringLiteral("Start"),
                            startStopButton->size()));
    dressButton(focusDisplayButton, pictures, r.focusDisplayCaption,
                wordPicture(r.focusDisplay ? QStringLiteral("Foc Off") : QStringLiteral("Foc On"),
                            focusDisplayButton->size()));
}

// The slider's value times the shared factor, "0.00", with the unit of the list's scale.
void RunWindow::showScale(QComboBox* list, QScrollBar* slider, QLineEdit* text, bool blank) {
    const double shown = slider->value() * static_cast<double>(p.state.expScale);
    const bool minutes = list->currentIndex() == 0;
    text->setText(QString::number(shown, 'f', 2) +
                  (blank ? (minutes ? QStringLiteral(" m") : QStringLiteral(" s"))
                         : (minutes ? QStringLiteral("m") : QStringLiteral("s"))));
}

static float scaleFactor(int index) {
    switch (index) {
    case 2:
        return 0.1f;
    case 3:
        return 0.01f;
    default:
        return 1.0f;
    }
}

void RunWindow::fullFrameScaleChosen() {
    p.state.expScale = scaleFactor(fullFrameScaleList->currentIndex());
    const double shown = fullFrameSliderBar->value() * static_cast<double>(p.state.expScale);
    exptext->setText(QString::number(shown, 'f', 2) + (fullFrameScaleList->currentIndex() == 0
                                                           ? QStringLiteral("m")
                                                           : QStringLiteral("s")));
}

void RunWindow::focusScaleChosen() {
    p.state.expScale = scaleFactor(focusScaleList->currentIndex());
    const double shown = focusSliderBar->value() * static_cast<double>(p.state.expScale);
    exptext2->setText(QString::number(shown, 'f', 2) + (focusScaleList->currentIndex() == 0
                                                            ? QStringLiteral("m")
                                                            : QStringLiteral("s")));
}

void RunWindow::load() {
    p.state.run.fullFrameScale = 1;
    p.state.run.focusScale = 1;
    fullFrameScaleList->setCurrentIndex(1);
    focusScaleList->setCurrentIndex(1);
    fullFrameScaleChosen();
    focusScaleChosen();

    const bool pictures = p.state.iface.Buttons;
    dressedWithPictures_ = pictures;
    core::RunValues& r = p.state.run;
    r.startStopCaption =
        r.focusDisplay ? QStringLiteral("Start Focus") : QStringLiteral("Start Full");
    r.focusDisplayCaption =
        r.focusDisplay ? QStringLiteral("Focus Off") : QStringLiteral("Focus On");
    dressRunButtons();
    dressButton(centerFocus, pictures, QStringLiteral("C"), resourcePicture(128, {26, 19}));
    dressButton(defaultFocus, pictures, QStringLiteral("D"), resourcePicture(129, {26, 19}));
    dressButton(upSize, pictures, QStringLiteral("+"), resourcePicture(117, {26, 19}));
    dressButton(BBigger, pictures, QStringLiteral("+"), resourcePicture(117, {16, 21}));
    dressButton(downSize, pictures, QStringLiteral("-"), resourcePicture(114, {26, 19}));
    dressButton(Bsmaller, pictures, QStringLiteral("-"), resourcePicture(114, {15, 21}));
    dressReticleButton();
    dressButton(AutoStretchFull, pictures, QStringLiteral("AutoStretch Now"),
                resourcePicture(126, {116, 17}));
}

} // namespace ombrel::app
