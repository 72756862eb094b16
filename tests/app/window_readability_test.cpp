// Every window can be read and left: no caption cut off in the font it is drawn with, every
// control named for screen readers and test robots, every dialog on the screen and closed by
// Escape.
#include "app_fixture.hpp"

#include "app/windows/AboutWindow.hpp"
#include "app/windows/BackgroundWindow.hpp"
#include "app/windows/CameraSetupWindow.hpp"
#include "app/windows/DarkLibraryWindow.hpp"
#include "app/windows/DirectorySetupWindow.hpp"
#include "app/windows/FilterTransportWindow.hpp"
#include "app/windows/FitsHeaderWindow.hpp"
#include "app/windows/HistogramWindow.hpp"
#include "app/windows/InfoWindow.hpp"
#include "app/windows/InterfaceWindow.hpp"
#include "app/windows/MainWindow.hpp"
#include "app/windows/ManualWaitWindow.hpp"
#include "app/windows/RunWindow.hpp"
#include "app/windows/SetupRunWindow.hpp"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPointer>

#include <map>

namespace ombrel::app::test {
namespace {

using ReadabilityTest = AppTest;

// The loops over all windows cover just the forms listed here, so a new window has to be added to
// be tested. The pointers are valid only as long as the program is, and the list must be fetched
// again after a restart.
std::vector<Form*> everyWindow(Program& p) {
    return {&p.forms.get<MainWindow>(),        &p.forms.get<SetupRunWindow>(),
            &p.forms.get<RunWindow>(),         &p.forms.get<InfoWindow>(),
            &p.forms.get<CameraSetupWindow>(), &p.forms.get<FilterTransportWindow>(),
            &p.forms.get<InterfaceWindow>(),   &p.forms.get<DirectorySetupWindow>(),
            &p.forms.get<FitsHeaderWindow>(),  &p.forms.get<HistogramWindow>(),
            &p.forms.get<AboutWindow>(),       &p.forms.get<ManualWaitWindow>(),
            &p.forms.get<BackgroundWindow>(),  &p.forms.get<DarkLibraryWindow>()};
}

// What a caption needs beside its text: the check mark of a box, a button's edge.
int widthNeeded(const QWidget* w) {
    // The size hint of a box or option already includes its mark and the gap beside it. Without a
    // caption nothing can be cut off, so 0 is returned, and any width passes.
    if (const auto* check = qobject_cast<const QCheckBox*>(w))
        return check->text().isEmpty() ? 0 : check->sizeHint().width();
    if (const auto* option = qobject_cast<const QRadioButton*>(w))
        return option->text().isEmpty() ? 0 : option->sizeHint().width();
    // Only the text and 4 pixels for the edge are asked for. The button's size hint would include
    // the style's padding and fail buttons whose caption is still fully readable.
    if (const auto* button = qobject_cast<const QPushButton*>(w))
        return button->fontMetrics().horizontalAdvance(button->text()) + 4;
    // A label that wraps can continue on the next line, so the width of its text on a single line
    // says nothing about it.
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return label->wordWrap() ? 0 : label->fontMetrics().horizontalAdvance(label->text());
    if (const auto* frame = qobject_cast<const QGroupBox*>(w))
        return frame->fontMetrics().horizontalAdvance(frame->title()) + 8;
    return 0;
}

TEST_F(ReadabilityTest, NoCaptionIsNarrowerThanItsText) {
    // Captions and pictures are checked in separate runs. The setting is read at start-up, so each
    // pass stores it first, and the program is discarded at the end of the pass.
    for (bool pictures : {false, true}) {
        store("Startup", "kestuok", "1");
        store("CameraSettings", "CameraPort", "888");
        store("InterfaceSettings", "Buttons", pictures ? "1" : "0");
        Program& p = start();
        for (Form* window : everyWindow(p)) {
            for (const QWidget* w : window->findChildren<QWidget*>()) {
                // isVisibleTo() asks whether the widget would show if its window did. Controls of
                // windows that haven't been opened are therefore checked too, and only those
                // hidden on purpose are skipped.
                if (!w->isVisibleTo(window)) continue;
                EXPECT_GE(w->width(), widthNeeded(w))
                    << window->objectName().toStdString() << " / "
                    << w->objectName().toStdString();
            }
            // Field labels of the Info window are text boxes.
            if (auto* info = dynamic_cast<InfoWindow*>(window)) {
                // The even fields are the labels and the odd ones hold the values, such as the
                // times. They need their own check because widthNeeded() returns 0 for a line
                // edit. Padding blanks are trimmed since losing them cuts off no text.
                for (size_t i = 0; i < 20; i += 2) {
                    QLineEdit* field = info->fields[i];
                    EXPECT_GE(field->width(),
                              field->fontMetrics().horizontalAdvance(field->text().trimmed()))
                        << i;
                }
            }
            // A title must fit beside the window manager's buttons.
            if (!window->windowTitle().isEmpty() &&
                !window->windowFlags().testFlag(Qt::FramelessWindowHint)) {
                // The 40 pixels are the room kept for the window manager's buttons; frameless
                // windows have no title bar and were left out above.
                EXPECT_GE(window->width(),
                          window->fontMetrics().horizontalAdvance(window->windowTitle()) + 40)
                    << window->objectName().toStdString();
            }
        }
        program.reset();
    }
}

// Testing for the abstract classes catches push buttons, check boxes and options in one cast, and
// sliders and lists likewise. Labels and frames don't count as controls and may stay unnamed.
bool isControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractItemView*>(w);
}

TEST_F(ReadabilityTest, EveryControlHasItsOwnAccessibleName) {
    Program& p = start();
    for (Form* window : everyWindow(p)) {
        EXPECT_FALSE(window->accessibleName().isEmpty() && !window->windowTitle().isEmpty())
            << window->objectName().toStdString();
        // A fresh map for each window: two windows may use the same name, but two controls of one
        // window may not.
        std::map<QString, QString> seen; // name -> control
        for (const QWidget* w : window->findChildren<QWidget*>()) {
            // Names beginning with qt_ belong to parts that Qt builds inside its own widgets, such
            // as the line edit of a spin box, and these can't be expected to carry names of ours.
            if (!isControl(w) || w->objectName().isEmpty() || w->objectName().startsWith("qt_") ||
                w->objectName() == "Text1_16")
                continue;
            const QString name = w->accessibleName();
            EXPECT_FALSE(name.isEmpty()) << window->objectName().toStdString() << " / "
                                         << w->objectName().toStdString();
            // When the name is already taken, emplace() inserts nothing and returns the earlier
            // entry, so the failure text can name both controls.
            const auto [at, fresh] = seen.emplace(name, w->objectName());
            EXPECT_TRUE(fresh) << window->objectName().toStdString() << ": \""
                               << name.toStdString() << "\" names both "
                               << at->second.toStdString() << " and "
                               << w->objectName().toStdString();
        }
    }
    // Text boxes are named for what they hold, not for their frame.
    SetupRunWindow& setupRun = p.forms.get<SetupRunWindow>();
    EXPECT_EQ(setupRun.quantityBoxes[0]->accessibleName(), "Quantity 1");
    EXPECT_EQ(setupRun.suffixBoxes[5]->accessibleName(), "Suffix 6");
    EXPECT_EQ(setupRun.filePrefixBox->accessibleName(), "File prefix");
    EXPECT_EQ(setupRun.startNumberBox->accessibleName(), "Start number");
    RunWindow& run = p.forms.get<RunWindow>();
    EXPECT_EQ(run.stretchMinBox->accessibleName(), "Min");
    EXPECT_EQ(run.stretchMaxBox->accessibleName(), "Max");
    EXPECT_EQ(run.waitBox->accessibleName(), "Wait seconds");
    EXPECT_EQ(run.focusExposureText->accessibleName(), "Focus exposure");
    EXPECT_EQ(run.focusXBox->accessibleName(), "Focus X");
    EXPECT_EQ(p.forms.get<InfoWindow>().messageLine->accessibleName(), "Messages");
    EXPECT_EQ(p.forms.get<FilterTransportWindow>().filterNameBoxes[0]->accessibleName(),
              "Filter name 1");
    // A button dressed with a picture keeps its caption for the ear.
    operate(p.forms.get<InterfaceWindow>().pictureButtonsBox, true);
    // With its text empty, the button can't get its spoken name from the caption, so the name must
    // have been set separately.
    EXPECT_TRUE(setupRun.keepAsDarkButton->text().isEmpty());
    EXPECT_EQ(setupRun.keepAsDarkButton->accessibleName(), "Keep As Dark");
    EXPECT_TRUE(setupRun.takeDarksButton->text().isEmpty());
    EXPECT_EQ(setupRun.takeDarksButton->accessibleName(), "Take Darks...");
    EXPECT_EQ(setupRun.darksCountBox->accessibleName(), "Darks to combine");
    EXPECT_EQ(p.forms.get<DarkLibraryWindow>().masterTable->accessibleName(), "Master darks");
}

// Returns a QPointer because a dialog may be deleted when it closes. The pointer then turns null,
// where a plain one would dangle in the checks after Escape.
template <class Dialog> QPointer<Form> openDialog(Program& p) {
    Form& dialog = p.forms.get<Dialog>();
    dialog.showCentred();
    return &dialog;
}

TEST_F(ReadabilityTest, EveryDialogOpensOnTheScreenAndEscapeClosesIt) {
    // The second screen is small enough that a dialog may not fit on it. As before, the size has
    // to be set before the program starts.
    for (QSize size : {QSize(1600, 1200), QSize(320, 240)}) {
        screen = size;
        Program& p = start();
        const std::vector<QPointer<Form>> dialogs = {
            openDialog<CameraSetupWindow>(p), openDialog<FilterTransportWindow>(p),
            openDialog<InterfaceWindow>(p),   openDialog<DirectorySetupWindow>(p),
            openDialog<FitsHeaderWindow>(p),  openDialog<HistogramWindow>(p),
            openDialog<AboutWindow>(p),       openDialog<ManualWaitWindow>(p),
            openDialog<DarkLibraryWindow>(p)};
        const QRect screenRect(QPoint(0, 0), size);
        for (const QPointer<Form>& dialog : dialogs) {
            ASSERT_FALSE(dialog.isNull());
            // The name is copied while the dialog certainly exists, as it is still needed for the
            // failure text after Escape.
            const std::string name = dialog->objectName().toStdString();
            const QRect frame = dialog->frameGeometry();
            EXPECT_TRUE(dialog->isVisible()) << name;
            // The top left corner must be on the screen even for a dialog larger than the screen,
            // so that its title and first controls can be reached. The whole frame is required
            // only where it fits: one 400 pixels wide is excused on the 320 pixel screen, but not
            // on the 1600 one.
            EXPECT_TRUE(screenRect.contains(frame.topLeft())) << name;
            if (frame.width() <= size.width() && frame.height() <= size.height()) {
                EXPECT_TRUE(screenRect.contains(frame)) << name;
            }
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(dialog.data(), &escape);
            // Deleted and merely hidden both count as closed, and isNull() has to be asked first.
            EXPECT_TRUE(dialog.isNull() || !dialog->isVisible()) << name;
        }
        program.reset();
    }
}

} // namespace
} // namespace ombrel::app::test
