// The Filter Transport window's load step, wheel-type boxes, port options and OK.
#include "app_fixture.hpp"

#include "app/core/camera/MachineAnswers.hpp"
#include "app/windows/FilterTransportWindow.hpp"
#include "app/windows/MainWindow.hpp"
#include "app/windows/SetupRunWindow.hpp"

#include <QCoreApplication>

#include <QFile>

namespace ombrel::app::test {
namespace {

using FilterTransportTest = AppTest;

// The boxes are found by object name, filter1_0 to filter1_11, so renaming one in the window fails
// here as a null box. They show fixed names, which is why each must also be disabled.
TEST_F(FilterTransportTest, NameTableHoldsTheStandardNames) {
    Program& p = start();
    FilterTransportWindow& window = p.forms.get<FilterTransportWindow>();
    const char* const names[12] = {"Clear", "Flat",  "Dark", "Red",   "Green", "Blue",
                                   "Red",   "Green", "Blue", "Clear", "Dark",  "n/a"};
    for (int i = 0; i < 12; ++i) {
        auto* box = window.findChild<QLineEdit*>(QStringLiteral("filter1_%1").arg(i));
        ASSERT_NE(box, nullptr) << i;
        EXPECT_EQ(box->text(), names[i]);
        EXPECT_FALSE(box->isEnabled());
    }
}

// Without a wheel rows two to six are locked, and every suffix box keeps what it holds: the
// first row's suffix still names a run's images, and looking at the window loses nothing.
TEST_F(FilterTransportTest, NoWheelDisablesRowsTwoToSixAndKeepsTheSuffixes) {
    Program& p = start();
    SetupRunWindow& setupRun = p.forms.get<SetupRunWindow>();
    // The suffixes a fresh start puts in the six rows. They are compared after OK, both on screen
    // and in the settings.
    const char* const suffixes[6] = {"M", "F", "D", "R", "G", "B"};
    p.forms.get<MainWindow>().action("Filters")->trigger(); // its load step with wheelType 0
    FilterTransportWindow& window = p.forms.get<FilterTransportWindow>();
    EXPECT_TRUE(window.noWheelBox->isChecked());
    EXPECT_EQ(setupRun.filterButtons[0]->text(), "Qty");
    EXPECT_FALSE(setupRun.suffixBoxes[0]->isEnabled());
    // Starts at 1 because the first row stays in use without a wheel: its button reads "Qty",
    // where the others read "NA" with a quantity of 0.
    for (int i = 1; i < 6; ++i) {
        EXPECT_FALSE(setupRun.quantityBoxes[i]->isEnabled()) << i;
        EXPECT_FALSE(setupRun.suffixBoxes[i]->isEnabled()) << i;
        EXPECT_EQ(setupRun.quantityBoxes[i]->text(), "0");
        EXPECT_EQ(setupRun.filterButtons[i]->text(), "NA");
    }
    window.okButton->click(); // OK saves the settings
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(setupRun.suffixBoxes[i]->text(), suffixes[i]) << i;
        // The settings number the suffixes from 1 and the boxes count from 0, so box 0 is stored
        // as PREFIX1 and box 5 as PREFIX6.
        EXPECT_EQ(stored("InterfaceSettings", QStringLiteral("PREFIX%1").arg(i + 1)), suffixes[i]);
    }
}

// Opening the window on the wheel in use changes no suffix the operator typed; choosing another
// wheel brings that wheel's filter letters.
TEST_F(FilterTransportTest, OpeningTheWindowKeepsTypedSuffixes) {
    // These settings make every pass an ordinary start and not a first one. HiResTimersOk must be
    // 1, because the motorised wheels are refused without it.
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    store("Startup", "HiResTimersOk", "1");
    const char* const typed[6] = {"L", "Ha", "O3", "S2", "x", "y"};
    for (const int wheel : {1, 2, 3}) {
        SCOPED_TRACE(wheel);
        // The program is ended before the wheel type is stored, so the next start reads the new
        // value; the other settings carry over from pass to pass.
        program.reset();
        store("RotorSettings", "wheelType", QString::number(wheel));
        Program& p = start();
        SetupRunWindow& setupRun = p.forms.get<SetupRunWindow>();
        // Typed before the window opens, so that a load step which filled in the wheel's own
        // letters would be caught overwriting them.
        for (int i = 0; i < 6; ++i)
            typeInto(setupRun.suffixBoxes[i], typed[i]);
        p.forms.get<MainWindow>().action("Filters")->trigger();
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(setupRun.suffixBoxes[i]->text(), typed[i]) << i;
        p.forms.get<FilterTransportWindow>().okButton->click();
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(stored("InterfaceSettings", QStringLiteral("PREFIX%1").arg(i + 1)), typed[i]);
    }
    // The operator's choice of another wheel is a change of filters.
    Program& p = *program;
    // The last pass left the manual wheel in use, so ticking this box is a real change. The typed
    // "L" in the first row gives way to "C", and "S2" in the fourth to "R".
    operate(p.forms.get<FilterTransportWindow>().homeyerBox, true);
    EXPECT_EQ(p.forms.get<SetupRunWindow>().suffixBoxes[0]->text(), "C");
    EXPECT_EQ(p.forms.get<SetupRunWindow>().suffixBoxes[3]->text(), "R");
}

// One program goes through all four boxes. The order makes each choice differ from the wheel
// before it (0 to 2, 3, 1 and back to 0), so a box that did nothing would be noticed.
TEST_F(FilterTransportTest, OkStoresTheWheelTypeOfTheBoxes) {
    struct Case {
        const char* box;
        int wheelType;
    } cases[] = {{"usecfw8", 2}, {"usemanual", 3}, {"userotor", 1}, {"usenone", 0}};
    Program& p = start();
    for (const Case& c : cases) {
        // OK unloads the window, as the last check of the pass shows, so it has to be fetched
        // again each time round.
        FilterTransportWindow& window = p.forms.get<FilterTransportWindow>();
        operate(window.findChild<QCheckBox*>(c.box), true);
        window.okButton->click();
        // The enum's numbers are the ones written to the settings file, so renumbering it would
        // change what a stored wheelType means.
        EXPECT_EQ(static_cast<int>(p.state.wheel.type), c.wheelType) << c.box;
        EXPECT_EQ(stored("RotorSettings", "wheelType"), QString::number(c.wheelType));
        EXPECT_EQ(p.forms.loaded<FilterTransportWindow>(), nullptr);
    }
}

// Ticking the box acts at once, without OK. The wheel has five positions for six rows, so the
// fifth button is the last one enabled and the sixth row reads "n/a" and is locked.
TEST_F(FilterTransportTest, Cfw8UsesFivePositions) {
    Program& p = start();
    SetupRunWindow& setupRun = p.forms.get<SetupRunWindow>();
    operate(p.forms.get<FilterTransportWindow>().cfw8Box, true);
    const char* const prefixes[6] = {"R", "G", "B", "C", "D", "n/a"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(setupRun.suffixBoxes[i]->text(), prefixes[i]) << i;
    EXPECT_EQ(setupRun.filterButtons[5]->text(), "n/a");
    EXPECT_FALSE(setupRun.filterButtons[5]->isEnabled());
    EXPECT_TRUE(setupRun.filterButtons[4]->isEnabled());
    EXPECT_FALSE(p.forms.get<FilterTransportWindow>().noWheelBox->isChecked());
}

// The timers can be missing in two ways: an earlier start stored that they are, or a first start
// finds the clock too coarse. Both must refuse both motorised wheels and leave the choice at no
// wheel.
TEST_F(FilterTransportTest, WithoutHiResTimersTheMotorisedWheelsAreRefused) {
    for (const bool firstStart : {false, true}) {
        SCOPED_TRACE(firstStart ? "a first start on a 250 Hz tick" : "HiResTimersOk stored 0");
        program.reset();
        // Removes what the pass before stored; otherwise the second pass would not be a first
        // start.
        QFile::remove(settingsPath);
        if (firstStart) {
            // A step of 4,000,000 nanoseconds is 4 ms, or 250 ticks a second. The answer has to be
            // in place before start(), which is when a first start looks at the clock.
            core::answerClockResolution([] { return int64_t{4'000'000}; });
        } else {
            store("Startup", "kestuok", "1");
            store("CameraSettings", "CameraPort", "888");
            store("Startup", "HiResTimersOk", "0");
        }
        Program& p = start();
        FilterTransportWindow& window = p.forms.get<FilterTransportWindow>();
        for (QCheckBox* motorised : {window.cfw8Box, window.homeyerBox}) {
            // Emptied for each box, so that the second refusal cannot be taken from the first
            // one's message.
            messages.clear();
            operate(motorised, true);
            EXPECT_TRUE(sawMessage(1, "High Res Timers not found. Cannot operate a filter wheel"))
                << motorised->objectName().toStdString();
            EXPECT_TRUE(window.noWheelBox->isChecked()); // nothing else changed
        }
    }
}

// Options count from 0 and ports from 1: parallel option 1 is LPT 2 and serial option 3 is COM 4.
// Zero means that kind of port is not in use, so choosing one kind must set the other to 0 and
// clear its buttons.
TEST_F(FilterTransportTest, PortOptionsSetOnePortAndClearTheOther) {
    Program& p = start();
    FilterTransportWindow& window = p.forms.get<FilterTransportWindow>();
    operate(window.parallelPortOptions[1], true);
    EXPECT_EQ(p.state.wheel.portLpt, 2);
    EXPECT_EQ(p.state.wheel.portCom, 0);
    for (QRadioButton* com : window.serialPortOptions)
        EXPECT_FALSE(com->isChecked());
    operate(window.serialPortOptions[3], true);
    EXPECT_EQ(p.state.wheel.portCom, 4);
    EXPECT_EQ(p.state.wheel.portLpt, 0);
    EXPECT_FALSE(window.parallelPortOptions[1]->isChecked());
}

// Everything is stored before the start, so the boxes can only come from the settings: wheelType 2
// ticks the CFW-8 box, and wheelPortCom 2 selects the serial option at index 1.
TEST_F(FilterTransportTest, LoadStepRebuildsTheBoxesFromTheStoredWheel) {
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    store("RotorSettings", "wheelType", "2");
    store("RotorSettings", "wheelPortCom", "2");
    store("Startup", "HiResTimersOk", "1");
    Program& p = start();
    FilterTransportWindow& window = p.forms.get<FilterTransportWindow>();
    EXPECT_TRUE(window.cfw8Box->isChecked());
    EXPECT_FALSE(window.homeyerBox->isChecked());
    EXPECT_FALSE(window.noWheelBox->isChecked());
    EXPECT_TRUE(window.serialPortOptions[1]->isChecked());
    EXPECT_EQ(window.serialWiringButton->toolTip(),
              "CFW-8 requires 12 volts via the interface and cannot be used with the serial port");
    EXPECT_EQ(p.state.wheel.type, core::WheelType::Cfw8);
}

// Setup > Filters shows the window every time, and it stays until OK or its close.
TEST_F(FilterTransportTest, TheMenuOpensTheWindowEveryTime) {
    Program& p = start();
    for (int i = 0; i < 3; ++i) {
        p.forms.get<MainWindow>().action("Filters")->trigger();
        // A window closed with deleteLater() goes only when its deferred delete is handled, and no
        // event loop runs here to do that. Handling it now shows that no leftover delete takes the
        // window just opened; the same call after OK makes sure the old window is gone before the
        // next pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FilterTransportWindow* window = p.forms.loaded<FilterTransportWindow>();
        ASSERT_NE(window, nullptr) << i;
        EXPECT_TRUE(window->isVisible()) << i;
        window->okButton->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(p.forms.loaded<FilterTransportWindow>(), nullptr) << i;
    }
}

} // namespace
} // namespace ombrel::app::test
