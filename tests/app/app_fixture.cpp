/*
 * Gives every test a Program that touches only the test's own temporary folder and stubbed answers
 * about the machine. SetUp installs the answers and paths, store() may then seed the settings
 * file, and create() builds the Program and hooks its callbacks to the fixture's records; start()
 * also runs Main. TearDown takes these apart in reverse.
 */
#include "app_fixture.hpp"

#include "app/core/camera/MachineAnswers.hpp"
#include "app/windows/MainModule.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace ombrel::app::test {

QString fakeLibraries(const char* variant) {
    return QStringLiteral(FAKE_LIB_DIR "/") + QString::fromLatin1(variant);
}

void AppTest::SetUp() {
    core::answerClockResolution([] { return int64_t{1}; });
    core::answerPortProblem([](uint16_t) { return std::string(kNoCameraPort); });
    ASSERT_TRUE(dir.isValid());
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    settingsPath = dir.path() + QStringLiteral("/Ombrel/Ombrel.ini");
    QDir().mkpath(dir.path() + QStringLiteral("/program"));
}

void AppTest::TearDown() {
    // The program goes while the stubbed answers still stand. No event loop runs between tests, so
    // its deferred deletions are flushed by hand.
    program.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    core::answerClockResolution(nullptr);
    core::answerPortProblem(nullptr);
}

void AppTest::store(const QString& section, const QString& key, const QString& value) {
    // The local QSettings writes the file when it goes out of scope, so the value is on disk
    // before create() runs.
    QSettings ini(settingsPath, QSettings::IniFormat);
    ini.setValue(section + QLatin1Char('/') + key, value);
}

QString AppTest::stored(const QString& section, const QString& key) {
    // The marker tells a key that was never written from one stored empty.
    return core::SettingsStore(settingsPath).read(section, key, QStringLiteral("<missing>"));
}

Program& AppTest::create(const QString& libraryFolder) {
    ProgramOptions options;
    options.settingsPath = settingsPath;
    options.libraryFolder = libraryFolder;
    options.programFolder = dir.path() + QStringLiteral("/program");
    options.logFolder = logFolder;
    // Master darks in the test's own folder, never the operator's.
    options.darkLibraryFolder = darkLibraryFolder();
    // The new Program is built before the assignment destroys an old one, so a test starting a
    // second one resets `program` first.
    program = std::make_unique<Program>(options);
    program->screenOverride = screen;
    program->core.messageObserver = [this](int16_t status, const QString& text) {
        messages.emplace_back(status, text);
    };
    program->core.settings.onWrite = [this](const QString& section, const QString& key) {
        writes.push_back(section + QLatin1Char('/') + key);
    };
    // The answer is read when the question comes, so a test can change answerYes after create().
    program->confirmQuit = [this] {
        ++questions;
        return answerYes;
    };
    program->confirmDiscardRun = [this] {
        ++questions;
        return answerYes;
    };
    program->confirmCoverTelescope = [this] {
        ++questions;
        return answerYes;
    };
    program->confirmDeleteMaster = [this](const QString&) {
        ++questions;
        return answerYes;
    };
    return *program;
}

Program& AppTest::start(const QString& libraryFolder) {
    Program& p = create(libraryFolder);
    Main(p);
    return p;
}

QString AppTest::darkLibraryFolder() const {
    return dir.path() + QStringLiteral("/darks");
}

bool AppTest::sawMessage(int16_t status, const QString& text) const {
    for (const auto& [s, t] : messages)
        if (s == status && t == text) return true;
    return false;
}

} // namespace ombrel::app::test
