// What the core writes into the log of the night: the settings read, the port layer and the
// camera in use, every Message-line text at its level; and a log folder that cannot be written.
#include "app/core/Core.hpp"
#include "tests/support/arrange_state.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace ombrel::core {
namespace {

// Brings a Core up in the order the tests rely on: initial state, settings, then the camera.
// Nothing has been written to the folder as Ombrel.ini yet, so each test sees a first run. The
// folder must outlive the returned Core, whose paths point into it.
std::unique_ptr<Core> startedCore(const QTemporaryDir& dir, const QString& logFolder) {
    CoreOptions options;
    options.settingsPath = dir.path() + "/Ombrel.ini";
    options.libraryFolder = OMBREL_BIN_DIR;
    options.programFolder = dir.path();
    options.logFolder = logFolder;
    auto core = std::make_unique<Core>(options);
    core->initialState();
    core->loadSettings();
    // Simulation is switched on before the model is selected, so selectModel() already runs with
    // it set.
    test::arrange(*core).camera.simulated = true;
    core->camera.selectModel(CameraModel::Hx516);
    return core;
}

// A log that cannot be opened reads as empty text, so the caller sees it as missing lines.
QString logText(const Core& core) {
    QFile file(core.nightLog.file());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(CoreLog, TheStartTheCameraAndEveryMessageAreLogged) {
    QTemporaryDir dir;
    auto core = startedCore(dir, dir.path() + "/logs");
    // Read before displayMessage() puts another text on the Message line.
    const QString cameraSaid = core->messageText(); // which depends on OMBREL_PORT
    core->displayMessage(1, "Not saved: the folder does not exist");
    core->saveSettings();
    core->nightLog.flush();
    const QString log = logText(*core);
    const QStringList expected = {
        " info Settings: first run, written to " + dir.path() + "/Ombrel.ini\n",
        ": camera HX516 on port 378, normal interface; wheel ",
        " info " + cameraSaid + "\n",
        " error Not saved: the folder does not exist\n",
        " info Settings saved to " + dir.path() + "/Ombrel.ini\n",
    };
    // Each search starts where the previous line was found, so the lines must come in this order.
    // A missing line leaves the position alone, and the lines after it are still checked.
    qsizetype from = 0;
    for (const QString& line : expected) {
        const qsizetype at = log.indexOf(line, from);
        EXPECT_GE(at, 0) << "missing, or out of order: " << line.toStdString() << "\nin\n"
                         << log.toStdString();
        if (at >= 0) from = at;
    }
}

TEST(CoreLog, AnUnwritableLogFolderIsSaidOnceInRedAndTheProgramGoesOn) {
    QTemporaryDir dir;
    // A plain file named "state" makes "state/logs" impossible to create, whatever rights the user
    // running the test has.
    QFile blocker(dir.filePath("state"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto core = startedCore(dir, dir.filePath("state/logs"));
    std::vector<std::pair<int16_t, QString>> said;
    // Attached after startup, so the list begins with what reportStartup() says.
    core->messageObserver = [&said](int16_t status, const QString& text) {
        said.emplace_back(status, text);
    };
    core->reportStartup();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back().first, 1);
    EXPECT_TRUE(said.back().second.startsWith("No log is kept: " + dir.filePath("state/logs") +
                                              " cannot be written"))
        << said.back().second.toStdString();
    EXPECT_TRUE(said.back().second.contains("HX516")) << "the camera is still said";
    EXPECT_FALSE(core->nightLog.isOpen());
    core->displayMessage(0, "Focus Mode Started"); // nothing to write to, nothing breaks
    EXPECT_TRUE(core->saveSettings());
}

} // namespace
} // namespace ombrel::core
