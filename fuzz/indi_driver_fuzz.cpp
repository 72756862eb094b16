// libFuzzer target for the INDI driver's inputs: any sequence of new-number, new-switch,
// new-text and get-properties requests, with any device, property and element names and any
// values, on one device (indi_ombrel_ccd's OmbrelCcd) over the simulated camera and wheel, with
// the event loop's time passing where the input says. Checks: no crash, no undefined behaviour,
// no hang, and no port traffic for a request the device refuses (its answer is Alert) or for a
// property it does not have.
//
// Every input starts from the same place: a device made anew, its properties asked for as the
// server does at start, no stored configuration. Connecting is cheap here because the port
// layer's calibration is replaced (below) and the busy waits take no time while the simulator
// still sees the time they stand for, so exposures and wheel moves run their full traffic on the
// virtual clock of indi_host.hpp: an hour's exposure ends as soon as the input lets an hour pass.
//
// Requests reach the device as the driver library's dispatcher hands them on: never to a
// property the device defines read-only (the dispatcher refuses those itself), with On or Off
// for each switch. Three properties of the base class are left alone: UPLOAD_MODE and
// UPLOAD_SETTINGS (they make the base class write image files into any folder a client names)
// and LOG_OUTPUT (the logger's file); they are the library's, not the driver's.
//
//   OMBREL_FUZZ_VERBOSE=1       shows each request and stretch of time on stderr.
//   OMBREL_FUZZ_SEEDS=<folder>  writes one input per property the device defines, and
//                               indi_driver.dict beside the folder, then exits.
#include "fuzz/counting_simulator.hpp"
#include "fuzz/indi_host.hpp"
#include "indi/ombrel_ccd.hpp"
#include "indi/routine_library.hpp"
#include "portio/portio.hpp"
#include "portio/scheduling.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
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
constexpr const char* kLeftAlone[] = {"UPLOAD_MODE", "UPLOAD_SETTINGS", "LOG_OUTPUT"};
constexpr size_t kLongText = 65536;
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

bool readOnly(const std::string& property) {
    auto found = catalogue.find(property);
    return found != catalogue.end() && found->second.perm == IP_RO;
}

bool leftAlone(const std::string& property) {
    for (const char* p : kLeftAlone)
        if (property == p) return true;
    return false;
}

const std::vector<std::string>& ownElements(const std::string& property) {
    static const std::vector<std::string> none;
    auto found = catalogue.find(property);
    return found != catalogue.end() ? found->second.elements : none;
}

// The port traffic of one step of the input (a request, or time passing): every port job the
// step posted has run when `after` is taken.
class Traffic {
  public:
    Traffic() {
        if (ombrel::fuzz::portJobsPending() > 0) ombrel::fuzz::waitForPortThreads();
        before_ = ombrel::fuzz::portBytes();
    }
    uint64_t after() {
        if (ombrel::fuzz::portJobsPending() > 0) ombrel::fuzz::waitForPortThreads();
        return ombrel::fuzz::portBytes() - before_;
    }

  private:
    uint64_t before_ = 0;
};

[[noreturn]] void fail(const char* what, const std::string& property, const char* why,
                       uint64_t bytes) {
    std::fprintf(stderr, "%s %.200s %s, and %llu bytes went over the ports\n", what,
                 property.c_str(), why, static_cast<unsigned long long>(bytes));
    std::abort();
}

// Sends one request and checks that the ports are left alone when the device refused it, when
// it has no such property, and while it is not connected.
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

template <typename Send>
void request(OmbrelCcd& ccd, const std::string& property, const char* what, Send send) {
    if (readOnly(property) || leftAlone(property)) return;
    const bool connectedBefore = ccd.isConnected();
    Traffic traffic;
    ombrel::fuzz::watchAnswers(property.c_str());
    send();
    const std::optional<IPState> answer = ombrel::fuzz::lastAnswer();
    ombrel::fuzz::watchAnswers(nullptr);
    const bool unknown = catalogue.count(property) == 0;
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

void run(OmbrelCcd& ccd, Input& in) {
    for (int op = 0; op < kMaxOps && !in.done(); ++op) {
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
            Traffic traffic;
            const int64_t ms = kStretchesMs[in.byte() % std::size(kStretchesMs)];
            if (showRequests) std::fprintf(stderr, "%lld ms pass\n", static_cast<long long>(ms));
            ombrel::fuzz::runFor(ms);
            if (!connectedBefore && !ccd.isConnected() && traffic.after() != 0)
                fail("time passing", std::to_string(ms) + " ms", "while not connected",
                     traffic.after());
            continue;
        }
        if (kind == 5) {
            const bool connect = (in.byte() & 1) == 0;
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
                shown.push_back(std::to_string(values.back()));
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
                shown.push_back(states.back() == ISS_ON ? "On" : "Off");
            }
            show("switch", dev, property, elements.strings, shown);
            request(ccd, property, "new switch", [&] {
                ccd.ISNewSwitch(dev.c_str(), property.c_str(), states.data(), names.data(), n);
            });
        } else {
            Names texts;
            for (int i = 0; i < n; ++i)
                texts.strings.push_back(text(in));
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

    ~Device() override {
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

  private:
    static void freeTexts(IText* texts, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            std::free(texts[i].text);
            texts[i].text = nullptr;
        }
    }
};

// A device as the server meets it at start: made anew, its properties asked for, a stored
// configuration with nothing in it. (Without any file INDI's configuration reader leaks its
// parser on every read.)
std::unique_ptr<OmbrelCcd> freshDevice() {
    std::error_code ignored;
    std::filesystem::remove_all(configFolder, ignored);
    std::filesystem::create_directories(configFolder, ignored);
    std::ofstream(configFolder / (std::string(kDevice) + "_config.xml"))
        << "<INDIDriver>\n</INDIDriver>\n";
    auto ccd = std::make_unique<Device>();
    ccd->ISGetProperties(nullptr);
    return ccd;
}

void finish(std::unique_ptr<OmbrelCcd>& ccd) {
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
void writeSeeds(const std::filesystem::path& folder) {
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
    std::ofstream dict(folder.parent_path() / "indi_driver.dict");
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
        if (d.perm == IP_RO || d.kind == 'L' || d.kind == 'B' || leftAlone(property)) continue;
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

} // namespace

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
    if (std::getenv("XBENCH")) {
        auto t = [] {
            return std::chrono::duration<double>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
        double t0 = t();
        for (int i = 0; i < 500; ++i) {
            auto c = freshDevice();
            finish(c);
        }
        double t1 = t();
        for (int i = 0; i < 500; ++i) {
            auto c = freshDevice();
            connect(*c, true);
            finish(c);
        }
        double t2 = t();
        for (int i = 0; i < 500; ++i) {
            auto c = freshDevice();
            connect(*c, true);
            connect(*c, false);
            finish(c);
        }
        double t3 = t();
        for (int i = 0; i < 500; ++i) {
            std::error_code ig;
            std::filesystem::remove_all(configFolder, ig);
            std::filesystem::create_directories(configFolder, ig);
            std::ofstream(configFolder / (std::string(kDevice) + "_config.xml"))
                << "<INDIDriver>\n</INDIDriver>\n";
        }
        double t4 = t();
        std::fprintf(
            stderr, "fresh+finish %.3f ms, +connect %.3f ms, +disconnect %.3f ms, config %.3f ms\n",
            (t1 - t0) * 2, (t2 - t1) * 2, (t3 - t2) * 2, (t4 - t3) * 2);
        std::exit(0);
    }
    if (const char* seeds = std::getenv("OMBREL_FUZZ_SEEDS")) {
        writeSeeds(seeds);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    auto ccd = freshDevice();
    run(*ccd, in);
    finish(ccd);
    return 0;
}
