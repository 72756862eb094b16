#include "app/core/Core.hpp"

#include "app/core/camera/MachineAnswers.hpp"
#include "app/core/files/Folders.hpp"
#include "app/core/settings/SettingsTable.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace ombrel::core {

Core::Core(const CoreOptions& options)
    : settings(options.settingsPath.isEmpty() ? SettingsStore::defaultPath()
                                              : options.settingsPath),
      libraries(options.libraryFolder, [this](const QString& text) { displayMessage(1, text); }),
      programFolder(options.programFolder),
      runJournal(options.journalPath.isEmpty() ? RunJournal::besideSettings(settings.path())
                                               : options.journalPath) {
    if (!options.logFolder.isEmpty() &&
        !nightLog.open(options.logFolder, QDateTime::currentDateTime()))
        logProblem_ = QStringLiteral("No log is kept: %1 cannot be written (%2).")
                          .arg(options.logFolder, nightLog.problem());
    darkLibrary.setFolder(options.darkLibraryFolder);
}

void Core::displayMessage(int16_t status, const QString& text) {
    if (status != 0 && status != 1 && status != 3) return;
    messageStatus_ = status;
    messageText_ = text;
    nightLog.write(status == 0 ? NightLog::Level::Info : NightLog::Level::Error, text);
    if (listener_ != nullptr) listener_->messageShown(status, text);
    if (messageObserver) messageObserver(status, text);
    // Lines the log could not take (a full disk) are said once, until lines go again.
    if (const QString why = nightLog.takeWriteProblem(); !why.isEmpty())
        displayMessage(1, QStringLiteral("The log of the night %1 cannot be written: %2; its "
                                         "lines are lost until there is room")
                              .arg(nightLog.file(), why));
}

void Core::changed() {
    if (listener_ != nullptr) listener_->stateChanged();
}

void Core::infoChanged() {
    if (listener_ != nullptr) listener_->infoChanged();
}

void Core::timersChanged() {
    if (listener_ != nullptr) listener_->timersChanged();
}

void Core::frameDrawn(bool focus, const QString& bitmapFile) {
    if (listener_ != nullptr) listener_->imageShown(focus, bitmapFile);
}

void Core::initialState() {
    // A run starts at the first filter; every other part starts from its own values (no darks
    // kept, no box counted with the mouse). The settings are read over them next.
    runSequencer.backToFirstFilter();
}

// --- loading ---------------------------------------------------------------------------------

void Core::loadSettings() {
    if (!loading_) settingsProblems_.clear();
    const QString junk = settings.setAsideUnreadable();
    if (!junk.isEmpty()) {
        settingsProblems_ << junk;
        displayMessage(1, junk);
    }
    const int16_t marker =
        leadingInt16(settings.read(QStringLiteral("Startup"), QStringLiteral("kestuok"), "0"));
    frameDisplay.shownFullFrameSize(512, 512);
    if (marker == 0) {
        firstRun();
        nightLog.write(NightLog::Level::Info,
                       QStringLiteral("Settings: first run, written to ") + settings.path());
    } else {
        readStored();
        nightLog.write(NightLog::Level::Info,
                       QStringLiteral("Settings read from ") + settings.path());
    }
    changed();
}

void Core::firstRun() {
    // What a store without these keys reads as, so that a save writes sound values.
    for (const SettingKey& key : settingsTable())
        if (key.readDefault != nullptr && key.kind != SettingKind::Marker)
            key.set(state_, QString::fromLatin1(key.readDefault));
    camera.setFirstRunValues();
    filterTransport.setFirstRunValues();
    const QString folder = firstRunFolder(programFolder, *this);
    directorySetup.setFirstRunFolders(folder);
    for (const SettingKey& key : settingsTable()) {
        if (key.firstRun == nullptr) continue;
        const bool isFolder = key.kind == SettingKind::Text;
        settings.write(QString::fromLatin1(key.section), QString::fromLatin1(key.key),
                       isFolder ? folder : QString::fromLatin1(key.firstRun));
    }
    // A PC without the camera's parallel port meets the simulated camera.
    camera.simulateWithoutPort();
    settings.write(QStringLiteral("CameraSettings"), QStringLiteral("Simulator"),
                   state_.camera.simulated ? QStringLiteral("1") : QStringLiteral("0"));
    if (!settings.sync())
        displayMessage(1, QStringLiteral("Settings could not be saved to %1: %2")
                              .arg(settings.path(), settings.error()));
    // The Setup Run boxes before the stored values replace them.
    runPlan.setFirstRunBoxes();
}

void Core::readStored() {
    QStringList outOfRange;
    auto read = [&](const SettingKey& key) -> QString {
        const QString section = QString::fromLatin1(key.section);
        const QString name = QString::fromLatin1(key.key);
        const QString fallback = QString::fromLatin1(key.readDefault);
        if (!settings.contains(section, name)) return fallback;
        const QString text = settings.read(section, name, fallback);
        if (const auto sound = checkedSetting(key, text)) return *sound;
        outOfRange << QStringLiteral("%1 \"%2\" (now %3)").arg(name, text.left(20), fallback);
        return fallback;
    };

    // The port first: a missing or zero port means the store was not set up.
    const SettingKey& portKey = *findSetting("CameraPort");
    const QString port =
        settings.read(QStringLiteral("CameraSettings"), QStringLiteral("CameraPort"), "0");
    if (leadingInt16(port) == 0) {
        camera.forgetPort();
        displayMessage(1, QStringLiteral("Registery Corrupt. Please setup Ombrel again."));
    } else {
        portKey.set(state_, read(portKey));
    }
    camera.correctPort();

    // The check boxes whose steps start-up relies on, in the order they are put into their
    // windows; every other value is taken as it is.
    struct Stepped {
        const char* key;
        void (*step)(Core&, bool);
    };
    static const Stepped stepped[] = {
        {"Buttons", [](Core& c, bool on) { c.interfaceSetup.setPictureButtons(on); }},
        {"AutoFocusStretch", [](Core& c, bool on) { c.contrast.setAutoStretch(on); }},
        {"ZFocus", [](Core& c, bool on) { c.contrast.setLimitsAs16Bit(on); }},
        {"Bin2x2", [](Core& c, bool on) { c.camera.setBin2x2(on); }},
        {"CycleFilters", [](Core& c, bool on) { c.runPlan.setInterlaced(on); }},
        {"PeriodicDarks", [](Core& c, bool on) { c.runPlan.setPeriodicDarks(on); }},
        {"WaitOnce", [](Core& c, bool on) { c.runPlan.setWaitOnce(on); }},
        {"WaitAlways", [](Core& c, bool on) { c.runPlan.setWaitAlways(on); }},
        {"InterruptsOff", [](Core& c, bool on) { c.runPlan.setInterruptsOff(on); }},
        {"ZOF", [](Core& c, bool on) { c.runPlan.setZeroOtherFilters(on); }}};
    auto isStepped = [](const char* key) {
        return std::any_of(std::begin(stepped), std::end(stepped),
                           [key](const Stepped& b) { return std::strcmp(b.key, key) == 0; });
    };
    for (const SettingKey& key : settingsTable()) {
        if (key.readDefault == nullptr || isStepped(key.key) || &key == &portKey) continue;
        if (std::strcmp(key.key, "kestuok") == 0) continue;
        if (std::strcmp(key.key, "HiResTimersOk") == 0 &&
            !settings.contains(QStringLiteral("Startup"), QStringLiteral("HiResTimersOk"))) {
            camera.measureHiResTimers();
            continue;
        }
        key.set(state_, read(key));
    }
    for (const Stepped& box : stepped)
        box.step(*this, leadingInt16(read(*findSetting(box.key))) != 0);
    if (!outOfRange.isEmpty()) {
        const QString text = QStringLiteral("Settings out of range in %1: %2")
                                 .arg(settings.path(), outOfRange.join(QStringLiteral(", ")));
        settingsProblems_.removeAll(text);
        settingsProblems_ << text;
        displayMessage(1, text);
    }
}

void Core::mainWindowLoaded() {
    // The exposure slider moves a second a step (focus mode is off at the start: the capture
    // begins idle).
    capture.resetSliderStep();
    // The focus buffers take the size the focus boxes give.
    focusFrame.resizeBuffers();
    // The "wait once" is still to come, and no wheel move is waiting to settle.
    runSequencer.waitOnceAgain();
    filterWheel.forgetMove();
    // The Info window starts with no times, no darks and no image shown.
    infoFigures.clearAtStartup();
    changed();
    // The settings are read again: the first-run marker is set by now, so this reads the stored
    // values.
    loadSettings();
    // filterTransportOk saves the whole store and connects the camera (it takes the wheel type
    // from the wheel boxes only while the Filter Transport window is open).
    filterTransportOk();
    // Last, the camera model from the settings is selected.
    camera.selectStoredModel();
}

void Core::reportStartup(const QString& note) {
    QStringList problems = settingsProblems_;
    if (!logProblem_.isEmpty()) problems.append(logProblem_);
    camera.report();
    if (problems.isEmpty()) {
        if (!note.isEmpty() && messageStatus_ == 0)
            displayMessage(0, messageText_ + QLatin1Char(' ') + note);
        return;
    }
    const QString camera = messageText_;
    displayMessage(1, problems.join(QLatin1Char(' ')) + QLatin1Char(' ') + camera);
}

void Core::buildBmpHeaderTemplate() {
    frameDisplay.buildBmpHeaderTemplate();
}

// --- saving ----------------------------------------------------------------------------------

namespace {

// Positions are stored as whole twips of whole pixels: what is read back places the window on
// the same pixel, and nothing creeps by rounding.
QString twipsText(double twips) {
    return QString::number(static_cast<long long>(std::llround(twips)));
}

} // namespace

bool Core::saveSettings() {
    const ProgramState& s = state_;
    // The windows' current places are written; the stored places the state holds stay what
    // they were until the next start reads them.
    std::optional<WindowPositions> at;
    if (listener_ != nullptr) at = listener_->windowPositions();
    static const std::pair<const char*, double WindowPositions::*> places[] = {
        {"statTop", &WindowPositions::infoTop},     {"statLeft", &WindowPositions::infoLeft},
        {"mainTop", &WindowPositions::mainTop},     {"mainLeft", &WindowPositions::mainLeft},
        {"focTop", &WindowPositions::setupRunTop},  {"focLeft", &WindowPositions::setupRunLeft},
        {"intTop", &WindowPositions::runWindowTop}, {"intLeft", &WindowPositions::runWindowLeft}};
    auto position = [&at](const char* key) -> std::optional<QString> {
        if (at)
            for (const auto& [name, member] : places)
                if (std::strcmp(name, key) == 0) return twipsText((*at).*member);
        return std::nullopt;
    };
    for (const SettingKey& key : settingsTable()) {
        const auto placed = key.kind == SettingKind::Position ? position(key.key) : std::nullopt;
        settings.write(QString::fromLatin1(key.section), QString::fromLatin1(key.key),
                       placed ? *placed : key.get(s));
    }
    if (settings.sync()) {
        nightLog.write(NightLog::Level::Info,
                       QStringLiteral("Settings saved to ") + settings.path());
        return true;
    }
    displayMessage(1, QStringLiteral("Settings could not be saved to %1: %2")
                          .arg(settings.path(), settings.error()));
    return false;
}

void Core::arrangeWindows() {
    if (listener_ != nullptr) listener_->arrangeWindows();
}

void Core::mainWindowToFront() {
    if (listener_ != nullptr) listener_->mainWindowToFront();
}

void Core::displayFocusBuffer() {
    frameDisplay.showFocusBuffer();
}

void Core::pauseCapture() {
    capture.pauseAfterFailedSave();
}

void Core::filterTransportOk() {
    filterTransport.applyChosenWheel();
    saveSettings();
    camera.connect();
    filterTransport.closeWindow();
}

} // namespace ombrel::core
