// The INDI driver's video stream against the program's own focus loop, on the simulated SXL8,
// the same 100 x 100 focus frame and the same exposure (one hundredth of a second), the busy
// waits at the rate Timetest measures (as both calibrate them), paired in each iteration and
// taking turns at going first:
// - the program: focus mode, each tick of its exposure timer reads the frame and starts the
//   next exposure (end, read, star measure, stretch, bitmap, start), then waits the exposure as
//   its timer would;
// - the driver (indi_ombrel_ccd under indiserver, this process its client): the stream on at
//   that frame and exposure, every frame encoded and sent to the server (preview limit 120 per
//   second; this client asks for no BLOB) and 40 of them recorded to SER; its rate from the SER
//   file's time stamps of its first and last frame.
// Counters: frames per second of each and the stream's share of the program's rate; the
// driver's CPU time per streamed frame (the whole process: port thread, stream, encoding),
// the program loop's per frame, and the readout's alone (start, end and read of the frame, the
// busy waits included, taking its turn in each round) beside them.
//   build/bench/indi_stream_bench
#include "app/core/Core.hpp"
#include "camera/camera_driver.hpp"
#include "indi/routine_library.hpp"
#include "indi/subframe.hpp"
#include "tests/support/arrange_state.hpp"

#include "portio/portio.hpp"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ombrel;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 40;   // per round: the program's and the stream's (recorded)
constexpr int kReadouts = 10; // per round: the readout alone
constexpr int kFocusX = 150, kFocusY = 150, kFocusSize = 100;
constexpr double kExposure = 0.01; // the focus scale of hundredths, slider at 1

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Another process's CPU time (user and system), from /proc.
double cpuSecondsOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind(')'); // the program's name may hold spaces
    if (end == std::string::npos) return 0;
    unsigned long utime = 0, stime = 0;
    // After ") ": state and 10 more fields, then utime and stime.
    std::sscanf(text.c_str() + end + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                &utime, &stime);
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The program in focus mode, as core_bench sets it up, the delays calibrated as at its start.
struct Program {
    Program() {
        setenv("OMBREL_PORT", "simulator", 1);
        portio::resetFromEnvironment();
        core::CoreOptions options;
        options.settingsPath = dir.path() + "/Ombrel.ini";
        options.libraryFolder = OMBREL_BIN_DIR;
        options.programFolder = dir.path();
        core = std::make_unique<core::Core>(options);
        core->initialState();
        core->loadSettings();
        core::test::arrange(*core).camera.simulated = true;
        core->buildBmpHeaderTemplate();
        core->camera.selectModel(core::CameraModel::Sxl8);
        core->camera.calibrateDelays();
        core::test::arrange(*core).focusFrame.focusX = kFocusX;
        core::test::arrange(*core).focusFrame.focusY = kFocusY;
        core->focusFrame.resizeBuffers();
        core::test::arrange(*core).run.focusScale = 3; // hundredths
        core::test::arrange(*core).run.focusSlider = 1;
        core->capture.toggleFocusMode();
    }
    ~Program() {
        if (core->capture.isFocusing()) core->capture.toggleFocusMode();
    }
    // `frames` focus frames, each tick followed by the wait its exposure timer makes; gives the
    // seconds and the CPU seconds they took.
    std::pair<double, double> run(int frames) {
        const core::ExposureScale scale = core::exposureScale(3, 1);
        const auto wait = std::chrono::milliseconds(scale.interval * scale.ticks);
        const Clock::time_point t0 = Clock::now();
        const double cpu0 = processCpuSeconds();
        for (int i = 0; i < frames; ++i) {
            core->capture.tick(core::MainTimer::FineExposure);
            std::this_thread::sleep_until(Clock::now() + wait);
        }
        return {std::chrono::duration<double>(Clock::now() - t0).count(),
                processCpuSeconds() - cpu0};
    }
    QTemporaryDir dir;
    std::unique_ptr<core::Core> core;
};

// indi_ombrel_ccd under indiserver on a port of its own, as a client meets it: what is sent goes
// to the server; what the server says is kept.
class Driver {
  public:
    explicit Driver(const std::string& home) {
        const int port = freePort();
        server_ = fork();
        if (server_ == 0) {
            setenv("HOME", home.c_str(), 1);
            setenv("OMBREL_PORT", "simulator", 1);
            const std::string driver = std::string(OMBREL_BIN_DIR) + "/indi_ombrel_ccd";
            const std::string portText = std::to_string(port);
            const std::string local = home + "/indiserver-" + portText;
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execlp("indiserver", "indiserver", "-p", portText.c_str(), "-u", local.c_str(),
                   driver.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int attempt = 0; attempt < 100 && socket_ < 0; ++attempt) {
            const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                socket_ = s;
            else {
                close(s);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        if (socket_ >= 0) reader_ = std::thread([this] { read(); });
    }
    ~Driver() {
        if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
        if (reader_.joinable()) reader_.join();
        if (socket_ >= 0) close(socket_);
        if (server_ > 0) {
            kill(server_, SIGTERM);
            int status = 0;
            waitpid(server_, &status, 0);
        }
    }
    bool running() const { return socket_ >= 0; }
    // The driver's process: the server's child.
    pid_t pid() const {
        const std::string path =
            "/proc/" + std::to_string(server_) + "/task/" + std::to_string(server_) + "/children";
        std::ifstream children(path);
        pid_t child = -1;
        children >> child;
        return child;
    }

    void send(const std::string& xml) {
        size_t at = 0;
        while (at < xml.size()) {
            const ssize_t n = ::send(socket_, xml.data() + at, xml.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return;
            at += static_cast<size_t>(n);
        }
    }
    void setSwitch(const char* name, const char* element) {
        send(std::string("<newSwitchVector device=\"Ombrel CCD\" name=\"") + name +
             "\"><oneSwitch name=\"" + element + "\">On</oneSwitch></newSwitchVector>\n");
    }
    void setNumbers(const char* name, const std::vector<std::pair<const char*, double>>& values) {
        std::string xml =
            std::string("<newNumberVector device=\"Ombrel CCD\" name=\"") + name + "\">";
        for (const auto& [element, value] : values)
            xml += std::string("<oneNumber name=\"") + element + "\">" + std::to_string(value) +
                   "</oneNumber>";
        send(xml + "</newNumberVector>\n");
    }
    void setTexts(const char* name, const std::vector<std::pair<const char*, std::string>>& texts) {
        std::string xml =
            std::string("<newTextVector device=\"Ombrel CCD\" name=\"") + name + "\">";
        for (const auto& [element, text] : texts)
            xml += std::string("<oneText name=\"") + element + "\">" + text + "</oneText>";
        send(xml + "</newTextVector>\n");
    }

    // Where what the driver says now ends: wait for text said after it.
    size_t mark() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return said_.size();
    }
    bool waitFor(const std::string& text, size_t from, double seconds) {
        std::unique_lock<std::mutex> lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            return said_.find(text, std::min(from, said_.size())) != std::string::npos || ended_;
        }) && said_.find(text, std::min(from, said_.size())) != std::string::npos;
    }

  private:
    void read() {
        char buffer[1 << 16];
        for (;;) {
            const ssize_t n = recv(socket_, buffer, sizeof buffer, 0);
            const std::lock_guard<std::mutex> lock(mutex_);
            if (n <= 0) {
                ended_ = true;
                arrived_.notify_all();
                return;
            }
            said_.append(buffer, static_cast<size_t>(n));
            arrived_.notify_all();
        }
    }

    static int freePort() {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        close(s);
        return ntohs(address.sin_port);
    }

    pid_t server_ = -1;
    int socket_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string said_;
    bool ended_ = false;
};

// The SER file's frame count and the seconds from its first frame's time stamp to its last.
struct Recorded {
    int frames = 0;
    double seconds = 0;
};

Recorded readSer(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    Recorded r;
    if (data.size() < 178) return r;
    uint32_t width = 0, height = 0, depth = 0, count = 0;
    std::memcpy(&width, data.data() + 26, 4);
    std::memcpy(&height, data.data() + 30, 4);
    std::memcpy(&depth, data.data() + 34, 4);
    std::memcpy(&count, data.data() + 38, 4);
    const size_t frame = size_t{width} * height * (depth > 8 ? 2 : 1);
    const size_t stamps = 178 + frame * count;
    if (count < 2 || data.size() != stamps + 8 * size_t{count}) return r;
    uint64_t first = 0, last = 0; // 100 ns units
    std::memcpy(&first, data.data() + stamps, 8);
    std::memcpy(&last, data.data() + stamps + 8 * (count - 1), 8);
    r.frames = static_cast<int>(count);
    r.seconds = static_cast<double>(last - first) * 1e-7 * count / (count - 1);
    return r;
}

// The frame's area as the driver's CCD_FRAME gives it: the focus frame the program shows at
// (kFocusX, kFocusY), moved as the driver moves a sub-frame onto a focus-window read.
indi::Area streamedArea() {
    const indi::WindowShift shift =
        indi::windowShift(camera::CameraModel::Sxl8, camera::CameraInterface::Normal, false);
    return {kFocusX - shift.columns, kFocusY - indi::kShownImageTop - shift.rows, kFocusSize,
            kFocusSize};
}

// The readout alone, as the driver runs it on its port thread, on this process's own port
// layer: start, the exposure, end and read of the frame. Its CPU time is mostly the busy waits,
// which spin against the clock: measured in each round, under the load the others meet.
class Readout {
  public:
    Readout()
        : library_([](const std::string& text) { std::fputs(text.c_str(), stderr); },
                   OMBREL_BIN_DIR),
          driver_(library_) {
        const int rate = portio::delayRate();
        camera::CameraSetup setup;
        setup.port = 0x378;
        setup.shortDelay = 2 * rate;
        setup.longDelay = 10 * rate;
        setup.delayUnit = rate;
        const camera::FocusWindow shown =
            indi::shownWindow(setup.model, setup.interface(), setup.binned, streamedArea());
        pixels_.resize(static_cast<size_t>(shown.width * shown.height));
        start_ = driver_.startExposure(setup);
        end_ = driver_.endExposure(setup);
        read_ = driver_.readFocus(setup, pixels_, shown);
    }
    bool ready() const { return start_ && end_ && read_; }
    // CPU seconds of `frames` frames, the exposure's sleep left out.
    double run(int frames) {
        double cpu = 0;
        for (int i = 0; i < frames; ++i) {
            const double t0 = threadCpuSeconds();
            start_();
            cpu += threadCpuSeconds() - t0;
            std::this_thread::sleep_for(std::chrono::duration<double>(kExposure));
            const double t1 = threadCpuSeconds();
            end_();
            read_();
            cpu += threadCpuSeconds() - t1;
        }
        return cpu;
    }

  private:
    indi::RoutineLibrary library_;
    camera::CameraDriver driver_;
    std::vector<uint16_t> pixels_;
    camera::CameraCall start_, end_, read_;
};

void BM_StreamAgainstFocusLoop(benchmark::State& state) {
    Program program;
    QTemporaryDir home;
    Driver driver(home.path().toStdString());
    if (!driver.running()) {
        state.SkipWithError("indi_ombrel_ccd did not start");
        return;
    }
    size_t from = driver.mark();
    driver.send("<getProperties version=\"1.7\"/>\n");
    driver.setSwitch("OMBREL_SIMULATED", "ON");
    driver.setSwitch("CONNECTION", "CONNECT");
    if (!driver.waitFor("name=\"CCD_STREAM_FRAME\"", from, 30)) {
        state.SkipWithError("the driver did not connect");
        return;
    }
    const indi::Area area = streamedArea();
    driver.setNumbers("CCD_FRAME", {{"X", static_cast<double>(area.x)},
                                    {"Y", static_cast<double>(area.y)},
                                    {"WIDTH", static_cast<double>(area.width)},
                                    {"HEIGHT", static_cast<double>(area.height)}});
    driver.setNumbers("STREAMING_EXPOSURE", {{"STREAMING_EXPOSURE_VALUE", kExposure}});
    driver.setNumbers("LIMITS", {{"LIMITS_PREVIEW_FPS", 120}});
    driver.setNumbers("RECORD_OPTIONS", {{"RECORD_FRAME_TOTAL", kFrames}});
    const std::string folder = home.path().toStdString() + "/records";
    driver.setTexts("RECORD_FILE", {{"RECORD_FILE_DIR", folder}, {"RECORD_FILE_NAME", "bench"}});

    Readout readout;
    if (!readout.ready()) {
        state.SkipWithError("the camera routines cannot be had");
        return;
    }
    double programSeconds = 0, programCpu = 0, streamSeconds = 0, driverCpu = 0, readoutCpu = 0;
    int streamed = 0, readouts = 0;
    const auto stream = [&] {
        const double cpu0 = cpuSecondsOf(driver.pid());
        from = driver.mark();
        driver.setSwitch("CCD_VIDEO_STREAM", "STREAM_ON");
        driver.setSwitch("RECORD_STREAM", "RECORD_FRAME_ON");
        if (!driver.waitFor("Record Duration", from, 120)) state.SkipWithError("no recording");
        from = driver.mark();
        driver.setSwitch("CCD_VIDEO_STREAM", "STREAM_OFF");
        // The server's answer to Stream Off.
        driver.waitFor("name=\"CCD_VIDEO_STREAM\" state=\"Idle\"", from, 10);
        driverCpu += cpuSecondsOf(driver.pid()) - cpu0;
        const Recorded r = readSer(folder + "/bench.ser");
        // The base class's recorder may keep one frame more than asked: a frame read just
        // before the recording began and taken from its queue after.
        if (r.frames < kFrames) state.SkipWithError("the SER file holds fewer frames");
        streamSeconds += r.seconds;
        streamed += r.frames;
    };
    const auto focusLoop = [&] {
        const auto [seconds, cpu] = program.run(kFrames);
        programSeconds += seconds;
        programCpu += cpu;
    };
    const auto readoutAlone = [&] {
        readoutCpu += readout.run(kReadouts);
        readouts += kReadouts;
    };
    // The three take turns at going first.
    const std::array<std::function<void()>, 3> turns{focusLoop, stream, readoutAlone};
    int round = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < turns.size(); ++i)
            turns[(static_cast<size_t>(round) + i) % turns.size()]();
        ++round;
    }
    const double programFrames = static_cast<double>(kFrames) * static_cast<double>(round);
    const double programRate = programFrames / programSeconds;
    const double streamRate = streamed / streamSeconds;
    state.counters["program_fps"] = programRate;
    state.counters["stream_fps"] = streamRate;
    state.counters["stream_share"] = streamRate / programRate;
    state.counters["program_cpu_ms_per_frame"] = 1e3 * programCpu / programFrames;
    state.counters["driver_cpu_ms_per_frame"] = 1e3 * driverCpu / streamed;
    state.counters["readout_cpu_ms_per_frame"] = 1e3 * readoutCpu / readouts;
}
BENCHMARK(BM_StreamAgainstFocusLoop)->Unit(benchmark::kSecond)->Iterations(4);

} // namespace
