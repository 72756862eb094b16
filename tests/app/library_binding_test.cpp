// Binding the libraries by name: the calibration through Timetest, and what a missing library
// or routine does.
#include "app_fixture.hpp"



namespace ombrel::app::test {
namespace {

using CalibrationTest = AppTest;

TEST_F(CalibrationTest, DelaysFollowTimetest) {
    // These fake libraries lead to a unit of 7. The short delay is twice that, 14, and the long
    // one ten times, 70.
    Program& p = start(fakeLibraries("seven"));
    EXPECT_EQ(p.state.camera.delayUnit, 7);
    EXPECT_EQ(p.state.camera.shortDelay, 14);
    EXPECT_EQ(p.state.camera.longDelay, 70);
}

TEST_F(CalibrationTest, ZeroCalibrationGivesZeroDelays) {
    Program& p = start(fakeLibraries("zero"));
    EXPECT_EQ(p.state.camera.delayUnit, 0);
    EXPECT_EQ(p.state.camera.shortDelay, 0);
    EXPECT_EQ(p.state.camera.longDelay, 0);
    // The slider step keeps its one second even when the calibration yields nothing.
    EXPECT_FLOAT_EQ(p.state.capture.sliderStepSeconds, 1.0f);
}

TEST_F(CalibrationTest, TheRealCamlib1Calibrates) {
    Program& p = start(QStringLiteral(OMBREL_TEST_BIN_DIR));
    EXPECT_GE(p.state.camera.delayUnit, 0);
    // The unit measured by the real library depends on the machine, so only the ratio between the
    // delays can be checked exactly.
    EXPECT_EQ(p.state.camera.longDelay, 10 * p.state.camera.delayUnit);
    for (const auto& [status, text] : messages)
        EXPECT_NE(status, 1) << text.toStdString();
}

TEST_F(CalibrationTest, MissingLibraryIsReportedInRedAndTheCallSkipped) {
    Program& p = start(dir.path() + "/no-libraries-here");
    bool named = false;
    // Both texts must stand in the same error message. The loop looks through all messages because
    // others may come before or after it.
    for (const auto& [status, text] : messages)
        named |= status == 1 && text.contains("libcamlib1.so") && text.contains("no such file");
    EXPECT_TRUE(named);
    EXPECT_EQ(p.state.camera.delayUnit, 0);
    EXPECT_EQ(p.state.camera.longDelay, 0);
    // The program goes on: the windows are up.
    EXPECT_FALSE(p.forms.newestFirst().empty());
}

TEST_F(CalibrationTest, MissingRoutineIsReportedInRedAndTheCallSkipped) {
    Program& p = start(fakeLibraries("noroutine"));
    bool named = false;
    for (const auto& [status, text] : messages)
        named |= status == 1 && text.contains("Timetest") && text.contains("libcamlib1.so");
    EXPECT_TRUE(named);
    // The lookup is made directly on the library table, to show that one missing name does not
    // spoil the whole library.
    EXPECT_EQ(p.state.camera.delayUnit, 0);
    // A routine that is there is still bound from the same library.
    EXPECT_NE(p.core.libraries.resolve(core::kCamlib1, "Frameread"), nullptr);
}

TEST_F(CalibrationTest, EachFailedCallIsReportedAgain) {
    Program& p = start(fakeLibraries("noroutine"));
    // Start-up has already reported the missing routine once. Counting from here shows that a
    // second call adds exactly one more message and is not silenced as a repeat.
    const size_t before = messages.size();
    p.core.camera.calibrateDelays();
    ASSERT_EQ(messages.size(), before + 1);
    EXPECT_EQ(messages.back().first, 1);
}

} // namespace
} // namespace ombrel::app::test
