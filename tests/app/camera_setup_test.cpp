// The Camera Setup window: port and model options, the binning box, OK.
#include "app_fixture.hpp"
#include "tests/support/arrange_state.hpp"

#include "app/core/camera/MachineAnswers.hpp"

#include "app/windows/CameraSetupWindow.hpp"
#include "app/windows/MainWindow.hpp"
#include "app/windows/SetupRunWindow.hpp"

#include <QFile>

namespace ombrel::app::test {
namespace {

using CameraSetupTest = AppTest;

// One stored CameraPort text, the object name of the option it should select, and the port number
// the program should then hold. Ports are decimal here: 888 is 0x378, 632 is 0x278 and 956 is
// 0x3BC.
struct PortCase {
    const char* stored;
    const char* selected;
    int port;
};

class StoredPortTest : public AppTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(StoredPortTest, WindowOpensWithTheMatchingOption) {
    const PortCase c = GetParam();
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", c.stored);
    Program& p = start();
    CameraSetupWindow& setup = p.forms.get<CameraSetupWindow>();
    // Compares all three options, so a second one left checked fails as surely as the right one
    // left unchecked.
    for (QRadioButton* option : {setup.port378Option, setup.port278Option, setup.port3bcOption})
        EXPECT_EQ(option->isChecked(), option->objectName() == c.selected) << c.stored;
    EXPECT_EQ(p.state.camera.port, c.port);
}

// The last two cases match none of the three ports, and must fall back to 888 with the first
// option selected.
INSTANTIATE_TEST_SUITE_P(Ports, StoredPortTest,
                         ::testing::Values(PortCase{"888", "Option1", 888},
                                           PortCase{"632", "Option2", 632},
                                           PortCase{"956", "Option3", 956},
                                           PortCase{"0", "Option1", 888},
                                           PortCase{"123", "Option1", 888}));

TEST_F(CameraSetupTest, ControlsCarryTheirCaptionsAndTips) {
    Program& p = start();
    CameraSetupWindow& setup = p.forms.get<CameraSetupWindow>();
    EXPECT_EQ(setup.windowTitle(), "Camera Setup");
    EXPECT_EQ(setup.sxl8Option->text(), "SXL-8");
    EXPECT_EQ(setup.port3bcOption->text(), "3BC");
    EXPECT_EQ(setup.interfaceFrame->title(), "Fast Parallel Port Interface");
    EXPECT_EQ(setup.fastInterfaceBox->toolTip(),
              "Check if you are using the Fast Parallel Port Interface. (HX only)");
    EXPECT_EQ(setup.focusDelayBox->text(), "Focus Delay");
    EXPECT_EQ(setup.simulatorBox->text(), "Simulated camera");
    EXPECT_TRUE(setup.cameraFrame->font().bold());
    // The OK button is looked up by object name, so renaming it makes findChild return nullptr and
    // the test crash here.
    EXPECT_EQ(setup.findChild<QPushButton*>("Command1")->text(), "OK");
}

// Binning is ticked before the model is chosen, so choosing the model has to take the box into
// account: the HX516's 660 by 500 pixels halve to 330 by 250, in the buffer and in the frame size
// alike.
TEST_F(CameraSetupTest, ChoosingHX516WithBinningGives330By250) {
    Program& p = start();
    operate(p.forms.get<SetupRunWindow>().bin2x2Box, true);
    operate(p.forms.get<CameraSetupWindow>().hx516Option, true);
    EXPECT_EQ(p.state.camera.model, core::CameraModel::Hx516);
    EXPECT_EQ(p.state.frames.fullBuffer.columns, 330);
    EXPECT_EQ(p.state.frames.fullBuffer.rows, 250);
    EXPECT_EQ(p.state.frames.fullFrameWidth, 330);
    EXPECT_EQ(p.state.frames.fullFrameHeight, 250);
    EXPECT_FALSE(p.forms.get<CameraSetupWindow>().sxl8Option->isChecked());
}

// Here the model comes first and the box is clicked afterwards, so the click itself must resize
// the buffer, from 660 to 330 columns and back.
TEST_F(CameraSetupTest, BinningClickResizesBothWaysWithItsMessage) {
    Program& p = start();
    operate(p.forms.get<CameraSetupWindow>().hx516Option, true);
    messages.clear();
    SetupRunWindow& setupRun = p.forms.get<SetupRunWindow>();
    operate(setupRun.bin2x2Box, true);
    EXPECT_EQ(p.state.frames.fullBuffer.columns, 330);
    EXPECT_TRUE(sawMessage(0, "HX516 in 2x2 Binned mode"));
    // sawMessage searches the whole record, so without this the first click's message would
    // satisfy the last check.
    messages.clear();
    operate(setupRun.bin2x2Box, false);
    EXPECT_EQ(p.state.frames.fullBuffer.columns, 660);
    EXPECT_EQ(p.state.frames.fullBuffer.rows, 500);
    EXPECT_TRUE(sawMessage(0, "HX516 in 2x2 Binned mode"));
}

TEST_F(CameraSetupTest, ChoosingAModelAgainDiscardsTheFramesButNotTheDarkFlag) {
    Program& p = start();
    core::ProgramState& s = ombrel::core::test::arrange(p.core);
    // Any non-zero filling would do; it makes the clearing visible, because the sizes alone could
    // stay the same.
    s.frames.fullBuffer.pixels.assign(s.frames.fullBuffer.pixels.size(), 7);
    s.frames.fullDarkBuffer.pixels.assign(s.frames.fullDarkBuffer.pixels.size(), 7);
    s.frames.undoBuffer.pixels.assign(s.frames.undoBuffer.pixels.size(), 7);
    s.frames.fullDarkKept = true;
    // Called directly because operate() clicks only when the button's state differs, so an option
    // already chosen would never reach this code.
    p.core.camera.selectModel(core::CameraModel::Sxl8);
    for (const core::FrameBuffer* b :
         {&s.frames.fullBuffer, &s.frames.fullDarkBuffer, &s.frames.undoBuffer}) {
        // The size must be asserted first: all_of is true for an empty range, so a buffer without
        // pixels would pass as cleared.
        ASSERT_EQ(b->pixels.size(), 512u * 512u);
        EXPECT_TRUE(
            std::all_of(b->pixels.begin(), b->pixels.end(), [](uint16_t v) { return v == 0; }));
    }
    EXPECT_TRUE(s.frames.fullDarkKept);
}

TEST_F(CameraSetupTest, PortOptionSetsThePortAndOkSavesAndHides) {
    Program& p = start();
    CameraSetupWindow& setup = p.forms.get<CameraSetupWindow>();
    // Shown first, so that the later isVisible() check proves that OK hid the window.
    setup.showCentred();
    operate(setup.port278Option, true);
    EXPECT_EQ(p.state.camera.port, 632);
    EXPECT_FALSE(setup.port378Option->isChecked());
    operate(setup.fastInterfaceBox, true);
    setup.findChild<QPushButton*>("Command1")->click();
    EXPECT_FALSE(setup.isVisible());
    // The port is stored in decimal, so option 278 is saved as 632, the form StoredPortTest reads
    // back.
    EXPECT_EQ(stored("CameraSettings", "CameraPort"), "632");
    EXPECT_EQ(stored("CameraSettings", "HXFast"), "1");
    // The window keeps its boxes: it was hidden, not unloaded.
    EXPECT_EQ(p.forms.loaded<CameraSetupWindow>(), &setup);
}

// Nothing is put into the store, so the Simulator value found afterwards is the program's own
// choice, made from the answer about the port.
TEST_F(CameraSetupTest, FirstRunChoosesTheSimulatorWhenTheCameraPortCannotBeReached) {
    struct Case {
        const char* problem;
        const char* simulator;
    };
    for (const Case& c : {Case{"", "0"}, Case{kNoCameraPort, "1"}}) {
        SCOPED_TRACE(*c.problem == '\0' ? "reachable" : c.problem);
        // The old program is destroyed before its settings file is removed, so it cannot write the
        // file again and spoil the next first run.
        program.reset();
        QFile::remove(settingsPath);
        std::vector<uint16_t> asked;
        // Replaces the answer given by SetUp and also notes each port base the program asks about.
        core::answerPortProblem([&](uint16_t base) {
            asked.push_back(base);
            return std::string(c.problem);
        });
        Program& p = start();
        EXPECT_EQ(stored("CameraSettings", "Simulator"), c.simulator);
        EXPECT_EQ(p.state.camera.simulated, *c.simulator == '1');
        // Asserted because front() on an empty vector is undefined. The first port asked about
        // must be 0x378, the port that unmatched stored values fall back to as well.
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.front(), 0x378);
    }
}

// Both starts read the same store, HX516 on port 632 with the simulator on, so the differing
// announcements come from OMBREL_PORT alone.
TEST_F(CameraSetupTest, SimulatedCameraIsAnnouncedLastUnlessTheEnvironmentChoseNone) {
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "632");
    store("CameraSettings", "CameraType", "2");
    store("CameraSettings", "Simulator", "1");
    // The environment belongs to the whole test process, so the value is put back at the end. The
    // checks in between are EXPECTs, which carry on after a failure and let that line run.
    const QByteArray saved = qgetenv("OMBREL_PORT");
    qputenv("OMBREL_PORT", "simulator");
    start();
    EXPECT_EQ(lastMessage(), "Simulated camera: HX516 on port 278. Setup > Camera switches to the "
                             "real port.");
    EXPECT_EQ(messages.back().first, 0);
    program.reset();
    // The record belongs to the fixture and outlives the program; a second start that announced
    // nothing would otherwise be judged by the first one's text.
    messages.clear();
    qputenv("OMBREL_PORT", "none");
    start();
    EXPECT_EQ(lastMessage(), "Camera: HX516 on port 278, but OMBREL_PORT=none sends its bytes "
                             "nowhere");
    qputenv("OMBREL_PORT", saved);
}

// Without OMBREL_PORT the program's own choice counts: every change of camera or port says which
// camera is in use, and a real port that cannot be opened is an error with its reason.
TEST_F(CameraSetupTest, EveryCameraChangeSaysWhichCameraAndWhetherItsPortCanBeReached) {
    store("Startup", "kestuok", "1");
    store("CameraSettings", "CameraPort", "888");
    store("CameraSettings", "Simulator", "1");
    const QByteArray saved = qgetenv("OMBREL_PORT");
    // The test program's main sets this variable to none, which would override the stored choice
    // that this test is about.
    qunsetenv("OMBREL_PORT");
    Program& p = start();
    EXPECT_EQ(lastMessage(),
              "Simulated camera: SXL-8 on port 378. Setup > Camera switches to the real port.");
    CameraSetupWindow& setup = p.forms.get<CameraSetupWindow>();
    // From here each step changes one thing and keeps the rest: first the model, then the port,
    // then the simulator box. Each expected text therefore also shows that the earlier choices
    // held.
    operate(setup.mx516Option, true);
    EXPECT_EQ(lastMessage(),
              "Simulated camera: MX516 on port 378. Setup > Camera switches to the real port.");
    operate(setup.port278Option, true);
    EXPECT_EQ(lastMessage(),
              "Simulated camera: MX516 on port 278. Setup > Camera switches to the real port.");
    operate(setup.simulatorBox, false);
    // The answer from SetUp still refuses every port here, and its text must appear as the reason
    // within the message, with status 1.
    EXPECT_EQ(lastMessage(), QStringLiteral("Camera: MX516 on the parallel port 278 cannot be "
                                            "reached: %1. Setup > Camera > Simulated camera "
                                            "works without one.")
                                 .arg(kNoCameraPort));
    EXPECT_EQ(messages.back().first, 1);
    // A port that can be reached is announced in green.
    core::answerPortProblem(
        [](uint16_t base) { return base == 0x378 ? std::string() : std::string(kNoCameraPort); });
    // Only 0x378 is now reachable and the camera is still set to 278, so moving the port is what
    // brings the successful announcement.
    operate(setup.port378Option, true);
    EXPECT_EQ(lastMessage(), "Camera: MX516 on the parallel port 378");
    EXPECT_EQ(messages.back().first, 0);
    // Back to the simulator for the tests that follow in this process.
    operate(setup.simulatorBox, true);
    qputenv("OMBREL_PORT", saved);
}

} // namespace
} // namespace ombrel::app::test
