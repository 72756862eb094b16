#include "indi/ombrel_ccd.hpp"

#include "portio/hardware_paths.hpp"
#include "portio/portio.hpp"
#include "portio/simulator_setup.hpp"

#include <indilogger.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <future>
#include <limits>
#include <mutex>

namespace ombrel::indi {

namespace {

using camera::CameraModel;
using camera::WheelType;

// The filters the program names its wheel's six positions by.
constexpr std::array<const char*, 6> kFilterNames{"Clear", "Flat", "Dark", "Red", "Green", "Blue"};

// The wheel's line: LPT1..3 (data bit 0) or COM1..4 (DTR), as the wheel driver numbers them.
struct WheelLine {
    const char* name;
    const char* label;
    int lpt;
    int com;
    uint16_t base;
};
constexpr std::array<WheelLine, 7> kWheelLines{{{"LPT1", "LPT1 (378)", 1, 0, 0x378},
                                                {"LPT2", "LPT2 (278)", 2, 0, 0x278},
                                                {"LPT3", "LPT3 (3BC)", 3, 0, 0x3bc},
                                                {"COM1", "COM1", 0, 1, 0x3f8},
                                                {"COM2", "COM2", 0, 2, 0x2f8},
                                                {"COM3", "COM3", 0, 3, 0x3e8},
                                                {"COM4", "COM4", 0, 4, 0x2e8}}};

using RotorFn = void (*)(int32_t, int32_t, int32_t, int32_t, int32_t);
using TimetestFn = void (*)(int16_t*);

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs `job` on the port thread after everything posted before it and waits for it.
void runAndWait(PortThread& thread, const std::function<void()>& job) {
    std::promise<void> done;
    thread.post([&] {
        job();
        done.set_value();
    });
    done.get_future().wait();
}

// Seconds: the longest exposure, single or streamed.
constexpr double kLongestExposure = 3600;

// The stream's numbers, which the base class's stream takes into sizes, timers and counts
// without asking whether they are numbers at all (a NaN passes its range check).
constexpr std::array<const char*, 4> kStreamNumbers{"STREAMING_EXPOSURE", "CCD_STREAM_FRAME",
                                                    "RECORD_OPTIONS", "LIMITS"};

bool isStreamNumber(const char* name) {
    return std::any_of(kStreamNumbers.begin(), kStreamNumbers.end(),
                       [name](const char* stream) { return std::strcmp(name, stream) == 0; });
}

portio::SimulatedCamera simulatedCamera(CameraModel model) {
    switch (model) {
    case CameraModel::Hx516:
        return portio::SimulatedCamera::Hx516;
    case CameraModel::Mx516:
        return portio::SimulatedCamera::Mx516;
    default:
        return portio::SimulatedCamera::Sxl8;
    }
}

// A request to a one-of-many switch that leaves exactly one switch on: it names only the
// property's own switches, turns one of them on (more than once, if it likes) and does not turn
// that one off too. INDI's update, given a name the property lacks, leaves every switch off, and
// the code that reads the one that is on (the camera port's label, the base class's capture
// format) then meets nothing.
template <typename FindSwitch>
bool choosesOne(FindSwitch find, const ISState* states, char* names[], int n) {
    const char* chosen = nullptr;
    for (int i = 0; i < n; ++i) {
        if (!find(names[i])) return false;
        if (states[i] != ISS_ON) continue;
        if (chosen != nullptr && std::strcmp(chosen, names[i]) != 0) return false;
        chosen = names[i];
    }
    if (chosen == nullptr) return false;
    for (int i = 0; i < n; ++i)
        if (states[i] == ISS_OFF && std::strcmp(names[i], chosen) == 0) return false;
    return true;
}

} // namespace

struct OmbrelCcd::StreamPlan {
    camera::CameraCall start, end, read;
    std::vector<uint16_t> pixels; // the read's own buffer: droppedRows rows, then the area
    int droppedRows = 0;
    Area within; // where the area read lies in the frame handed to the stream
    int frameWidth = 0, frameHeight = 0;
    double seconds = 0;

    // The frame the stream takes (the frame set, as a single exposure delivers it): the area
    // read in its place and nothing around it, for the stream cuts out its own sub-frame.
    std::vector<uint16_t> frame() const {
        std::vector<uint16_t> whole(static_cast<size_t>(frameWidth) *
                                    static_cast<size_t>(frameHeight));
        const size_t width = static_cast<size_t>(within.width);
        for (int r = 0; r < within.height; ++r)
            std::copy_n(pixels.begin() + static_cast<ptrdiff_t>((droppedRows + r) * width), width,
                        whole.begin() +
                            static_cast<ptrdiff_t>((within.y + r) * frameWidth + within.x));
        return whole;
    }
};

struct OmbrelCcd::StreamRun {
    std::mutex mutex;
    std::condition_variable stopped;
    bool on = true;                   // under mutex
    std::shared_ptr<StreamPlan> plan; // under mutex: the next frame's
};

OmbrelCcd::OmbrelCcd()
    : INDI::FilterInterface(this), library_([this](const std::string& text) { report(text); }),
      driver_(library_) {
    // The project's version, as the driver list entry (indi_ombrel.xml) gives it.
    setVersion(OMBREL_VERSION_MAJOR, OMBREL_VERSION_MINOR);
}

OmbrelCcd::~OmbrelCcd() {
    stopExposureTimers();
    stopStream();        // no frame posts another after this
    portThread_.reset(); // waits for a readout in hand, so the port layer outlives it
}

const char* OmbrelCcd::getDefaultName() {
    return "Ombrel CCD";
}

void OmbrelCcd::report(const std::string& text) {
    LOGF_ERROR("%s", text.c_str());
}

bool OmbrelCcd::refuseUnconnected(const char* property) {
    LOGF_ERROR("%s: connect the camera first", property);
    return false;
}

bool OmbrelCcd::initProperties() {
    INDI::CCD::initProperties();
    // The cameras give one native format, 16-bit monochrome: on unless the config names another.
    INDI::CCD::CaptureFormat mono;
    mono.name = "INDI_MONO";
    mono.label = "Mono";
    mono.bitsPerPixel = 16;
    mono.isDefault = true;
    addCaptureFormat(mono);
    INDI::FilterInterface::initProperties(FILTER_TAB);
    FilterSlotN[0].min = 1;
    FilterSlotN[0].max = 6;

    const char* setupTab = "Camera Setup";
    IUFillSwitch(&modelS_[0], "SXL8", "SXL8", ISS_ON);
    IUFillSwitch(&modelS_[1], "HX516", "HX516", ISS_OFF);
    IUFillSwitch(&modelS_[2], "MX516", "MX516", ISS_OFF);
    IUFillSwitchVector(&modelSP_, modelS_, 3, getDeviceName(), "OMBREL_CAMERA_MODEL",
                       "Camera model", setupTab, IP_RW, ISR_1OFMANY, 0, IPS_IDLE);
    IUFillSwitch(&portS_[0], "378", "378", ISS_ON);
    IUFillSwitch(&portS_[1], "278", "278", ISS_OFF);
    IUFillSwitch(&portS_[2], "3BC", "3BC", ISS_OFF);
    IUFillSwitchVector(&portSP_, portS_, 3, getDeviceName(), "OMBREL_CAMERA_PORT", "Camera port",
                       setupTab, IP_RW, ISR_1OFMANY, 0, IPS_IDLE);
    IUFillSwitch(&interfaceS_[0], "NORMAL", "Normal", ISS_ON);
    IUFillSwitch(&interfaceS_[1], "FAST", "Fast PPI (HX516, MX516)", ISS_OFF);
    IUFillSwitchVector(&interfaceSP_, interfaceS_, 2, getDeviceName(), "OMBREL_INTERFACE",
                       "Interface", setupTab, IP_RW, ISR_1OFMANY, 0, IPS_IDLE);
    IUFillSwitch(&simulatedS_[0], "ON", "Yes", ISS_OFF);
    IUFillSwitch(&simulatedS_[1], "OFF", "No", ISS_ON);
    IUFillSwitchVector(&simulatedSP_, simulatedS_, 2, getDeviceName(), "OMBREL_SIMULATED",
                       "Simulated camera", setupTab, IP_RW, ISR_1OFMANY, 0, IPS_IDLE);
    IUFillSwitch(&wheelTypeS_[0], "NONE", "None", ISS_ON);
    IUFillSwitch(&wheelTypeS_[1], "HOMEYER", "Homeyer", ISS_OFF);
    IUFillSwitch(&wheelTypeS_[2], "CFW8", "CFW-8", ISS_OFF);
    IUFillSwitch(&wheelTypeS_[3], "MANUAL", "Manual", ISS_OFF);
    IUFillSwitchVector(&wheelTypeSP_, wheelTypeS_, 4, getDeviceName(), "OMBREL_WHEEL_TYPE",
                       "Filter wheel", setupTab, IP_RW, ISR_1OFMANY, 0, IPS_IDLE);
    for (size_t i = 0; i < kWheelLines.size(); ++i)
        IUFillSwitch(&wheelPortS_[i], kWheelLines[i].name, kWheelLines[i].label,
                     i == 0 ? ISS_ON : ISS_OFF);
    IUFillSwitchVector(&wheelPortSP_, wheelPortS_, 7, getDeviceName(), "OMBREL_WHEEL_PORT",
                       "Wheel port", setupTab, IP_RW, ISR_1OFMANY, 0, IPS_IDLE);
    IUFillNumber(&timingN_[0], "START", "Wipe and clear (s)", "%.3f", 0, 1e6, 0, 0);
    IUFillNumber(&timingN_[1], "READOUT", "Transfer and read (s)", "%.3f", 0, 1e6, 0, 0);
    IUFillNumberVector(&timingNP_, timingN_, 2, getDeviceName(), "OMBREL_TIMING", "Last exposure",
                       INFO_TAB, IP_RO, 0, IPS_IDLE);

    // The shutter flag only keeps the base class from warning at every switch to Bias or Dark
    // that a camera with no shutter must be covered: the wheel's dark position covers it, and
    // where no wheel turns the driver says so itself, once per connection (darkThroughWheel).
    SetCCDCapability(CCD_CAN_ABORT | CCD_CAN_BIN | CCD_CAN_SUBFRAME | CCD_HAS_SHUTTER |
                     CCD_HAS_STREAMING);
    // The stream's frames are the camera's own: 16-bit monochrome (the stream sends 8 bits to
    // the viewer, the SER file keeps 16).
    Streamer->setPixelFormat(INDI_MONO, 16);
    PrimaryCCD.setMinMaxStep("CCD_EXPOSURE", "CCD_EXPOSURE_VALUE", 0, kLongestExposure, 1, false);
    PrimaryCCD.setMinMaxStep("CCD_BINNING", "HOR_BIN", 1, 2, 1, false);
    PrimaryCCD.setMinMaxStep("CCD_BINNING", "VER_BIN", 1, 2, 1, false);
    setDriverInterface(getDriverInterface() | FILTER_INTERFACE);
    addDebugControl();
    addConfigurationControl();
    return true;
}

std::array<ISwitchVectorProperty*, 6> OmbrelCcd::setupProperties() {
    return {&modelSP_, &portSP_, &interfaceSP_, &simulatedSP_, &wheelTypeSP_, &wheelPortSP_};
}

void OmbrelCcd::ISGetProperties(const char* dev) {
    INDI::CCD::ISGetProperties(dev);
    for (ISwitchVectorProperty* p : setupProperties())
        defineProperty(p);
    // The stored set-up is applied once, when the properties are first defined: a client that
    // arrives later (KStars opens a second connection for images) has them defined as they are.
    if (setupLoaded_) return;
    setupLoaded_ = true;
    for (ISwitchVectorProperty* p : setupProperties())
        loadConfig(true, p->name);
}

bool OmbrelCcd::updateProperties() {
    INDI::CCD::updateProperties();
    if (isConnected()) {
        applyModelGeometry();
        FilterSlotN[0].max = slotCount();
        INDI::FilterInterface::updateProperties();
        defineProperty(&timingNP_);
    } else {
        INDI::FilterInterface::updateProperties();
        deleteProperty(timingNP_.name);
    }
    return true;
}

bool OmbrelCcd::GetFilterNames() {
    if (FilterNameT != nullptr) return true;
    // The interface's own sample names, renamed to the program's.
    FilterSlotN[0].max = static_cast<double>(kFilterNames.size());
    generateSampleFilters();
    for (size_t i = 0; i < kFilterNames.size(); ++i)
        IUSaveText(&FilterNameT[i], kFilterNames[i]);
    // Names saved before replace them in place (the interface's own way of loading them rebuilds
    // the property from the first change a client sends, however few names it holds).
    loadConfig(true, "FILTER_NAME");
    loadingFromConfig = false;
    FilterSlotN[0].max = slotCount();
    return true;
}

// --- the set-up ----------------------------------------------------------------------------

// The switches are in the order of the core's model table.
CameraModel OmbrelCcd::model() const {
    const int on = IUFindOnSwitchIndex(&modelSP_);
    return camera::kModels[static_cast<size_t>(on < 0 ? 0 : on)].model;
}

uint16_t OmbrelCcd::portBase() const {
    const int on = IUFindOnSwitchIndex(&portSP_);
    return static_cast<uint16_t>(portio::kParallelPortBases[static_cast<size_t>(on < 0 ? 0 : on)]);
}

bool OmbrelCcd::fastInterface() const {
    return interfaceS_[1].s == ISS_ON;
}

WheelType OmbrelCcd::wheelType() const {
    const int on = IUFindOnSwitchIndex(&wheelTypeSP_);
    return camera::wheelTypeFrom(on < 0 ? 0 : on).value_or(WheelType::None);
}

bool OmbrelCcd::wheelMoves() const {
    return wheelType() == WheelType::Homeyer || wheelType() == WheelType::Cfw8;
}

int OmbrelCcd::slotCount() const {
    return camera::wheelPositions(wheelType());
}

int OmbrelCcd::darkSlot() const {
    return camera::darkPosition(wheelType());
}

// The camera, its port and the simulator are chosen while disconnected: a readout in hand must
// not find another camera under it. A request that leaves them as they are (a client loading the
// stored configuration) changes nothing and is not refused.
bool OmbrelCcd::cameraSettingsLocked(const char* name, const ISState* states, char* names[],
                                     int n) {
    for (ISwitchVectorProperty* p : {&modelSP_, &portSP_, &simulatedSP_}) {
        if (std::strcmp(name, p->name) != 0) continue;
        if (!isConnected()) return false;
        bool changes = false;
        for (int i = 0; i < n && !changes; ++i) {
            const ISwitch* sw = IUFindSwitch(p, names[i]);
            changes = sw == nullptr || sw->s != states[i];
        }
        if (!changes) return false;
        p->s = IPS_ALERT;
        IDSetSwitch(p, "Disconnect before changing the camera, its port or the simulator");
        return true;
    }
    return false;
}

bool OmbrelCcd::ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[],
                            int n) {
    if (dev != nullptr && std::strcmp(dev, getDeviceName()) == 0) {
        for (ISwitchVectorProperty* p : setupProperties()) {
            if (std::strcmp(name, p->name) != 0) continue;
            if (cameraSettingsLocked(name, states, names, n)) return false;
            const auto isSetupSwitch = [p](const char* element) {
                return IUFindSwitch(p, element) != nullptr;
            };
            if (!choosesOne(isSetupSwitch, states, names, n) ||
                IUUpdateSwitch(p, states, names, n) < 0) {
                p->s = IPS_ALERT;
                IDSetSwitch(p, "%s: turn one of its switches on", p->label);
                return false;
            }
            p->s = IPS_OK;
            IDSetSwitch(p, nullptr);
            if (p == &wheelTypeSP_ && isConnected()) {
                FilterSlotN[0].max = slotCount();
                IUUpdateMinMax(&FilterSlotNP);
            }
            saveConfig(true, p->name);
            return true;
        }
        // Of a one-of-many property (the capture format, the stream's recorder and encoder...)
        // the base class and its stream take the switch that is on after the change without
        // looking: a request that leaves none on would bring the driver down.
        INDI::PropertySwitch chosen = getSwitch(name);
        // A property the device has not defined (before the first connection, most of them)
        // is not there for a client to set, but the base class and its stream would take the
        // request all the same, and read a switch that is on in a property never filled in.
        if (!chosen.isValid()) return false;
        const auto isElement = [&chosen](const char* element) {
            return chosen.findWidgetByName(element) != nullptr;
        };
        if (chosen.getRule() == ISR_1OFMANY && !choosesOne(isElement, states, names, n)) {
            // The connection's state is the device's own: the base class counts a device whose
            // connection is not Ok as disconnected (and would connect it anew).
            if (std::strcmp(name, "CONNECTION") != 0) chosen.setState(IPS_ALERT);
            chosen.apply("%s: turn one of its switches on", chosen.getLabel());
            return false;
        }
    }
    return INDI::CCD::ISNewSwitch(dev, name, states, names, n);
}

bool OmbrelCcd::ISNewNumber(const char* dev, const char* name, double values[], char* names[],
                            int n) {
    if (dev == nullptr || std::strcmp(dev, getDeviceName()) != 0)
        return INDI::CCD::ISNewNumber(dev, name, values, names, n);
    if (std::strcmp(name, FilterSlotNP.name) == 0) {
        // The wheel and its names are there only while connected (the names are made at the
        // first connection; before it the interface's property is not yet filled in).
        if (!isConnected()) return refuseUnconnected(name);
        INDI::FilterInterface::processNumber(dev, name, values, names, n);
        return true;
    }
    if (isStreamNumber(name)) {
        if (!std::all_of(values, values + n, [](double v) { return std::isfinite(v); })) {
            INDI::PropertyNumber p = getNumber(name);
            if (p.isValid()) {
                p.setState(IPS_ALERT);
                p.apply();
            }
            LOGF_ERROR("%s takes numbers only", name);
            return false;
        }
        const bool taken = INDI::CCD::ISNewNumber(dev, name, values, names, n);
        // A new exposure or sub-frame of the stream holds from the next frame on.
        replanStream();
        return taken;
    }
    return INDI::CCD::ISNewNumber(dev, name, values, names, n);
}

bool OmbrelCcd::ISNewText(const char* dev, const char* name, char* texts[], char* names[], int n) {
    const bool ours = dev != nullptr && std::strcmp(dev, getDeviceName()) == 0;
    if (ours && std::strcmp(name, "FILTER_NAME") == 0) {
        if (!isConnected()) return refuseUnconnected(name);
        INDI::FilterInterface::processText(dev, name, texts, names, n);
        return true;
    }
    if (ours && std::strcmp(name, "RECORD_FILE") == 0) {
        // INDI's stream takes the record folder's last character without asking whether it has
        // one: an empty folder would bring the driver down at the next recording.
        for (int i = 0; i < n; ++i) {
            if (std::strcmp(names[i], "RECORD_FILE_DIR") != 0 ||
                (texts[i] != nullptr && texts[i][0] != '\0'))
                continue;
            INDI::PropertyText record = getText(name);
            if (record.isValid()) {
                record.setState(IPS_ALERT);
                record.apply("%s: give a folder to record into", record.getLabel());
            }
            return false;
        }
    }
    return INDI::CCD::ISNewText(dev, name, texts, names, n);
}

bool OmbrelCcd::saveConfigItems(FILE* fp) {
    INDI::CCD::saveConfigItems(fp);
    INDI::FilterInterface::saveConfigItems(fp);
    for (ISwitchVectorProperty* p : setupProperties())
        IUSaveConfigSwitch(fp, p);
    return true;
}

// --- connection ----------------------------------------------------------------------------

bool OmbrelCcd::Connect() {
    // A stream still running from before would hold the port thread, which the set-up below
    // waits for, as long as its frame's exposure.
    stopStream();
    coverTold_ = false;
    // OMBREL_PORT in the environment wins over the setting, as it does for the program.
    std::string backend = portio::environmentBackend();
    if (backend.empty()) backend = simulatedS_[0].s == ISS_ON ? "simulator" : "hardware";

    if (backend == "hardware") {
        const std::string problem = claim_.claim(portBase());
        if (!problem.empty()) {
            LOGF_ERROR("The camera's port %s cannot be used: %s",
                       portS_[IUFindOnSwitchIndex(&portSP_)].label, problem.c_str());
            return false;
        }
    }
    portio::SimulatorSetup sim;
    sim.camera = simulatedCamera(model());
    sim.cameraBase = portBase();
    const int line = IUFindOnSwitchIndex(&wheelPortSP_);
    sim.wheelPortBase =
        wheelMoves() ? kWheelLines[static_cast<size_t>(line < 0 ? 0 : line)].base : uint16_t{0};

    if (!portThread_) portThread_ = std::make_unique<PortThread>();
    int16_t rate = 0;
    bool calibrated = false;
    auto timetest = reinterpret_cast<TimetestFn>(library_.routine("libcamlib1.so", "Timetest"));
    // On the port thread, after any readout still in hand from before: the simulated devices and
    // the backend change under no routine.
    runAndWait(*portThread_, [&] {
        portio::configureSimulator(sim);
        portio::selectBackend(backend);
        // A port reached through ppdev is claimed at its first use: make that now, so that a
        // port held elsewhere is known at once.
        if (backend == "hardware") portio::read(static_cast<uint16_t>(portBase() + 1));
        if (timetest != nullptr) {
            timetest(&rate);
            calibrated = true;
        }
    });
    if (backend == "hardware") {
        const std::string problem = portio::hardwarePortProblem(portBase());
        if (!problem.empty()) {
            LOGF_ERROR("The camera's port cannot be used: %s", problem.c_str());
            runAndWait(*portThread_, [] { portio::selectBackend("none"); });
            claim_.release();
            return false;
        }
    }
    if (!calibrated) { // the missing library has been reported
        claim_.release();
        return false;
    }
    delayUnit_ = rate;
    shortDelay_ = std::min(2 * static_cast<int>(rate), 32767);
    longDelay_ = std::min(10 * static_cast<int>(rate), 32767);
    const camera::ModelInfo& info = camera::modelInfo(model());
    LOGF_INFO("%s %.*s on port %s (%s), %d busy-loop iterations per microsecond",
              backend == "simulator" ? "Simulated camera:" : "Camera:",
              static_cast<int>(info.caption.size()), info.caption.data(),
              portS_[IUFindOnSwitchIndex(&portSP_)].label, backend.c_str(), int{rate});
    if (!telescopeAnswered())
        LOGF_INFO("No telescope has answered as \"%s\" (Snoop devices): the FITS header names no "
                  "telescope, and gives a focal length and aperture only as set in Scope",
                  ActiveDeviceT[ACTIVE_TELESCOPE].text);
    return true;
}

bool OmbrelCcd::Disconnect() {
    if (exposing_) AbortExposure();
    if (Streamer->isStreaming()) Streamer->setStream(false);
    stopStream(); // a recording's stream too
    if (portThread_) {
        // After any readout in hand: the port goes quiet and is let go.
        portThread_->post([] { portio::selectBackend("none"); });
    }
    claim_.release();
    return true;
}

// --- frames --------------------------------------------------------------------------------

void OmbrelCcd::applyModelGeometry() {
    const camera::FrameSize full = camera::modelInfo(model()).frame;
    // The cameras' pixel sizes are not known to the libraries; 10 µm stands until the user sets
    // the real ones in CCD_INFO.
    SetCCDParams(full.columns, full.rows, 16, 10.0f, 10.0f);
    UpdateCCDFrame(0, 0, full.columns, full.rows);
    PrimaryCCD.setFrame(0, 0, full.columns, full.rows);
    resizeFrameBuffer();
}

// The base class writes the last frame's file from the buffer on a thread of its own, holding
// ccdBufferLock: the buffer changes only under the same lock.
void OmbrelCcd::resizeFrameBuffer() {
    const int bin = PrimaryCCD.getBinX();
    const auto width = static_cast<uint16_t>(PrimaryCCD.getSubW() / bin);
    const auto height = static_cast<uint16_t>(PrimaryCCD.getSubH() / bin);
    {
        const std::lock_guard<std::mutex> lock(ccdBufferLock);
        PrimaryCCD.setFrameBufferSize(uint32_t{width} * uint32_t{height} * 2u);
    }
    // The stream takes frames of this size. Its sub-frame goes back to the whole frame unless it
    // lies inside: the stream keeps a sub-frame's place when the size it is given does not
    // change, and would cut it out of a frame that does not hold it.
    uint16_t x = 0, y = 0, w = 0, h = 0;
    Streamer->getStreamFrame(&x, &y, &w, &h);
    if (x + w > width || y + h > height) Streamer->setSize(0, 0);
    Streamer->setSize(width, height);
}

// The frame asked for (unbinned sensor pixels, as INDI gives it) in delivered pixels, or nothing
// when it is not on the sensor. A client may send any int: the sums are taken in 64 bits.
std::optional<Area> OmbrelCcd::deliveredArea(int x, int y, int w, int h, int bin) const {
    const camera::FrameSize full = camera::modelInfo(model()).frame;
    if (x < 0 || y < 0 || w < bin || h < bin || int64_t{x} + w > full.columns ||
        int64_t{y} + h > full.rows)
        return std::nullopt;
    return Area{x / bin, y / bin, w / bin, h / bin};
}

std::optional<Area> OmbrelCcd::deliveredFrame() const {
    return deliveredArea(PrimaryCCD.getSubX(), PrimaryCCD.getSubY(), PrimaryCCD.getSubW(),
                         PrimaryCCD.getSubH(), PrimaryCCD.getBinX());
}

bool OmbrelCcd::UpdateCCDFrame(int x, int y, int w, int h) {
    if (stream_) {
        LOG_ERROR("The frame does not change while the video stream runs: stop it first");
        return false;
    }
    if (!deliveredArea(x, y, w, h, PrimaryCCD.getBinX())) {
        const camera::FrameSize full = camera::modelInfo(model()).frame;
        LOGF_ERROR("The frame of %d x %d pixels at (%d, %d) does not lie on the %d x %d sensor", w,
                   h, x, y, full.columns, full.rows);
        return false;
    }
    // The chip sends the new frame at once, in the state the property is in: after a refusal
    // that would be Alert for a frame taken.
    INDI::PropertyNumber frame = getNumber("CCD_FRAME");
    if (frame.isValid()) frame.setState(IPS_OK);
    PrimaryCCD.setFrame(x, y, w, h);
    resizeFrameBuffer();
    return true;
}

bool OmbrelCcd::UpdateCCDBin(int hor, int ver) {
    if (stream_) {
        LOG_ERROR("The binning does not change while the video stream runs: stop it first");
        return false;
    }
    if (hor != ver || (hor != 1 && hor != 2)) {
        LOGF_ERROR("Binning %d x %d is not possible: the cameras bin 1 x 1 or 2 x 2", hor, ver);
        return false;
    }
    PrimaryCCD.setBin(hor, ver);
    resizeFrameBuffer();
    return true;
}

// --- exposures -----------------------------------------------------------------------------

camera::CameraSetup OmbrelCcd::cameraSetup() const {
    camera::CameraSetup setup;
    setup.model = model();
    setup.port = portBase();
    setup.shortDelay = shortDelay_;
    setup.longDelay = longDelay_;
    setup.fast = fastInterface();
    setup.binned = PrimaryCCD.getBinX() == 2;
    setup.delayUnit = delayUnit_;
    return setup;
}

camera::CameraCall OmbrelCcd::areaRead(const camera::CameraSetup& setup, Area area,
                                       std::vector<uint16_t>& pixels, int& droppedRows) {
    const camera::FrameSize frame = setup.frame();
    if (area.x == 0 && area.y == 0 && area.width == frame.columns && area.height == frame.rows) {
        droppedRows = 0;
        pixels.assign(static_cast<size_t>(frame.columns) * static_cast<size_t>(frame.rows), 0);
        return driver_.readFull(setup, pixels);
    }
    const camera::FocusWindow shown =
        shownWindow(setup.model, setup.interface(), setup.binned, area);
    droppedRows = shown.height - area.height;
    pixels.assign(static_cast<size_t>(shown.width) * static_cast<size_t>(shown.height), 0);
    return driver_.readFocus(setup, pixels, shown);
}

// Dark and Bias frames are taken through the wheel's dark position. With no wheel that turns,
// the user covers the telescope, as said once per connection.
bool OmbrelCcd::darkThroughWheel() {
    const INDI::CCDChip::CCD_FRAME type = PrimaryCCD.getFrameType();
    if (type != INDI::CCDChip::DARK_FRAME && type != INDI::CCDChip::BIAS_FRAME) return false;
    if (wheelMoves()) return true;
    if (!coverTold_)
        LOG_INFO("Dark and bias frames need the telescope covered: no motorised filter wheel "
                 "turns to a dark position (Camera Setup: Filter wheel)");
    coverTold_ = true;
    return false;
}

bool OmbrelCcd::StartExposure(float duration) {
    // A disconnected camera's port is let go: nothing is sent to it.
    if (!isConnected()) return refuseUnconnected("CCD_EXPOSURE");
    if (!portThread_ || exposing_) return false;
    if (stream_) {
        LOG_ERROR("No single exposure while the video stream runs: stop the stream first");
        return false;
    }
    // The base class checks the range, which a NaN passes.
    if (!(duration >= 0 && duration <= kLongestExposure)) {
        LOGF_ERROR("An exposure of %g s is not possible: 0 to %g s", static_cast<double>(duration),
                   kLongestExposure);
        return false;
    }
    const std::optional<Area> area = deliveredFrame();
    if (!area) return false;

    Exposure e;
    e.id = ++nextExposureId_;
    e.setup = cameraSetup();
    e.area = *area;
    const camera::FrameSize frame = e.setup.frame();
    e.fullFrame =
        area->x == 0 && area->y == 0 && area->width == frame.columns && area->height == frame.rows;
    e.filterSlot = CurrentFilter;
    if (darkThroughWheel() && CurrentFilter != darkSlot()) {
        e.filterBack = CurrentFilter;
        e.filterSlot = darkSlot();
        postWheelMove(darkSlot());
    }

    const camera::CameraCall start = driver_.startExposure(e.setup);
    if (!start) return false; // the missing routine has been reported
    exposure_ = e;
    exposing_ = true;
    exposureSeconds_ = duration;
    PrimaryCCD.setExposureDuration(duration);
    const uint64_t id = e.id;
    auto started = std::make_shared<double>(0.0);
    portThread_->post(
        [start, started] {
            const double t0 = now();
            start();
            *started = now() - t0;
        },
        [this, id, started] {
            LOGF_DEBUG("Camera call start exposure ended after %.0f ms", *started * 1000.0);
            if (id != exposure_.id || !exposing_) return;
            timingN_[0].value = *started;
            exposureStartedAt_ = now();
            exposureTimer_ = IEAddTimer(static_cast<int>(exposureSeconds_ * 1000.0 + 0.5),
                                        &OmbrelCcd::onExposureTimer, this);
            if (exposureSeconds_ >= 1.0)
                progressTimer_ = IEAddPeriodicTimer(1000, &OmbrelCcd::onProgressTimer, this);
        });
    return true;
}

void OmbrelCcd::onProgressTimer(void* self) {
    auto* ccd = static_cast<OmbrelCcd*>(self);
    const double left = ccd->exposureSeconds_ - (now() - ccd->exposureStartedAt_);
    ccd->PrimaryCCD.setExposureLeft(left > 0 ? left : 0);
}

void OmbrelCcd::onExposureTimer(void* self) {
    auto* ccd = static_cast<OmbrelCcd*>(self);
    ccd->exposureTimer_ = -1;
    ccd->exposureTimeUp();
}

void OmbrelCcd::stopExposureTimers() {
    if (exposureTimer_ >= 0) IERmTimer(exposureTimer_);
    if (progressTimer_ >= 0) IERmTimer(progressTimer_);
    exposureTimer_ = progressTimer_ = -1;
}

// The exposure's time is up: end it and read on the port thread into a buffer of the read's own,
// so that an abort meanwhile can simply drop it.
void OmbrelCcd::exposureTimeUp() {
    stopExposureTimers();
    PrimaryCCD.setExposureLeft(0);
    const Exposure& e = exposure_;
    // A window may be read with rows more than the area; they go before the frame leaves the
    // port thread.
    int dropped = 0;
    auto pixels = std::make_shared<std::vector<uint16_t>>();
    const camera::CameraCall end = driver_.endExposure(e.setup);
    const camera::CameraCall read = areaRead(e.setup, e.area, *pixels, dropped);
    if (!end || !read) {
        exposing_ = false;
        PrimaryCCD.setExposureFailed();
        return;
    }
    const uint64_t id = e.id;
    auto readout = std::make_shared<double>(0.0);
    portThread_->post(
        [end, read, readout, pixels, dropped, width = e.area.width] {
            const double t0 = now();
            end();
            read();
            *readout = now() - t0;
            pixels->erase(pixels->begin(), pixels->begin() + dropped * width);
        },
        [this, id, pixels, readout, full = e.fullFrame] {
            LOGF_DEBUG("Camera call end exposure and read %s ended after %.0f ms",
                       full ? "full frame" : "focus frame", *readout * 1000.0);
            deliver(id, pixels, *readout);
        });
}

void OmbrelCcd::deliver(uint64_t id, std::shared_ptr<std::vector<uint16_t>> pixels,
                        double readout) {
    if (id != exposure_.id || !exposing_) return; // aborted: the frame read is dropped
    exposing_ = false;
    timingN_[1].value = readout;
    timingNP_.s = IPS_OK;
    IDSetNumber(&timingNP_, nullptr);
    {
        const std::lock_guard<std::mutex> lock(ccdBufferLock); // see resizeFrameBuffer()
        const size_t bytes = pixels->size() * sizeof(uint16_t);
        if (static_cast<size_t>(PrimaryCCD.getFrameBufferSize()) < bytes)
            PrimaryCCD.setFrameBufferSize(static_cast<uint32_t>(bytes));
        std::memcpy(PrimaryCCD.getFrameBuffer(), pixels->data(), bytes);
    }
    ExposureComplete(&PrimaryCCD);
    if (exposure_.filterBack != 0) postWheelMove(exposure_.filterBack);
}

// --- the video stream ----------------------------------------------------------------------

// What the stream reads: the stream's sub-frame of the frame set (the whole frame when it has
// none), through the read a single exposure of that area would use, at the stream's exposure.
std::shared_ptr<OmbrelCcd::StreamPlan> OmbrelCcd::streamPlan() {
    const std::optional<Area> frame = deliveredFrame();
    if (!frame) return nullptr;
    const double seconds = Streamer->getTargetExposure();
    if (!(seconds > 0 && seconds <= kLongestExposure)) {
        LOGF_ERROR("The stream's exposure of %g s is not possible: from more than 0 to %g s",
                   seconds, kLongestExposure);
        return nullptr;
    }
    uint16_t x = 0, y = 0, w = 0, h = 0;
    Streamer->getStreamFrame(&x, &y, &w, &h);
    Area within{x, y, w, h};
    if (w == 0 || h == 0 || x + w > frame->width || y + h > frame->height)
        within = {0, 0, frame->width, frame->height};

    auto plan = std::make_shared<StreamPlan>();
    const camera::CameraSetup setup = cameraSetup();
    plan->start = driver_.startExposure(setup);
    plan->end = driver_.endExposure(setup);
    const Area area{frame->x + within.x, frame->y + within.y, within.width, within.height};
    plan->read = areaRead(setup, area, plan->pixels, plan->droppedRows);
    if (!plan->start || !plan->end || !plan->read) return nullptr; // reported
    plan->within = within;
    plan->frameWidth = frame->width;
    plan->frameHeight = frame->height;
    plan->seconds = seconds;
    return plan;
}

bool OmbrelCcd::StartStreaming() {
    if (!portThread_ || !isConnected()) return false;
    if (exposing_) {
        LOG_ERROR("The video stream starts once the exposure in hand has ended or is aborted");
        return false;
    }
    if (stream_) return true;
    std::shared_ptr<StreamPlan> plan = streamPlan();
    if (!plan) return false;
    stream_ = std::make_shared<StreamRun>();
    stream_->plan = std::move(plan);
    postStreamFrame(stream_);
    return true;
}

bool OmbrelCcd::StopStreaming() {
    stopStream();
    return true;
}

// The frame in hand ends its readout (a readout cannot be cut short on the port) and is dropped;
// an exposure in hand ends at once, unread.
void OmbrelCcd::stopStream() {
    if (!stream_) return;
    {
        const std::lock_guard<std::mutex> lock(stream_->mutex);
        stream_->on = false;
    }
    stream_->stopped.notify_all();
    stream_.reset();
}

// The stream's exposure or sub-frame changed: the next frame reads as they now say.
void OmbrelCcd::replanStream() {
    if (!stream_) return;
    std::shared_ptr<StreamPlan> plan = streamPlan();
    if (!plan) return; // said why; the stream goes on as it was
    const std::lock_guard<std::mutex> lock(stream_->mutex);
    stream_->plan = std::move(plan);
}

// One frame on the port thread: start, the exposure, end and read; the next frame is posted as
// soon as this one is read, so that the frames follow each other back to back on the port while
// the event loop hands them to the stream. Other jobs (a wheel move) run between two frames.
void OmbrelCcd::postStreamFrame(const std::shared_ptr<StreamRun>& run) {
    auto frame = std::make_shared<std::vector<uint16_t>>();
    portThread_->post(
        [this, run, frame] {
            std::shared_ptr<StreamPlan> plan;
            {
                const std::lock_guard<std::mutex> lock(run->mutex);
                if (!run->on) return;
                plan = run->plan;
            }
            plan->start();
            {
                std::unique_lock<std::mutex> lock(run->mutex);
                if (waitStreamExposure(plan->seconds, lock, run->stopped,
                                       [&run] { return !run->on; }))
                    return;
            }
            plan->end();
            plan->read();
            *frame = plan->frame();
            // Under the run's lock: once the stream is stopped no frame posts another.
            const std::lock_guard<std::mutex> lock(run->mutex);
            if (run->on) postStreamFrame(run);
        },
        [this, run, frame] {
            if (!frame->empty()) deliverStreamFrame(run, *frame);
        });
}

bool OmbrelCcd::waitStreamExposure(double seconds, std::unique_lock<std::mutex>& lock,
                                   std::condition_variable& wake,
                                   const std::function<bool()>& stopped) {
    const auto due = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(seconds));
    return wake.wait_until(lock, due, stopped);
}

void OmbrelCcd::deliverStreamFrame(const std::shared_ptr<StreamRun>& run,
                                   const std::vector<uint16_t>& frame) {
    if (run != stream_) return; // read after the stop: dropped
    Streamer->newFrame(reinterpret_cast<const uint8_t*>(frame.data()),
                       static_cast<uint32_t>(frame.size() * sizeof(uint16_t)));
}

// --- the telescope -------------------------------------------------------------------------

// A telescope has answered once one of the properties watched on it arrives from the device named
// in Snoop devices (a telescope driver defines its TELESCOPE_INFO when it starts).
bool OmbrelCcd::ISSnoopDevice(XMLEle* root) {
    const char* tag = tagXMLEle(root);
    const char* device = findXMLAttValu(root, "device");
    if ((std::strncmp(tag, "def", 3) == 0 || std::strncmp(tag, "set", 3) == 0) &&
        std::strcmp(device, ActiveDeviceT[ACTIVE_TELESCOPE].text) == 0)
        answeredTelescope_ = device;
    return INDI::CCD::ISSnoopDevice(root);
}

bool OmbrelCcd::telescopeAnswered() const {
    return !answeredTelescope_.empty() &&
           answeredTelescope_ == ActiveDeviceT[ACTIVE_TELESCOPE].text;
}

// The FITS header names the telescope and gives its focal length and aperture only from a
// telescope that has answered, or as the user set them in Scope. The base class names the device
// it watches whether or not it exists, and warns on every frame of the focal length and aperture
// that no telescope gave: without an answer it gets no name and placeholders, whose cards are
// taken out after. A telescope that answered with values unset (0) has them missing: no cards,
// and the base class's warnings stand, for that telescope is there.
//
// It also names the filter that was in place while exposing (the base class knows only the
// filters of another device it watches).
void OmbrelCcd::addFITSKeywords(INDI::CCDChip* chip) {
    constexpr double missing = std::numeric_limits<double>::quiet_NaN();
    constexpr double placeholder = 1.0;
    const bool answered = telescopeAnswered();
    const double focalLength = snoopedFocalLength, aperture = snoopedAperture;
    char* watched = ActiveDeviceT[ACTIVE_TELESCOPE].text;
    char noTelescope[] = "";
    if (answered) {
        snoopedFocalLength = focalLength > 0 ? focalLength : missing;
        snoopedAperture = aperture > 0 ? aperture : missing;
    } else {
        ActiveDeviceT[ACTIVE_TELESCOPE].text = noTelescope;
        snoopedFocalLength = snoopedAperture = placeholder;
    }
    INDI::CCD::addFITSKeywords(chip);
    ActiveDeviceT[ACTIVE_TELESCOPE].text = watched;
    snoopedFocalLength = focalLength;
    snoopedAperture = aperture;

    fitsfile* file = *chip->fitsFilePointer();
    if (file == nullptr) return;
    if (!answered) {
        std::vector<const char*> placeholders;
        if (!(ScopeInfoNP[FocalLength].getValue() > 0)) {
            placeholders.push_back("FOCALLEN");
            placeholders.push_back("SCALE");
        }
        if (!(ScopeInfoNP[Aperture].getValue() > 0)) placeholders.push_back("APTDIA");
        for (const char* key : placeholders) {
            int status = 0;
            fits_delete_key(file, key, &status);
        }
    }

    const int slot = exposure_.filterSlot;
    if (wheelType() == WheelType::None || FilterNameT == nullptr || slot < 1 ||
        slot > FilterNameTP->ntp)
        return;
    int status = 0;
    char comment[] = "Filter";
    fits_update_key_str(file, "FILTER", FilterNameT[slot - 1].text, comment, &status);
}

bool OmbrelCcd::AbortExposure() {
    stopExposureTimers();
    // The readout in hand, if any, runs to its end on the port thread and is dropped there.
    if (exposing_ && exposure_.filterBack != 0) postWheelMove(exposure_.filterBack);
    exposing_ = false;
    ++nextExposureId_;
    exposure_.id = 0;
    return true;
}

// --- the wheel -----------------------------------------------------------------------------

int OmbrelCcd::QueryFilter() {
    return CurrentFilter;
}

void OmbrelCcd::postWheelMove(int position) {
    auto rotor = reinterpret_cast<RotorFn>(library_.routine("librotor.so", "Rotor"));
    if (rotor == nullptr) return;
    const int line = IUFindOnSwitchIndex(&wheelPortSP_);
    const WheelLine& where = kWheelLines[static_cast<size_t>(line < 0 ? 0 : line)];
    const int type = static_cast<int>(wheelType());
    const int unit = delayUnit_;
    CurrentFilter = position;
    auto took = std::make_shared<double>(0.0);
    portThread_->post(
        [=] {
            const double t0 = now();
            rotor(where.lpt, where.com, unit, position, type);
            *took = now() - t0;
        },
        [this, took] { LOGF_DEBUG("Camera call wheel move ended after %.0f ms", *took * 1000.0); });
}

bool OmbrelCcd::SelectFilter(int position) {
    switch (wheelType()) {
    case WheelType::None:
        LOG_ERROR("No filter wheel is set up (Camera Setup: Filter wheel)");
        return false;
    case WheelType::Manual:
        LOGF_INFO("Turn the wheel by hand to position %d", position);
        CurrentFilter = position;
        SelectFilterDone(position);
        return true;
    default:
        break;
    }
    if (exposing_) {
        LOG_ERROR("The wheel does not turn during an exposure");
        return false;
    }
    postWheelMove(position);
    portThread_->post({}, [this, position] { SelectFilterDone(position); });
    return true;
}

} // namespace ombrel::indi

// INDI's driver library calls these; one device per process.
static const std::unique_ptr<ombrel::indi::OmbrelCcd> device =
    std::make_unique<ombrel::indi::OmbrelCcd>();
