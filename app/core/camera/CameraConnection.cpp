// The camera: which model, on which port, real or simulated, and the full-frame buffers that
// follow the model's frame.
#include "app/core/camera/CameraConnection.hpp"
#include "app/core/camera/MachineAnswers.hpp"
#include "app/core/settings/SettingsStore.hpp"

#include "portio/portio.hpp"
#include "portio/simulator_setup.hpp"

namespace ombrel::core {

// Gathers the camera's values into a copy, so later changes to the state, such as a new
// calibration or port, reach the camera only through a newly made setup. Without a chosen model it
// falls back to the SXL8, as modelOf does. The interrupts choice comes from the Setup Run values,
// not from the camera's.
CameraSetup cameraSetup(const ProgramState& s) {
    CameraSetup setup;
    setup.model = s.camera.model.value_or(CameraModel::Sxl8);
    setup.port = s.camera.port;
    setup.shortDelay = s.camera.shortDelay;
    setup.longDelay = s.camera.longDelay;
    setup.fast = s.camera.fastInterface;
    setup.binned = s.camera.bin2x2;
    setup.interruptsOff = s.setupRun.interruptsOff;
    setup.focusDelay = s.camera.focusDelay;
    setup.delayUnit = s.camera.delayUnit;
    return setup;
}

namespace pio = ombrel::portio;

bool cameraPortReachable(int base) {
    return cameraPortProblem(base).isEmpty();
}

// An empty text means that the port can be reached; cameraPortReachable relies on this. The base
// is narrowed to 16 bits, so it should be a real port address.
QString cameraPortProblem(int base) {
    return QString::fromStdString(portProblem(static_cast<uint16_t>(base)));
}

namespace {

CameraModel modelOf(const ProgramState& s) {
    return s.camera.model.value_or(CameraModel::Sxl8);
}

// A stored number that is no known port is read as LPT 378 here without being corrected in the
// state; correctPort does that.
CameraPort portOf(const ProgramState& s) {
    return cameraPortFrom(s.camera.port).value_or(CameraPort::Lpt378);
}

// The base address of the wheel's line for the simulated wheel: LPT1..3, COM1..4.
uint16_t wheelBase(const ProgramState& s) {
    static const uint16_t lpt[3] = {0x378, 0x278, 0x3bc};
    static const uint16_t com[4] = {0x3f8, 0x2f8, 0x3e8, 0x2e8};
    // Only these two wheel types get an address; for none or a manual wheel the answer is 0,
    // whatever ports are stored.
    if (s.wheel.type != WheelType::Homeyer && s.wheel.type != WheelType::Cfw8) return 0;
    // The serial port goes first when both are set: portCom 2 with portLpt 1 gives 0x2f8. Port
    // numbers start at 1 and 0 means not chosen, hence the range tests before the shift by one.
    if (s.wheel.portCom >= 1 && s.wheel.portCom <= 4) return com[s.wheel.portCom - 1];
    if (s.wheel.portLpt >= 1 && s.wheel.portLpt <= 3) return lpt[s.wheel.portLpt - 1];
    return 0;
}

} // namespace

// Sets the values directly and connects nothing, so a selection step such as selectStoredModel
// must follow before they take effect. 888 is 0x378, the port portOf also falls back to.
void CameraConnection::setFirstRunValues() {
    camera_.port = 888;
    camera_.model = CameraModel::Sxl8;
    measureHiResTimers();
}

// Tests the fixed port 888 and not the stored one, and overwrites any earlier choice of
// simulation. It changes the flag alone; connect acts on it later.
void CameraConnection::simulateWithoutPort() {
    camera_.simulated = !cameraPortReachable(888);
}

void CameraConnection::measureHiResTimers() {
    // Nothing in the program ever sets this key; a new machine learns it from its clock.
    camera_.hiResTimers = detectHiResTimers();
}

// Derives both delays from one measurement: a Timetest of 1000 gives a short delay of 2000 and a
// long one of 10000, and the highest, 3276, gives 6552 and 32760. If the library cannot be had,
// all three values become 0. cameraSetup copies them, so setups made earlier keep the old ones.
void CameraConnection::calibrateDelays() {
    int16_t t = 0; // stays 0 when camlib1 cannot be had (the call reports why)
    libraries_.call<void(int16_t*)>(kCamlib1, "Timetest", &t);
    camera_.delayUnit = t;
    // Timetest reports at most 3276, so ten times it still fits; anything larger is cut to
    // what fits rather than wrapping round to a negative count.
    camera_.shortDelay = static_cast<int16_t>(std::min(2 * static_cast<int>(t), 32767));
    camera_.longDelay = static_cast<int16_t>(std::min(10 * static_cast<int>(t), 32767));
    outlet_.log(NightLog::Level::Info, QStringLiteral("Calibration: Timetest %1, delays %2 and %3")
                                           .arg(t)
                                           .arg(camera_.shortDelay)
                                           .arg(camera_.longDelay));
}

// The one path by which a model takes effect. The model is stored first because connect and report
// read it back from the state, and the binning flag must already be right because the frame size
// depends on it. Choosing the same model again is not skipped: selectStoredModel and setBin2x2
// count on the whole sequence running for a model that is already stored.
void CameraConnection::selectModel(CameraModel model) {
    camera_.model = model;
    const FrameSize frame = frameSize(model, camera_.bin2x2);
    // Buffers and windows are given the same frame, so the picture's size and the layout around it
    // cannot differ.
    display_.sizeFullFrame(frame);
    layout_.followFrame(frame);
    layout_.arrange();
    connect();
    report();
    outlet_.changed();
}

// Puts a model already in the state, for example one read from the settings, into effect. Without
// one it does nothing, so no connection is made either.
void CameraConnection::selectStoredModel() {
    if (const auto model = camera_.model) selectModel(*model);
}

// Repairs the stored number only; it neither connects nor reports, so it belongs before the step
// that connects.
void CameraConnection::correctPort() {
    if (!cameraPortFrom(camera_.port)) camera_.port = 888;
}

// Choosing the port in use returns early, which spares a reconnection and a repeated message. The
// enumerator's own number is what the state and the settings keep.
void CameraConnection::setPort(CameraPort port) {
    if (camera_.port == static_cast<int16_t>(port)) return;
    camera_.port = static_cast<int16_t>(port);
    connect();
    report();
    outlet_.changed();
}

// Stores the user's choice even when the environment has fixed the port layer; in that case
// connect leaves the layer alone and simulated() still answers by the environment.
void CameraConnection::setSimulated(bool simulated) {
    if (camera_.simulated == simulated) return;
    camera_.simulated = simulated;
    connect();
    report();
    outlet_.changed();
}

void CameraConnection::setBin2x2(bool on) {
    if (camera_.bin2x2 == on) return;
    // Must come before selectModel, which reads this flag to work out the frame size.
    camera_.bin2x2 = on;
    // The model's selection step takes the binned size; a frame of a new size puts the windows
    // back in their default places around it.
    const auto model = camera_.model;
    if (model) selectModel(*model);
    if (model == CameraModel::Sxl8) outlet_.message(0, QStringLiteral("SXL8 in 2x2 Binned mode"));
    if (model == CameraModel::Hx516) outlet_.message(0, QStringLiteral("HX516 in 2x2 Binned mode"));
    // selectModel has already announced a change if there is a model; this call also covers the
    // case without one, where only the flag changed.
    outlet_.changed();
}

// A choice made in the environment outranks the stored flag. Any such choice other than
// "simulator", "none" included, counts as not simulated even while the flag is set.
bool CameraConnection::simulated() const {
    const std::string chosen = pio::environmentBackend();
    if (!chosen.empty()) return chosen == "simulator";
    return camera_.simulated;
}

// Brings the port layer in line with the state. It can be called again after any change, since it
// reads everything afresh and switches the backend only if a different one is wanted.
void CameraConnection::connect() {
    const ProgramState& s = state_;
    pio::SimulatorSetup setup;
    switch (modelOf(s)) {
    case CameraModel::Hx516:
        setup.camera = pio::SimulatedCamera::Hx516;
        break;
    case CameraModel::Mx516:
        setup.camera = pio::SimulatedCamera::Mx516;
        break;
    default:
        setup.camera = pio::SimulatedCamera::Sxl8;
        break;
    }
    setup.cameraBase = static_cast<uint16_t>(portOf(s));
    setup.wheelPortBase = wheelBase(s);
    setup.wheelStartPosition = s.wheel.currentFilter;
    setup.wheelIsCfw8 = s.wheel.type == WheelType::Cfw8;
    // The simulator is configured whichever backend is wanted, and before the selection below, so
    // it already has the right model, ports and wheel when it is switched in.
    pio::configureSimulator(setup);
    if (pio::environmentBackend().empty()) { // else OMBREL_PORT chose already
        const std::string wanted = camera_.simulated ? "simulator" : "hardware";
        if (pio::backendName() != wanted) pio::selectBackend(wanted);
    }
    // Indexed by the wheel type's number, so the names must keep the order of the enumerators. A
    // number beyond the array is logged as "none".
    static const char* const wheels[] = {"none", "Homeyer", "CFW-8", "manual"};
    const auto wheel = static_cast<size_t>(s.wheel.type);
    outlet_.log(NightLog::Level::Info,
                QStringLiteral("Port layer %1: camera %2 on port %3, %4 interface; wheel %5 "
                               "(LPT%6, COM%7)")
                    .arg(QString::fromStdString(pio::backendName()), modelCaption(modelOf(s)),
                         captionText(portCaption(portOf(s))),
                         camera_.fastInterface ? QStringLiteral("fast") : QStringLiteral("normal"),
                         QLatin1String(wheel < 4 ? wheels[wheel] : "none"))
                    .arg(s.wheel.portLpt)
                    .arg(s.wheel.portCom));
}

// Tells the user which camera is in use, with one message per call. The order of the tests
// matters: the port is examined only after the simulator and the "none" backend are ruled out,
// because a port problem means nothing for those two.
void CameraConnection::report() {
    const QString model = modelCaption(modelOf(state_));
    const CameraPort port = portOf(state_);
    const QString where = captionText(portCaption(port));
    if (simulated()) {
        outlet_.message(0, QStringLiteral("Simulated camera: %1 on port %2. Setup > Camera "
                                          "switches to the real port.")
                               .arg(model, where));
        return;
    }
    const std::string chosen = pio::environmentBackend();
    if (chosen == "none") {
        outlet_.message(0, QStringLiteral("Camera: %1 on port %2, but OMBREL_PORT=none sends its "
                                          "bytes nowhere")
                               .arg(model, where));
        return;
    }
    const QString problem = cameraPortProblem(static_cast<int>(port));
    if (!problem.isEmpty()) {
        outlet_.message(1, QStringLiteral("Camera: %1 on the parallel port %2 cannot be reached: "
                                          "%3. Setup > Camera > Simulated camera works without "
                                          "one.")
                               .arg(model, where, problem));
        return;
    }
    outlet_.message(0, QStringLiteral("Camera: %1 on the parallel port %2").arg(model, where));
}

// The entries' functions work on the state passed to them and capture nothing of this object, so
// the returned list may outlive it.
std::vector<SettingKey> CameraConnection::settingKeys() {
    using S = ProgramState;
    using K = SettingKind;
    return {
        {"Startup", "HiResTimersOk", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return settingFlag(s.camera.hiResTimers); },
         [](S& s, const QString& v) { s.camera.hiResTimers = settingIsSet(v); }},
        {"CameraSettings", "CameraPort", K::Port, 0, 0, "0", "888",
         [](const S& s) { return settingNumber(s.camera.port); },
         [](S& s, const QString& v) { s.camera.port = leadingInt16(v); }},
        {"CameraSettings", "CameraType", K::Range, 1, 3, "1", nullptr,
         [](const S& s) {
             // No model is written as 0, which is outside the entry's range of 1 to 3 and so
             // cannot be mistaken for a model.
             return settingNumber(s.camera.model ? static_cast<int16_t>(*s.camera.model) : 0);
         },
         [](S& s, const QString& v) { s.camera.model = cameraModelFrom(leadingInt16(v)); }},
        {"CameraSettings", "HXFast", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return settingFlag(s.camera.fastInterface); },
         [](S& s, const QString& v) { s.camera.fastInterface = settingIsSet(v); }},
        {"CameraSettings", "Bin2x2", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return settingFlag(s.camera.bin2x2); },
         [](S& s, const QString& v) { s.camera.bin2x2 = settingIsSet(v); }},
        {"CameraSettings", "FastFocDelay", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return settingFlag(s.camera.focusDelay); },
         [](S& s, const QString& v) { s.camera.focusDelay = settingIsSet(v); }},
        // The first run decides this one from whether the camera's port can be reached.
        {"CameraSettings", "Simulator", K::Flag, 0, 0, "0", nullptr,
         [](const S& s) { return settingFlag(s.camera.simulated); },
         [](S& s, const QString& v) { s.camera.simulated = settingIsSet(v); }},
    };
}

} // namespace ombrel::core
