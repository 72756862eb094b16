#include "app/windows/NightVision.hpp"

#include "app/windows/AboutWindow.hpp"
#include "app/windows/BackgroundWindow.hpp"
#include "app/windows/CameraSetupWindow.hpp"
#include "app/windows/DarkLibraryWindow.hpp"
#include "app/windows/DirectorySetupWindow.hpp"
#include "app/windows/FilterTransportWindow.hpp"
#include "app/windows/FitsHeaderWindow.hpp"
#include "app/windows/HistogramWindow.hpp"
#include "app/windows/InfoWindow.hpp"
#include "app/windows/MainWindow.hpp"
#include "app/windows/ManualWaitWindow.hpp"
#include "app/windows/Program.hpp"
#include "app/windows/RunWindow.hpp"
#include "app/windows/SetupRunWindow.hpp"
#include "app/windows/WindowArrangement.hpp"

#include <utility>
#include <vector>

namespace ombrel::app {

namespace {

// Windows black; controls black with green text and no border (locked text boxes dim green on
// dark red); frames with a red line and red captions; command buttons green; menus, lists and
// scroll bars dark too. Nothing white or blue.
const char* const kNightSheet = R"(
* { background-color: black; color: rgb(0, 255, 0); border: none;
    selection-background-color: rgb(96, 0, 0); selection-color: rgb(0, 255, 0); }
QLineEdit { padding: 0px; margin: 0px; }
#Text1_0, #Text1_2, #Text1_4, #Text1_6, #Text1_8, #Text1_10, #Text1_12, #Text1_14, #Text1_16,
#Text1_18 { color: red; }
QGroupBox { color: red; border: 1px solid red; margin-top: 7px; }
QGroupBox::title { subcontrol-origin: margin; left: 4px; color: red; }
QPushButton { background-color: rgb(0, 255, 0); color: black; border: 1px solid red; }
QPushButton:disabled { background-color: rgb(0, 64, 0); color: black; }
QLineEdit:disabled, QLabel:disabled, QCheckBox:disabled, QRadioButton:disabled { color: rgb(0, 96, 0); }
QLineEdit:disabled { background-color: rgb(48, 0, 0); }
QCheckBox::indicator, QRadioButton::indicator { border: 1px solid red; background: black;
    width: 10px; height: 10px; }
QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: rgb(0, 255, 0); }
QMenuBar::item:selected, QMenu::item:selected { background: rgb(96, 0, 0); }
QScrollBar { background: black; border: 1px solid red; }
QScrollBar::handle { background: rgb(0, 96, 0); }
QScrollBar::add-line, QScrollBar::sub-line { background: black; border: 1px solid red; }
QScrollBar::left-arrow, QScrollBar::right-arrow, QScrollBar::up-arrow, QScrollBar::down-arrow {
    background: rgb(0, 96, 0); width: 4px; height: 4px; }
QComboBox::drop-down { background: black; border: none; }
QComboBox::down-arrow { background: rgb(0, 96, 0); width: 6px; height: 4px; }
QComboBox { border: 1px solid red; }
QProgressBar { border: 1px solid red; }
QProgressBar::chunk { background: rgb(0, 96, 0); }
QToolTip { background-color: black; color: rgb(0, 255, 0); border: 1px solid red; }
QSpinBox { border: 1px solid red; }
QSpinBox::up-button, QSpinBox::down-button { background: black; border: none; width: 10px; }
QSpinBox::up-arrow, QSpinBox::down-arrow { background: rgb(0, 96, 0); width: 4px; height: 3px; }
QTableView { gridline-color: rgb(96, 0, 0); border: 1px solid red; }
QHeaderView::section { background-color: black; color: red; border: 1px solid red;
    padding: 0px 2px; }
QTableCornerButton::section { background-color: black; border: 1px solid red; }
)";

// A window's style sheet changed; every control keeps the font it has (a style sheet coming or
// going would otherwise put the window's default font back on some of them).
void restyle(QWidget& window, const QString& sheet) {
    std::vector<std::pair<QWidget*, QFont>> fonts;
    for (QWidget* w : window.findChildren<QWidget*>())
        fonts.emplace_back(w, w->font());
    window.setStyleSheet(sheet);
    for (const auto& [w, font] : fonts)
        w->setFont(font);
}

// The dialogs night vision hides (created now, so that the colours reach them).
void hideDialogs(Program& p) {
    const std::initializer_list<QWidget*> dialogs = {
        &p.forms.get<CameraSetupWindow>(),     &p.forms.get<DirectorySetupWindow>(),
        &p.forms.get<FilterTransportWindow>(), &p.forms.get<FitsHeaderWindow>(),
        &p.forms.get<AboutWindow>(),           &p.forms.get<HistogramWindow>(),
        &p.forms.get<ManualWaitWindow>(),      &p.forms.get<DarkLibraryWindow>()};
    for (QWidget* dialog : dialogs)
        dialog->hide();
}

} // namespace

void nightVisionOn(Program& p) {
    MainWindow& main = p.forms.get<MainWindow>();
    // A black window fills the screen behind the program.
    BackgroundWindow& background = p.forms.get<BackgroundWindow>();
    background.showMaximized();
    // The program's four windows above it.
    for (QWidget* w : std::initializer_list<QWidget*>{&main, &p.forms.get<RunWindow>(),
                                                      &p.forms.get<SetupRunWindow>(),
                                                      &p.forms.get<InfoWindow>()}) {
        w->show();
        w->raise();
    }
    // The dialogs are hidden; hideDialogs creates them first, so that the night colours below reach
    // them too.
    hideDialogs(p);
    // The four windows lose their titles.
    for (QWidget* w :
         std::initializer_list<QWidget*>{&main, &p.forms.get<SetupRunWindow>(),
                                         &p.forms.get<RunWindow>(), &p.forms.get<InfoWindow>()})
        w->setWindowTitle(QString());
    // Night colours on every window that exists now (the Info window's labels red, its values
    // green), then on the heartbeat box and the two frame pictures.
    for (Form* form : p.forms.newestFirst())
        restyle(*form, QString::fromLatin1(kNightSheet));
    RunWindow& run = p.forms.get<RunWindow>();
    run.heartbeatBox->setStyleSheet(QStringLiteral(
        "background-color: rgb(0, 255, 0); color: rgb(0, 255, 0); border: 1px solid red;"));
    main.fullFrameImage->setStyleSheet(
        QStringLiteral("background-color: black; border: 1px solid red;"));
    main.focusFrameImage->setStyleSheet(
        QStringLiteral("background-color: black; border: 1px solid red;"));
    // The windows are arranged again around the main window.
    arrangeWindows(p);
}

void nightVisionOff(Program& p) {
    MainWindow& main = p.forms.get<MainWindow>();
    // The black background window goes.
    if (BackgroundWindow* background = p.forms.loaded<BackgroundWindow>()) background->hide();
    // Back to the designed colours (text boxes green on black, the Info window black with grey
    // labels and green values, the reticle red).
    for (Form* form : p.forms.newestFirst())
        restyle(*form, QString());
    InfoWindow& info = p.forms.get<InfoWindow>();
    p.forms.get<RunWindow>().heartbeatBox->setStyleSheet(QString());
    main.fullFrameImage->setStyleSheet(QStringLiteral("background-color: black;"));
    main.focusFrameImage->setStyleSheet(QStringLiteral("background-color: black; color: gray;"));
    // The windows are arranged again around the main window.
    arrangeWindows(p);
    // The windows get their titles back.
    info.setWindowTitle(QStringLiteral("Ombrel Stats"));
    main.setWindowTitle(QStringLiteral("Ombrel - CCD Camera Controller"));
    p.forms.get<SetupRunWindow>().setWindowTitle(QStringLiteral("Run Setup"));
    p.forms.get<RunWindow>().setWindowTitle(QStringLiteral("Run"));
}

} // namespace ombrel::app
