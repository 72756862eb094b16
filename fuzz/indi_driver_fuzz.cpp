// libFuzzer target for the INDI driver's inputs: any sequence of new-number, new-switch,
// new-text and get-properties requests, with any device, property and element names and any
// values, on one device (indi_ombrel_ccd's OmbrelCcd) over the simulated camera and wheel, with
// the event loop's time passing where the input says. Checks: no crash, no undefined behaviour,
// no hang, and no port traffic for a request the device refuses (its answer is Alert), for a
// property it does not have, or while it is not connected.
//
// Every input starts from the same place: the device connected (the simulated SXL8 on 378, no
// wheel), a frame of 100 x 100 pixels set, an empty stored configuration, no timer set and no
// port job pending. After each input the target puts the device back as a client would (an
// exposure aborted, the set-up switched back and connected again, each changed property sent its
// old values) and compares all that a client or the driver's next request can see of it; a
// device that still differs is let go and a new one made. Connecting is cheap because the port
// layer's calibration is replaced (below) and the busy waits take no time while the simulator
// still sees the time they stand for, so exposures and wheel moves run their full traffic on the
// virtual clock of indi_host.hpp: an hour's exposure ends as soon as the input lets an hour pass.
//
// Requests reach the device as the driver library's dispatcher hands them on: never to a
// property the device defines read-only (the dispatcher refuses those itself), with On or Off
// for each switch. Four properties of the base class are left alone: UPLOAD_MODE and
// UPLOAD_SETTINGS (they make the base class write image files into any folder a client names),
// LOG_OUTPUT (the logger's file) and CCD_COMPRESSION (INDI 1.9.9 frees the compressed frame with
// delete[], which the address sanitizer stops on; the library's fault, not the driver's). The
// stream's record folder is kept inside the target's home (keepRecordingsHere).
//
//   OMBREL_FUZZ_VERBOSE=1       shows each request and stretch of time on stderr.
//   OMBREL_FUZZ_SEEDS=<folder>  writes one input per property the device defines into the
//                               folder, and with OMBREL_FUZZ_DICT=<file> the names as a
//                               dictionary, then exits.
#include "fuzz/counting_simulator.hpp"
#include "fuzz/indi_host.hpp"
#include "indi/ombrel_ccd.hpp"
#include "indi/routine_library.hpp"
#include "portio/portio.hpp"
#include "portio/scheduling.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <vector>

// The port layer's calibration (the camera libraries' Timetest) runs a loop of ten million
// iterations per connection and measures a rate that differs from run to run. Here it reports
// one iteration per microsecond, and the layer's own waits take no time: the simulator then
// counts each waited iteration as the microsecond it stands for.
namespace ombrel::portio {
int16_t calibrate(CalibrationLoop) {
    setDelayRate(0);
    return 1;
}
} // namespace ombrel::portio

namespace ombrel::fuzz {
bool completeExposureHere(INDI::CCD& ccd, INDI::CCDChip* chip); // indi_frame_completion.cpp
}

namespace {

using namespace std::string_literals;
using ombrel::fuzz::PropertyDefinition;
using ombrel::indi::OmbrelCcd;

// A running count (the wheel's pulse train) on a clock that has always just passed its
// deadline, and no change of scheduling or locked memory: the simulated wheel measures its
// pulses on the simulator's clock, which counts the iterations instead.
class InstantScheduling final : public ombrel::portio::SchedulingCalls {
  public:
    int getScheduler() override { return SCHED_OTHER; }
    int getParam(sched_param& param) override {
        param = {};
        return 0;
    }
    int setScheduler(int, const sched_param&) override {
        errno = EPERM;
        return -1;
    }
    int lockMemory() override {
        errno = EPERM;
        return -1;
    }
    int unlockMemory() override { return 0; }
    int64_t monotonicNs() override { return now += 1'000'000'000; }
    void sleepUntil(int64_t) override {}

  private:
    int64_t now = 0;
};

InstantScheduling scheduling;
std::filesystem::path configFolder;

// The names an input picks by number: every property and element the device defines.
std::vector<std::string> propertyNames;
std::vector<std::string> elementNames;
std::map<std::string, PropertyDefinition> catalogue;

constexpr const char* kDevice = "Ombrel CCD";
constexpr const char* kLeftAlone[] = {"UPLOAD_MODE", "UPLOAD_SETTINGS", "LOG_OUTPUT",
                                      "CCD_COMPRESSION"};
constexpr size_t kLongText = 16384; // a very long name or text: far beyond any buffer of INDI's
constexpr int kMaxOps = 256;
constexpr int kMaxElements = 12;

const double kNumbers[] = {std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           2.0,
                           3.0,
                           0.5,
                           1.5,
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(),
                           1e300,
                           -1e300,
                           1e-300,
                           2147483647.0,
                           2147483648.0,
                           -2147483648.0,
                           -2147483649.0,
                           4294967296.0,
                           9.3e18,
                           -9.3e18,
                           32767.0,
                           32768.0,
                           65535.0,
                           65536.0,
                           3600.0,
                           3600.000001,
                           0.001,
                           1e9,
                           6.0,
                           7.0,
                           255.0,
                           256.0,
                           290.0,
                           500.0,
                           510.0,
                           511.0,
                           512.0,
                           513.0,
                           660.0,
                           -0.5,
                           0.9999999};
constexpr int64_t kStretchesMs[] = {0,    0,    1,    10,   50,    100,   250,     500,
                                    1000, 1500, 2000, 5000, 10000, 60000, 3600000, 7200000};

// Reads the input front to back; past its end every read gives zeros.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t word() {
        const uint16_t high = byte();
        return static_cast<uint16_t>(high << 8 | byte());
    }
    double raw() {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = bits << 8 | byte();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string bytes(size_t n) {
        const size_t take = std::min(n, size_ - std::min(at_, size_));
        std::string s(reinterpret_cast<const char*>(data_ + at_), take);
        at_ += take;
        return s;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Name encoding: 0xff, a length and the bytes; 0xfe a very long name; anything else picks from
// `known` (or, for an element, first from the property's own elements).
std::string name(Input& in, const std::vector<std::string>& own) {
    const uint8_t tag = in.byte();
    if (tag == 0xff) return in.bytes(in.byte());
    if (tag == 0xfe) return std::string(kLongText, 'N');
    if (!own.empty() && tag < 0x80) return own[tag % own.size()];
    const std::vector<std::string>& known = own.empty() ? propertyNames : elementNames;
    return known.empty() ? std::string() : known[tag % known.size()];
}

std::string device(Input& in) {
    const uint8_t tag = in.byte();
    if (tag < 0xf8) return kDevice;
    if (tag == 0xf8) return "";
    if (tag == 0xf9) return "Telescope Simulator";
    return in.bytes(in.byte());
}

double number(Input& in) {
    const uint8_t tag = in.byte();
    switch (tag >> 6) {
    case 0:
        return kNumbers[tag % std::size(kNumbers)];
    case 1:
        return static_cast<double>(static_cast<int>(tag & 0x3f) - 8);
    case 2:
        return static_cast<double>(static_cast<int16_t>(in.word()));
    default:
        return in.raw();
    }
}

std::string text(Input& in) {
    const uint8_t tag = in.byte();
    switch (tag) {
    case 0:
        return "";
    case 1:
        return std::string(kLongText, 'T');
    case 2:
        return kDevice;
    case 3:
        return in.bytes(in.word());
    default:
        return in.bytes(tag - 4u);
    }
}

// One request's names in the form the device takes them.
struct Names {
    std::vector<std::string> strings;
    std::vector<char*> pointers() {
        std::vector<char*> p;
        for (std::string& s : strings)
            p.push_back(s.data());
        return p;
    }
};

// The device compares names as C strings: up to the first NUL.
bool known(const std::string& property) {
    return catalogue.count(property.c_str()) != 0;
}

bool readOnly(const std::string& property) {
    auto found = catalogue.find(property.c_str());
    return found != catalogue.end() && found->second.perm == IP_RO;
}

bool leftAlone(const std::string& property) {
    for (const char* p : kLeftAlone)
        if (std::strcmp(property.c_str(), p) == 0) return true;
    return false;
}

const std::vector<std::string>& ownElements(const std::string& property) {
    static const std::vector<std::string> none;
    auto found = catalogue.find(property.c_str());
    return found != catalogue.end() ? found->second.elements : none;
}

// The port traffic of one step of the input (a request, or time passing). The port thread runs
// its jobs in the order posted: a note of the count posted before the step is taken after every
// job posted earlier and before any job of the step, so nothing needs to wait unless the step's
// traffic is asked for. While a video stream runs, each frame posts the next, so the step waits
// first for the frame in hand to come to its exposure, which waits for time to pass: until then
// nothing more goes over the ports, and the step's own jobs wait behind it.
class Traffic {
  public:
    explicit Traffic(const OmbrelCcd& ccd) : note_(std::make_shared<Note>()) {
        if (ccd.streamRunning()) ombrel::fuzz::waitForClockWait();
        note_->bytes = ombrel::fuzz::portBytes();
        if (ccd.streamRunning() || ombrel::fuzz::portJobsPending() == 0) return;
        ombrel::fuzz::postToPortThreads([note = note_] { note->bytes = ombrel::fuzz::portBytes(); });
    }
    uint64_t after() {
        if (ombrel::fuzz::portJobsPending() > 0) ombrel::fuzz::waitForPortThreads();
        return ombrel::fuzz::portBytes() - note_->bytes;
    }

  private:
    struct Note {
        std::atomic<uint64_t> bytes{0};
    };
    std::shared_ptr<Note> note_;
};

[[noreturn]] void fail(const char* what, const std::string& property, const char* why,
                       uint64_t bytes) {
    std::fprintf(stderr, "%s %.200s %s, and %llu bytes went over the ports\n", what,
                 property.c_str(), why, static_cast<unsigned long long>(bytes));
    std::abort();
}

bool showRequests = false;

void show(const char* what, const std::string& dev, const std::string& property,
          const std::vector<std::string>& elements, const std::vector<std::string>& values) {
    if (!showRequests) return;
    std::fprintf(stderr, "%s '%.40s' %.60s:", what, dev.c_str(), property.c_str());
    for (size_t i = 0; i < elements.size(); ++i)
        std::fprintf(stderr, " %.40s=%.40s", elements[i].c_str(),
                     i < values.size() ? values[i].c_str() : "");
    std::fprintf(stderr, "\n");
}

// A recording's folder, which INDI's stream makes (with its parents) wherever a client names it,
// is kept in the target's own home: a folder named is taken as one name there, its slashes
// made underscores; an empty one stays empty.
void keepRecordingsHere(const std::vector<std::string>& elements, std::vector<std::string>& texts) {
    for (size_t i = 0; i < elements.size() && i < texts.size(); ++i) {
        if (elements[i] != "RECORD_FILE_DIR" || texts[i].empty()) continue;
        std::string name = texts[i].substr(0, texts[i].find('\0'));
        std::replace(name.begin(), name.end(), '/', '_');
        texts[i] = (configFolder.parent_path() / "records" / name).string();
    }
}

// Sends one request and checks that the ports are left alone when the device refused it, when
// it has no such property, and while it is not connected.
template <typename Send>
void request(OmbrelCcd& ccd, const std::string& property, const char* what, Send send) {
    if (readOnly(property) || leftAlone(property)) return;
    const bool connectedBefore = ccd.isConnected();
    Traffic traffic(ccd);
    ombrel::fuzz::watchAnswers(property.c_str());
    send();
    const std::optional<IPState> answer = ombrel::fuzz::lastAnswer();
    ombrel::fuzz::watchAnswers(nullptr);
    const bool unknown = !known(property);
    const bool refused = answer == IPS_ALERT;
    const bool unconnected = !connectedBefore && !ccd.isConnected();
    if (!unknown && !refused && !unconnected) return;
    const uint64_t bytes = traffic.after();
    if (bytes == 0) return;
    fail(what, property,
         unknown   ? "is no property of the device"
         : refused ? "was refused"
                   : "was sent while the device was not connected",
         bytes);
}

// The input's steps on the device; `anew` lets the device go and gives a new one, not yet
// connected and with its properties asked for, as after a restart of the driver. Each step is a
// byte, its kind modulo 6, and what that kind reads:
//   0 new number   device, property, count - 1, that many element names, then their values
//   1 new switch   the same with a byte per state (odd: On)
//   2 new text     the same with a text each
//   3 get properties   0 no device, 1 the device, 2 another, 3 a name read
//   4 time passes      a stretch of kStretchesMs
//   5 0 connect, 1 disconnect, 2 a new device (modulo 3)
// device(), name(), number() and text() say how each is read.
void run(OmbrelCcd* current, const std::function<OmbrelCcd*()>& anew, Input& in) {
    for (int op = 0; op < kMaxOps && !in.done(); ++op) {
        OmbrelCcd& ccd = *current;
        const uint8_t kind = in.byte() % 6;
        if (kind == 3) {
            const uint8_t tag = in.byte() % 4;
            const std::string dev = tag == 3 ? in.bytes(in.byte()) : "Telescope Simulator";
            if (showRequests) std::fprintf(stderr, "get properties %d\n", tag);
            ccd.ISGetProperties(tag == 0 ? nullptr : tag == 1 ? kDevice : dev.c_str());
            continue;
        }
        if (kind == 4) {
            const bool connectedBefore = ccd.isConnected();
            Traffic traffic(ccd);
            const int64_t ms = kStretchesMs[in.byte() % std::size(kStretchesMs)];
            if (showRequests) std::fprintf(stderr, "%lld ms pass\n", static_cast<long long>(ms));
            ombrel::fuzz::runFor(ms);
            if (!connectedBefore && !ccd.isConnected() && traffic.after() != 0)
                fail("time passing", std::to_string(ms) + " ms", "while not connected",
                     traffic.after());
            continue;
        }
        if (kind == 5) {
            const uint8_t what = in.byte() % 3;
            if (what == 2) {
                if (showRequests) std::fprintf(stderr, "a new device\n");
                current = anew();
                continue;
            }
            const bool connect = what == 0;
            if (showRequests) std::fprintf(stderr, "%s\n", connect ? "connect" : "disconnect");
            char connectName[] = "CONNECT", disconnectName[] = "DISCONNECT";
            char* names[] = {connectName, disconnectName};
            ISState states[] = {connect ? ISS_ON : ISS_OFF, connect ? ISS_OFF : ISS_ON};
            request(ccd, "CONNECTION", "CONNECTION",
                    [&] { ccd.ISNewSwitch(kDevice, "CONNECTION", states, names, 2); });
            continue;
        }
        std::string dev = device(in);
        std::string property = name(in, {});
        const std::vector<std::string>& own = ownElements(property);
        const int n = 1 + in.byte() % kMaxElements;
        Names elements;
        for (int i = 0; i < n; ++i)
            elements.strings.push_back(name(in, own.empty() ? elementNames : own));
        std::vector<char*> names = elements.pointers();
        if (kind == 0) {
            std::vector<double> values;
            std::vector<std::string> shown;
            for (int i = 0; i < n; ++i) {
                values.push_back(number(in));
                if (showRequests) shown.push_back(std::to_string(values.back()));
            }
            show("number", dev, property, elements.strings, shown);
            request(ccd, property, "new number", [&] {
                ccd.ISNewNumber(dev.c_str(), property.c_str(), values.data(), names.data(), n);
            });
        } else if (kind == 1) {
            std::vector<ISState> states;
            std::vector<std::string> shown;
            for (int i = 0; i < n; ++i) {
                states.push_back((in.byte() & 1) != 0 ? ISS_ON : ISS_OFF);
                if (showRequests) shown.push_back(states.back() == ISS_ON ? "On" : "Off");
            }
            show("switch", dev, property, elements.strings, shown);
            request(ccd, property, "new switch", [&] {
                ccd.ISNewSwitch(dev.c_str(), property.c_str(), states.data(), names.data(), n);
            });
        } else {
            Names texts;
            for (int i = 0; i < n; ++i)
                texts.strings.push_back(text(in));
            if (property == "RECORD_FILE") keepRecordingsHere(elements.strings, texts.strings);
            show("text", dev, property, elements.strings, texts.strings);
            std::vector<char*> values = texts.pointers();
            request(ccd, property, "new text", [&] {
                ccd.ISNewText(dev.c_str(), property.c_str(), values.data(), names.data(), n);
            });
        }
    }
}

// The device, and on its way out what INDI's base classes never free (a driver's one device
// lives as long as its process): the base class's texts and the filter names the interface
// made. Without this every input would leave a kilobyte behind.
class Device final : public OmbrelCcd {
  public:
    bool ExposureComplete(INDI::CCDChip* chip) override {
        setCurrentPollingPeriod(getPollingPeriod()); // as the base class does first
        return ombrel::fuzz::completeExposureHere(*this, chip);
    }

    // The stream's exposures pass on the virtual clock, as the single exposures' timers do.
    bool waitStreamExposure(double seconds, std::unique_lock<std::mutex>& lock,
                            std::condition_variable& wake,
                            const std::function<bool()>& stopped) override {
        streamed_ = true;
        const bool wasStopped = ombrel::fuzz::waitForClock(seconds, lock, wake, stopped);
        lastFrameNs_ = std::chrono::steady_clock::now().time_since_epoch().count();
        return wasStopped;
    }

    // A video stream or a recording runs (a recording switched off included: INDI closes it with
    // the stream's next frame).
    bool streaming() { return Streamer && Streamer->isBusy(); }
    // The time of one of the stream's frames, in milliseconds.
    int64_t streamFrameMs() {
        const double ms = std::ceil(Streamer->getTargetExposure() * 1000.0);
        return ms >= 0 && ms < 1e7 ? static_cast<int64_t>(ms) + 1 : 1;
    }

    ~Device() override {
        // INDI 1.9.9's stream manager ends badly in two ways. As it ends it can miss waking its
        // frame thread (its queue's pop waits with no condition) while that thread is not yet
        // waiting: just started, with the device, or busy with a frame; it then waits for the
        // thread forever. And every so often a frame starts a thread of its own, never waited
        // for, that sends the frame rate from properties freed with the device. So a device goes
        // no sooner than a hundredth of a second after it was made, and a tenth after its last
        // frame (frames reach the stream from the event loop, which is here now, at most a
        // moment after their exposure's wait ended). The stream is stopped first, and its frame
        // in hand seen to leave, so that no frame waits in this object's code as it goes.
        StopStreaming();
        ombrel::fuzz::waitForPortThreads();
        auto until = made_ + std::chrono::milliseconds(10);
        if (streamed_) {
            const std::chrono::steady_clock::time_point lastFrame{
                std::chrono::steady_clock::duration{lastFrameNs_.load()}};
            until = std::max({until, lastFrame + std::chrono::milliseconds(100),
                              std::chrono::steady_clock::now() + std::chrono::milliseconds(5)});
        }
        std::this_thread::sleep_until(until);
        for (auto [texts, count] :
             {std::pair{ActiveDeviceT, std::size(ActiveDeviceT)},
              std::pair{BayerT, std::size(BayerT)}, std::pair{FileNameT, std::size(FileNameT)},
              std::pair{UploadSettingsT, std::size(UploadSettingsT)},
              std::pair{FITSHeaderT, std::size(FITSHeaderT)}})
            freeTexts(texts, count);
        if (FilterNameT != nullptr && FilterNameTP != nullptr) {
            freeTexts(FilterNameT, static_cast<size_t>(FilterNameTP->ntp));
            delete[] FilterNameT;
            FilterNameT = nullptr;
        }
    }

    // Every property's values.
    std::map<std::string, PropertyDefinition> values() {
        std::map<std::string, PropertyDefinition> m;
        for (INDI::Property& p : getProperties()) {
            PropertyDefinition& d = m[p.getName()];
            if (auto* n = p.getNumber()) {
                d.kind = 'N';
                for (int i = 0; i < n->nnp; ++i) {
                    d.elements.emplace_back(n->np[i].name);
                    d.numbers.push_back(n->np[i].value);
                }
            } else if (auto* sw = p.getSwitch()) {
                d.kind = 'S';
                for (int i = 0; i < sw->nsp; ++i) {
                    d.elements.emplace_back(sw->sp[i].name);
                    d.switches.push_back(sw->sp[i].s);
                }
            } else if (auto* t = p.getText()) {
                d.kind = 'T';
                for (int i = 0; i < t->ntp; ++i) {
                    d.elements.emplace_back(t->tp[i].name);
                    d.texts.emplace_back(t->tp[i].text != nullptr ? t->tp[i].text : "");
                }
            } else {
                d.kind = 'L';
            }
        }
        return m;
    }

    // What an exposure asked for and where the wheel stands, as they were: the request's echo
    // and the driver's belief, which nothing else sets back short of an exposure or a wheel move.
    void restoreEchoes(double exposure, int filter) {
        for (INDI::Property& p : getProperties())
            if (auto* n = p.getNumber(); n != nullptr && std::strcmp(n->name, "CCD_EXPOSURE") == 0)
                n->np[0].value = exposure;
        FilterSlotN[0].value = filter;
        CurrentFilter = TargetFilter = filter;
    }

    // Each property's state (Idle, Ok, Busy, Alert), in the order of the device's properties.
    std::vector<IPState> states() {
        std::vector<IPState> v;
        for (INDI::Property& p : getProperties())
            v.push_back(p.getState());
        return v;
    }
    // Sets the states back as they were, but for a property busy then or now: what a refused
    // request leaves is only what the client was told. (The device keeps its properties, in
    // their order, however often it connects.)
    void restoreStates(const std::vector<IPState>& states) {
        size_t i = 0;
        for (INDI::Property& p : getProperties()) {
            if (i >= states.size()) return;
            const IPState was = states[i++];
            if (was != p.getState() && was != IPS_BUSY && p.getState() != IPS_BUSY) p.setState(was);
        }
    }

    // Everything a client or the driver's next request can see of the device: each property's
    // state and values (but the values of what is measured: the stream's frame rate and the time
    // of its last preview, the times of the last exposure), the frame, binning and frame type the
    // exposures use, the filter in place and whether it is connected.
    uint64_t fingerprint() {
        ombrel::fuzz::Hash h;
        for (INDI::Property& p : getProperties()) {
            h.add(p.getName());
            const IPState state = p.getState();
            h.add(&state, sizeof state);
            if (measured(p.getName())) continue;
            if (auto* n = p.getNumber())
                for (int i = 0; i < n->nnp; ++i) {
                    const double v[] = {n->np[i].value, n->np[i].min, n->np[i].max, n->np[i].step};
                    h.add(v, sizeof v);
                }
            if (auto* sw = p.getSwitch())
                for (int i = 0; i < sw->nsp; ++i)
                    h.add(&sw->sp[i].s, sizeof sw->sp[i].s);
            if (auto* t = p.getText())
                for (int i = 0; i < t->ntp; ++i)
                    h.add(t->tp[i].text != nullptr ? t->tp[i].text : "(none)");
        }
        const int hidden[] = {isConnected() ? 1 : 0,
                              PrimaryCCD.getSubX(),
                              PrimaryCCD.getSubY(),
                              PrimaryCCD.getSubW(),
                              PrimaryCCD.getSubH(),
                              PrimaryCCD.getBinX(),
                              PrimaryCCD.getBinY(),
                              static_cast<int>(PrimaryCCD.getFrameType()),
                              PrimaryCCD.getFrameBufferSize(),
                              CurrentFilter,
                              TargetFilter};
        h.add(hidden, sizeof hidden);
        return h.value();
    }

  private:
    static bool measured(const char* property) {
        for (const char* m : {"FPS", "STREAM_DELAY", "OMBREL_TIMING"})
            if (std::strcmp(property, m) == 0) return true;
        return false;
    }

    const std::chrono::steady_clock::time_point made_ = std::chrono::steady_clock::now();
    std::atomic<bool> streamed_{false};
    std::atomic<std::chrono::steady_clock::rep> lastFrameNs_{0};

    static void freeTexts(IText* texts, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            std::free(texts[i].text);
            texts[i].text = nullptr;
        }
    }
};

// A device as the server meets it at start: made anew, its properties asked for, a stored
// configuration with nothing in it. (Without the files INDI's configuration reader leaks its
// parser on every read.)
std::string configFileName() {
    return std::string(kDevice) + "_config.xml";
}

// The stored configuration and the defaults beside it (which the first save writes), both with
// nothing in them.
void writeEmptyConfig() {
    std::error_code ignored;
    std::filesystem::create_directories(configFolder, ignored);
    for (const std::string& file : {configFileName(), configFileName() + ".default"})
        std::ofstream(configFolder / file) << "<INDIDriver>\n</INDIDriver>\n";
}

std::unique_ptr<Device> freshDevice() {
    std::error_code ignored;
    std::filesystem::remove_all(configFolder, ignored);
    writeEmptyConfig();
    auto ccd = std::make_unique<Device>();
    ccd->ISGetProperties(nullptr);
    return ccd;
}

void finish(std::unique_ptr<Device>& ccd) {
    ccd.reset(); // waits for the port job in hand
    ombrel::fuzz::clearEventLoop();
}

void connect(OmbrelCcd& ccd, bool on) {
    char connectName[] = "CONNECT", disconnectName[] = "DISCONNECT";
    char* names[] = {connectName, disconnectName};
    ISState states[] = {on ? ISS_ON : ISS_OFF, on ? ISS_OFF : ISS_ON};
    ccd.ISNewSwitch(kDevice, "CONNECTION", states, names, 2);
    ombrel::fuzz::runFor(0);
}

void setSwitch(OmbrelCcd& ccd, const char* property, const char* element) {
    char e[64];
    std::snprintf(e, sizeof e, "%s", element);
    char* names[] = {e};
    ISState on[] = {ISS_ON};
    ccd.ISNewSwitch(kDevice, property, on, names, 1);
}

// Every property the device defines, disconnected and connected, with each wheel type.
void learnProperties() {
    ombrel::fuzz::recordDefinitions(true);
    for (const char* wheel : {"NONE", "HOMEYER", "CFW8", "MANUAL"}) {
        auto ccd = freshDevice();
        setSwitch(*ccd, "OMBREL_WHEEL_TYPE", wheel);
        connect(*ccd, true);
        connect(*ccd, false);
        finish(ccd);
    }
    ombrel::fuzz::recordDefinitions(false);
    catalogue = ombrel::fuzz::definitions();
    std::set<std::string> elements;
    for (const auto& [property, d] : catalogue) {
        propertyNames.push_back(property);
        elements.insert(d.elements.begin(), d.elements.end());
    }
    elementNames.assign(elements.begin(), elements.end());
}

void putName(std::string& out, const std::string& s) {
    out += '\xff';
    out += static_cast<char>(std::min<size_t>(s.size(), 255));
    out += s.substr(0, 255);
}

// One input per property the device defines (connected first, where the property needs it),
// setting it to the values it was defined with, then letting a second pass; and the names as
// dictionary entries in the form an input gives them.
void writeSeeds(const std::filesystem::path& folder, const char* dictionary) {
    std::filesystem::create_directories(folder);
    std::set<std::string> disconnected;
    {
        ombrel::fuzz::recordDefinitions(true);
        auto ccd = freshDevice();
        ombrel::fuzz::recordDefinitions(false);
        for (const auto& [property, d] : ombrel::fuzz::definitions())
            disconnected.insert(property);
        finish(ccd);
    }
    std::ofstream dict(dictionary != nullptr ? dictionary : "/dev/null");
    dict << "# Property and element names of indi_ombrel_ccd as indi_driver_fuzz reads a name\n";
    auto entry = [&dict](const std::string& s) {
        std::string encoded;
        putName(encoded, s);
        dict << '"';
        for (unsigned char c : encoded) {
            if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                dict << hex;
            } else {
                dict << c;
            }
        }
        dict << "\"\n";
    };
    for (const std::string& p : propertyNames)
        entry(p);
    for (const std::string& e : elementNames)
        entry(e);

    for (const auto& [property, d] : catalogue) {
        // Every property has its input, those the target does not send to as well (read-only,
        // lights, BLOBs, those left alone): they connect and let time pass.
        if (d.elements.empty()) continue;
        std::string in;
        if (disconnected.count(property) == 0) in += "\x05\x00"s; // connect
        in += static_cast<char>(d.kind == 'N' ? 0 : d.kind == 'S' ? 1 : 2);
        in += '\0'; // the device's own name
        putName(in, property);
        in += static_cast<char>(d.elements.size() - 1);
        for (size_t i = 0; i < d.elements.size(); ++i) {
            putName(in, d.elements[i]);
        }
        for (size_t i = 0; i < d.elements.size(); ++i) {
            if (d.kind == 'N') {
                in += '\xff';
                uint64_t bits;
                std::memcpy(&bits, &d.numbers[i], sizeof bits);
                for (int b = 7; b >= 0; --b)
                    in += static_cast<char>(bits >> (8 * b));
            } else if (d.kind == 'S') {
                in += static_cast<char>(i == 0 ? 1 : 0);
            } else if (d.kind != 'T') {
                in += '\0'; // an empty text for a light or a BLOB
            } else {
                in += '\x03';
                const std::string t = d.texts[i].substr(0, 65535);
                in += static_cast<char>(t.size() >> 8);
                in += static_cast<char>(t.size() & 0xff);
                in += t;
            }
        }
        in += "\x04\x08"s; // a second passes
        std::ofstream(folder / property, std::ios::binary) << in;
    }
}

// The device every input starts from: made anew and connected, as learnProperties() checks.
std::unique_ptr<Device> keptDevice;
uint64_t startingPoint = 0;
std::vector<IPState> startingStates;
// The device an input gets when it asks for a new one, made anew and never connected, kept in
// the same way between the inputs that leave it as it was.
std::unique_ptr<Device> unconnectedDevice;
uint64_t unconnectedPoint = 0;
std::vector<IPState> unconnectedStates;
bool unconnectedUsed = false;

// Lets a device go with its timers (its end removes its port thread's callback).
void letGo(std::unique_ptr<Device>& device) {
    const void* self = device.get();
    device.reset();
    ombrel::fuzz::forgetTimersOf(self);
}

// Connected, with a frame of 100 x 100 pixels set: every exposure reads the camera through the
// simulator, a whole frame in some ten times the time of the rest of an input.
std::unique_ptr<Device> connectedDevice() {
    auto ccd = freshDevice();
    connect(*ccd, true);
    char x[] = "X", y[] = "Y", width[] = "WIDTH", height[] = "HEIGHT";
    char* names[] = {x, y, width, height};
    double frame[] = {200, 200, 100, 100};
    ccd->ISNewNumber(kDevice, "CCD_FRAME", frame, names, 4);
    ombrel::fuzz::settlePortThreads();
    return ccd;
}

// The configuration file and its folder as a fresh device finds them; changed only by a request
// that saves or purges the configuration.
struct ConfigFiles {
    struct timespec folder {};
    struct timespec file {};
    bool operator==(const ConfigFiles& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};

ConfigFiles configFiles() {
    ConfigFiles c;
    struct stat st {};
    if (stat(configFolder.c_str(), &st) == 0) c.folder = st.st_mtim;
    if (stat((configFolder / configFileName()).c_str(), &st) == 0) c.file = st.st_mtim;
    return c;
}

ConfigFiles startingConfig;
std::map<std::string, PropertyDefinition> startingValues;

// The stream's recordings (in the home's dated folder, or under records/): an input starts with
// none, so that a long campaign's recordings do not fill the memory file system the home is in.
// Each is emptied before it goes: INDI's recorder keeps a recording switched off open until the
// stream's next frame, and a device let go before then never closes it, so its space would stay
// taken for as long as the process runs.
void removeRecordings() {
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::directory_iterator(configFolder.parent_path(), ignored)) {
        if (entry.path() == configFolder) continue;
        std::filesystem::recursive_directory_iterator file(entry.path(), ignored), end;
        for (; file != end; file.increment(ignored))
            if (file->is_regular_file(ignored))
                std::filesystem::resize_file(file->path(), 0, ignored);
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

// What a request names itself, and the device's own requests to put a property back.
void sendValues(OmbrelCcd& ccd, const std::string& property, const PropertyDefinition& d) {
    Names elements;
    elements.strings = d.elements;
    std::vector<char*> names = elements.pointers();
    const int n = static_cast<int>(names.size());
    if (n == 0) return;
    if (d.kind == 'N') {
        std::vector<double> v = d.numbers;
        ccd.ISNewNumber(kDevice, property.c_str(), v.data(), names.data(), n);
    } else if (d.kind == 'S') {
        std::vector<ISState> v = d.switches;
        ccd.ISNewSwitch(kDevice, property.c_str(), v.data(), names.data(), n);
    } else if (d.kind == 'T') {
        Names texts;
        texts.strings = d.texts;
        std::vector<char*> v = texts.pointers();
        ccd.ISNewText(kDevice, property.c_str(), v.data(), names.data(), n);
    }
}

bool sameValues(const PropertyDefinition& a, const PropertyDefinition& b) {
    return a.switches == b.switches && a.texts == b.texts &&
           std::equal(a.numbers.begin(), a.numbers.end(), b.numbers.begin(), b.numbers.end(),
                      [](double x, double y) { return x == y || (x != x && y != y); });
}

// Requests that act rather than set (or that the target leaves alone): never sent to put a
// property back.
bool action(const std::string& property) {
    for (const char* p : {"CONNECTION", "CCD_EXPOSURE", "CCD_ABORT_EXPOSURE", "CCD_FRAME_RESET",
                          "CONFIG_PROCESS", "FILTER_SLOT"})
        if (property == p) return true;
    return leftAlone(property);
}

// The device at rest: an exposure in hand aborted, a stream or recording stopped, every port
// job done and followed up.
void quiesce(Device& ccd) {
    ombrel::fuzz::settlePortThreads();
    if (ccd.streaming()) {
        setSwitch(ccd, "RECORD_STREAM", "RECORD_OFF");
        setSwitch(ccd, "CCD_VIDEO_STREAM", "STREAM_OFF");
        ombrel::fuzz::settlePortThreads();
        // A recording switched off ends with the stream's next frame, and the frame in hand may
        // have begun at a longer exposure than the stream's now: the clock goes on to its end.
        for (int frames = 0; frames < 3 && ccd.streaming(); ++frames)
            ombrel::fuzz::runFor(
                std::max(ccd.streamFrameMs(), ombrel::fuzz::clockWaitLeftMs()));
    }
    if (ombrel::fuzz::timersPending() && ccd.isConnected()) {
        char abort[] = "ABORT";
        char* names[] = {abort};
        ISState on[] = {ISS_ON};
        ccd.ISNewSwitch(kDevice, "CCD_ABORT_EXPOSURE", on, names, 1);
        ombrel::fuzz::settlePortThreads();
    }
}

// Puts the kept device back where every input starts, as a client would: an exposure in hand
// aborted, the set-up switched back (disconnected, where it must be) and connected, every
// property that changed sent its old values, in the order of their names, settings before the
// frame so that the frame fits the binning. What this cannot put back sends the device away.
void putBack(Device& ccd) {
    quiesce(ccd);
    ccd.restoreStates(startingStates);
    if (ccd.fingerprint() == startingPoint && configFiles() == startingConfig) return;
    std::map<std::string, PropertyDefinition> now = ccd.values();
    auto changed = [&](const std::string& property) {
        auto was = startingValues.find(property);
        auto is = now.find(property);
        return was != startingValues.end() && is != now.end() &&
               !sameValues(was->second, is->second);
    };
    if (!ccd.isConnected()) {
        for (const char* setup : {"OMBREL_CAMERA_MODEL", "OMBREL_CAMERA_PORT", "OMBREL_SIMULATED"})
            if (changed(setup)) sendValues(ccd, setup, startingValues[setup]);
        connect(ccd, true);
        now = ccd.values();
    }
    for (const char* first : {"OMBREL_WHEEL_TYPE", "CCD_BINNING"})
        if (changed(first)) sendValues(ccd, first, startingValues[first]);
    for (const auto& [property, was] : startingValues)
        if (!action(property) && changed(property)) sendValues(ccd, property, was);
    ombrel::fuzz::settlePortThreads();
    ccd.restoreEchoes(startingValues["CCD_EXPOSURE"].numbers.at(0),
                      static_cast<int>(startingValues["FILTER_SLOT"].numbers.at(0)));
    ccd.restoreStates(startingStates);
    if (!(configFiles() == startingConfig)) {
        std::error_code ignored;
        std::filesystem::remove_all(configFolder, ignored);
        writeEmptyConfig();
        startingConfig = configFiles();
    }
}

} // namespace

// The frame thread of each new device's stream manager (INDI's) makes a thread pool and a timer
// of its own as it starts, and sizes its frame buffers as frames come, which may be just when the
// leak check after an input looks: they are then taken for leaks. So is, now and then, the copy
// of a frame that the stream manager queues for that thread (not looked into further: the
// library's own, its queue out of the target's reach). (The library is built without frame pointers, so the allocation's
// stack shows no more than the constructor.)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:INDI::SingleThreadPool::SingleThreadPool\n"
           "leak:INDI::ElapsedTimer::ElapsedTimer\n"
           "leak:std::vector<unsigned char, std::allocator<unsigned char> >::_M_default_append\n"
           "leak:INDI::StreamManagerPrivate::newFrame\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A home of its own for the configuration files, the simulator always (whatever the device's
    // "Simulated camera" says: no real port is ever touched), the same sky every time.
    // In memory where there is such a file system: every input rewrites the configuration.
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string home = std::string(base) + "/indi_driver_fuzz.XXXXXX";
    if (mkdtemp(home.data()) == nullptr) std::abort();
    setenv("HOME", home.c_str(), 1);
    configFolder = std::filesystem::path(home) / ".indi";
    setenv("OMBREL_PORT", "simulator", 1);
    setenv("OMBREL_SIM_NOISE", "0", 1);
    setenv("OMBREL_SIM_SEED", "1", 1);
    setenv("OMBREL_SIM_EXPOSURE", "0.1", 1);
    unsetenv("OMBREL_PORT_TRACE");
    unsetenv("INDIDEV");
    unsetenv("INDICONFIG");
    // The camera libraries and the wheel driver stay loaded: each device loads them and lets them
    // go, and loading them anew for every input would cost more than the input.
    for (const char* library : {"libcamlib1.so", "libcamlib2.so", "libcamlib3.so", "librotor.so"})
        dlopen((ombrel::indi::programFolder() + "/" + library).c_str(), RTLD_NOW);
    ombrel::portio::useSchedulingCalls(&scheduling);
    ombrel::fuzz::countSimulatedPortBytes();
    learnProperties();
    showRequests = std::getenv("OMBREL_FUZZ_VERBOSE") != nullptr;
    if (const char* seeds = std::getenv("OMBREL_FUZZ_SEEDS")) {
        writeSeeds(seeds, std::getenv("OMBREL_FUZZ_DICT"));
        std::exit(0);
    }
    keptDevice = connectedDevice();
    // Let go before the event loop's tables are: the device's end removes its timers.
    std::atexit([] {
        keptDevice.reset();
        unconnectedDevice.reset();
        ombrel::fuzz::clearEventLoop();
        std::error_code ignored;
        std::filesystem::remove_all(configFolder.parent_path(), ignored);
    });
    startingPoint = keptDevice->fingerprint();
    startingStates = keptDevice->states();
    startingValues = keptDevice->values();
    unconnectedDevice = freshDevice();
    unconnectedPoint = unconnectedDevice->fingerprint();
    unconnectedStates = unconnectedDevice->states();
    startingConfig = configFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    unconnectedUsed = false;
    run(
        keptDevice.get(),
        [] {
            if (unconnectedUsed) { // a second new device in one input
                letGo(unconnectedDevice);
                unconnectedDevice = freshDevice();
            } else { // the driver that was is gone, and so is what it was doing
                quiesce(*keptDevice);
                ombrel::fuzz::forgetTimersOf(keptDevice.get());
            }
            unconnectedUsed = true;
            return unconnectedDevice.get();
        },
        in);
    // The next input starts where this one did. A device that shows any difference from there,
    // or is still busy (timers set, port jobs pending, a stream running), is let go and a new
    // one made (and connected); one that looks the same goes on, with the properties' states
    // (Ok, Alert) set back as they were.
    bool madeAnew = false;
    // A new device that connected has set the port layer up for itself (and let it go again on
    // disconnecting): the kept device is then made anew as well, and sets it up for its own.
    bool portLayerChanged = false;
    if (unconnectedUsed) {
        ombrel::fuzz::settlePortThreads();
        unconnectedDevice->restoreStates(unconnectedStates);
        portLayerChanged = ombrel::fuzz::portThreadCount() > 1;
        if (portLayerChanged || unconnectedDevice->fingerprint() != unconnectedPoint) {
            letGo(unconnectedDevice);
            unconnectedDevice = freshDevice();
            madeAnew = true;
            if (unconnectedDevice->fingerprint() != unconnectedPoint) {
                std::fprintf(stderr, "A new device differs from the first one\n");
                std::abort();
            }
        }
    }
    if (!portLayerChanged) putBack(*keptDevice);
    if (portLayerChanged || ombrel::fuzz::timersPending() || !(configFiles() == startingConfig) ||
        keptDevice->streaming() || keptDevice->streamRunning() ||
        keptDevice->fingerprint() != startingPoint) {
        letGo(keptDevice);
        keptDevice = connectedDevice();
        madeAnew = true;
        if (keptDevice->fingerprint() != startingPoint) {
            std::fprintf(stderr, "A new connected device differs from the first one\n");
            std::abort();
        }
    }
    if (madeAnew) startingConfig = configFiles();
    removeRecordings();
    ombrel::fuzz::restartClock();
    return 0;
}
